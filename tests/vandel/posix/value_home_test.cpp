// Attribute values overwritten where they lie, on loop-mounted ext4 and xfs images: each value at
// its whole length, with the filler's bytes; what is not the user's left as it was; the file held
// open on its volume. And xfs's map of a file's attribute blocks, read to its end where it has more
// runs than one call returns. And a user who can't read the volume's device is told why the
// values can't be seen home.
#include "tests/support/mount.h"
#include "tests/support/posix/plain_user.h"
#include "tests/support/sandbox.h"
#include "vandel/file_extras.h"
#include "vandel/os_text.h"
#include "vandel/posix/value_home.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

std::string os(const std::wstring& s) { return vandel::to_os_bytes(s); }

std::string value_of(const std::wstring& path, const std::string& name) {
    std::string value(65536, '\0');
    const ssize_t n = getxattr(os(path).c_str(), name.c_str(), value.data(), value.size());
    value.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return value;
}

void set_value(const std::wstring& path, const std::string& name, const std::string& value) {
    ASSERT_EQ(setxattr(os(path).c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
}

struct image_type {
    const char* name;
    const char* mkfs;
    uint64_t mib;
};
const image_type ext4{"ext4", "mkfs.ext4 -q -F -b 4096", 64};
// mkfs.xfs makes nothing smaller than 300 MiB.
const image_type xfs{"xfs", "mkfs.xfs -q -f", 300};

void PrintTo(const image_type& t, std::ostream* out) { *out << t.name; }

class overwritten_values : public ::testing::TestWithParam<image_type> {};

TEST_P(overwritten_values, each_at_its_whole_length_and_only_the_users) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"volume.img"), sb.path(L"mnt"), GetParam().mib, GetParam().mkfs, GetParam().name);
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    const std::wstring file = sb.path(L"mnt/payslip.pdf");
    write_bytes(file, "content");
    const std::string origin(25, 'o'), referrer(1400, 'r'), kept(20, 'k');
    set_value(file, "user.xdg.origin.url", origin);
    set_value(file, "user.xdg.referrer.url", referrer);
    set_value(file, "trusted.kept", kept);

    // Bytes of every value, the high ones among them.
    std::string filler(65536, '\0');
    for (size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<char>(0x80 + i * 7 % 128);
    size_t asked = 0;
    const vandel::attribute_filler fill = [&](size_t n) {
        asked += n;
        return reinterpret_cast<const uint8_t*>(filler.data());
    };
    vandel::file_stream stream(file, vandel::open_read_write);
    ASSERT_TRUE(stream.is_open());
    vandel::attribute_fault fault;
    vandel::held_values held;
    ASSERT_TRUE(vandel::wipe_user_attributes(stream, fill, fault, held));
    EXPECT_EQ(fault.unsettled, L"") << "both lie where they were: in the inode or in its one block";
    EXPECT_EQ(asked, origin.size() + referrer.size());
    // ext4 shares one block between files whose attributes are alike, freeing the other unwritten:
    // there the last eight bytes of each value are its own.
    const size_t own = std::string(GetParam().name) == "ext4" ? 8 : 0;
    const std::string origin_now = value_of(file, "user.xdg.origin.url");
    const std::string referrer_now = value_of(file, "user.xdg.referrer.url");
    ASSERT_EQ(origin_now.size(), origin.size());
    ASSERT_EQ(referrer_now.size(), referrer.size());
    EXPECT_EQ(origin_now.substr(0, origin.size() - own), filler.substr(0, origin.size() - own));
    EXPECT_EQ(referrer_now.substr(0, referrer.size() - own), filler.substr(0, referrer.size() - own));
    if (own != 0) {
        EXPECT_NE(origin_now.substr(origin.size() - own), referrer_now.substr(referrer.size() - own));
    }
    EXPECT_EQ(value_of(file, "trusted.kept"), kept);

    // Held open on its volume: with its name gone, its inode and blocks stay until it is let go.
    ASSERT_FALSE(held.empty());
    struct stat st {};
    ASSERT_EQ(stat(os(file).c_str(), &st), 0);
    EXPECT_EQ(held.volume(), static_cast<uint64_t>(st.st_dev));
    stream.close();
    ASSERT_EQ(unlink(os(file).c_str()), 0);
    EXPECT_TRUE(held.sync());
    if (std::string(GetParam().name) == "ext4") {
        EXPECT_EQ(held.home(), vandel::value_home::home);
    }
    held.release();
}

INSTANTIATE_TEST_SUITE_P(value_home, overwritten_values, ::testing::Values(ext4, xfs),
                         [](const ::testing::TestParamInfo<image_type>& info) { return std::string(info.param.name); });

// A file made since xfs last wrote its metadata home has no inode there yet: its values are not
// home yet, which is no reason to give up on them.
TEST(value_home, an_inode_not_yet_written_home_is_waited_for) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"volume.img"), sb.path(L"mnt"), xfs.mib, xfs.mkfs, xfs.name);
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    // More files than the inodes made with the volume: the last lie in inodes made just now.
    std::wstring file;
    for (int i = 0; i < 200; ++i) {
        file = sb.path(L"mnt/download" + std::to_wstring(i));
        write_bytes(file, "content");
        set_value(file, "user.xdg.origin.url", "https://example.org/" + std::to_string(i));
    }
    const std::string filler(64, 'f');
    vandel::file_stream stream(file, vandel::open_read_write);
    ASSERT_TRUE(stream.is_open());
    vandel::attribute_fault fault;
    vandel::held_values held;
    ASSERT_TRUE(vandel::wipe_user_attributes(
        stream, [&](size_t) { return reinterpret_cast<const uint8_t*>(filler.data()); }, fault, held));
    ASSERT_TRUE(held.sync());
    EXPECT_NE(held.home(), vandel::value_home::stays) << vandel::to_os_bytes(held.why_not());
}

// Inodes and attribute blocks laid out as xfs writes them (version 3 inodes of 512 bytes, version
// 5 leaf blocks of 4 KiB), to be read as if from the medium.
namespace xfs_bytes {

using bytes = std::vector<uint8_t>;

void put(bytes& b, size_t at, uint64_t value, size_t n) {
    for (size_t i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
}
void put(bytes& b, size_t at, const std::string& text) {
    if (at + text.size() <= b.size()) std::copy(text.begin(), text.end(), b.begin() + static_cast<ptrdiff_t>(at));
}
bytes of(const std::string& text) { return bytes(text.begin(), text.end()); }

constexpr size_t literal = 176, fork_offset = 8 * 8, attribute_fork = literal + fork_offset;

// A file's inode with one data extent, and its attributes held in it as entries {name, value,
// flags} or, with no entries, one attribute block listed in it.
bytes inode(const std::vector<std::tuple<std::string, std::string, uint8_t>>& entries, bool in_block = false) {
    bytes b(512, 0);
    put(b, 0, 0x494e, 2);
    b[4] = 3;
    b[5] = 2;            // data: extents
    put(b, 76, 1, 4);    // one of them
    b[82] = fork_offset / 8;
    if (in_block) {
        b[83] = 2;
        put(b, 80, 1, 2);
        put(b, attribute_fork + 8, 0x01e00001, 4);  // one extent record
        return b;
    }
    b[83] = 1;
    size_t at = attribute_fork + 4;
    for (const auto& [name, value, flags] : entries) {
        b[at] = static_cast<uint8_t>(name.size());
        b[at + 1] = static_cast<uint8_t>(value.size());
        b[at + 2] = flags;
        put(b, at + 3, name + value);
        at += 3 + name.size() + value.size();
    }
    EXPECT_LE(at, b.size()) << "the entries don't fit the inode";
    put(b, attribute_fork, at - attribute_fork, 2);
    b[attribute_fork + 2] = static_cast<uint8_t>(entries.size());
    return b;
}

// A leaf block holding local entries {name, value, flags}, its names and values from its end.
bytes leaf(const std::vector<std::tuple<std::string, std::string, uint8_t>>& entries) {
    bytes b(4096, 0);
    put(b, 8, 0x3bee, 2);
    put(b, 56, entries.size(), 2);
    size_t used = b.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& [name, value, flags] = entries[i];
        used -= (3 + name.size() + value.size() + 3) & ~size_t{3};
        const size_t e = 80 + i * 8;
        put(b, e + 4, used, 2);
        b[e + 6] = static_cast<uint8_t>(flags | 0x01);
        put(b, used, value.size(), 2);
        b[used + 2] = static_cast<uint8_t>(name.size());
        put(b, used + 3, name + value);
    }
    put(b, 60, used, 2);
    return b;
}

}  // namespace xfs_bytes

// Each value is found by its name at its place with its new bytes, and its old bytes nowhere in
// the room the file holds: never by a search that the old entry could also satisfy.
TEST(value_home, values_are_seen_home_by_where_xfs_lays_them) {
    using namespace xfs_bytes;
    const std::string old_tag = "my secret label: price-tag", new_tag(old_tag.size(), '\0');
    const std::string old_note(120, 'N'), new_note(120, 'z');
    const std::vector<vandel::posix::overwritten_value> tag{{"tag", of(new_tag), of(old_tag)}};
    const std::vector<vandel::posix::overwritten_value> note{{"note", of(new_note), of(old_note)}};
    const std::vector<vandel::posix::overwritten_value> short_value{{"r", of("xx"), of("ok")}};
    using seen = vandel::posix::values_seen;
    struct row {
        const char* what;
        bytes inode, blocks;
        std::vector<vandel::posix::overwritten_value> values;
        seen expected;
    };
    bytes stale_inode = inode({{"note", new_note, 0}});
    put(stale_inode, 512 - 104, old_note.substr(16));  // what a former layout left past the entries
    bytes stale_leaf = leaf({{"note", new_note, 0}});
    put(stale_leaf, 2000, old_note.substr(0, 40));
    bytes stale_room = inode({}, true);
    put(stale_room, attribute_fork + 16, old_note.substr(16, 80));
    bytes chance = inode({{"r", "xx", 0}}), short_left = chance;
    put(chance, 400, "okay");  // a short value's two old bytes, met by chance
    put(short_left, 400, "rok");  // its old entry, as xfs wrote it
    const row rows[] = {
        // The old entry ends with the attribute's own name: the name followed by zeros is found
        // in it, but no entry holds the new bytes.
        {"the old entry, not yet written home", inode({{"tag", old_tag, 0}}), {}, tag, seen::not_yet},
        {"the new entry in the inode", inode({{"tag", new_tag, 0}}), {}, tag, seen::home},
        {"the new bytes under a trusted name only", inode({{"tag", new_tag, 0x02}, {"tag", old_tag, 0}}), {}, tag,
         seen::not_yet},
        {"old bytes past the entries in the inode", stale_inode, {}, note, seen::left},
        {"the new entry in a leaf block", inode({}, true), leaf({{"note", new_note, 0}}), note, seen::home},
        {"the old entry in a leaf block", inode({}, true), leaf({{"note", old_note, 0}}), note, seen::not_yet},
        {"a leaf block midway through a change", inode({}, true),
         leaf({{"note", new_note, 0}, {"note", old_note, 0x80}}), note, seen::not_yet},
        {"old bytes in a leaf block's free room", inode({}, true), stale_leaf, note, seen::left},
        {"old bytes in the inode past the list of attribute blocks", stale_room, leaf({{"note", new_note, 0}}),
         note, seen::left},
        {"a short value's bytes met by chance", chance, {}, short_value, seen::home},
        {"a short value's old entry left", short_left, {}, short_value, seen::left},
        {"no inode at all", bytes(512, 0), {}, tag, seen::not_yet},
    };
    for (const row& r : rows)
        EXPECT_EQ(vandel::posix::find_values(r.inode.data(), r.inode.size(), r.blocks, 4096, r.values), r.expected)
            << r.what;
}

// xfs's own tool's listing of the attribute blocks of path: "N: [from..to]: first..last" in
// units of 512 bytes, holes left out.
std::vector<vandel::posix::extent_record> listed_attribute_blocks(const std::wstring& path) {
    std::vector<vandel::posix::extent_record> out;
    FILE* p = popen(("xfs_io -r -c 'bmap -a' '" + os(path) + "'").c_str(), "r");
    if (!p) return out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        unsigned long long from = 0, to = 0, first = 0, last = 0;
        int n = 0;
        if (std::sscanf(line, " %*d: [%llu..%llu]: %llu..%llu%n", &from, &to, &first, &last, &n) == 4 && n > 0)
            out.push_back({from * 512, first * 512, (to - from + 1) * 512, 0});
    }
    pclose(p);
    return out;
}

TEST(value_home, the_xfs_attribute_map_is_read_to_its_end) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"volume.img"), sb.path(L"mnt"), xfs.mib, xfs.mkfs, xfs.name);
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    const std::wstring file = sb.path(L"mnt/many"), other = sb.path(L"mnt/other");
    write_bytes(file, "");
    write_bytes(other, "");
    // Values too large for a leaf block lie in blocks of their own; made by turns for two files,
    // each file's lie apart, a run each.
    for (int i = 0; i < 80; ++i) {
        const std::string name = "user.value" + std::to_string(i);
        set_value(file, name, std::string(5000, 'v'));
        set_value(other, name, std::string(5000, 'w'));
    }
    const std::vector<vandel::posix::extent_record> listed = listed_attribute_blocks(file);
    ASSERT_GT(listed.size(), 64u) << "the file's blocks should lie in many runs";

    vandel::file_stream stream(file, vandel::open_read);
    ASSERT_TRUE(stream.is_open());
    std::vector<vandel::posix::extent_record> read;
    ASSERT_TRUE(vandel::posix::read_attribute_places(stream.handle(), read));
    ASSERT_EQ(read.size(), listed.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].logical, listed[i].logical) << i;
        EXPECT_EQ(read[i].physical, listed[i].physical) << i;
        EXPECT_EQ(read[i].length, listed[i].length) << i;
    }
}

// On xfs only the device shows the values home, and a plain user may not read it.
TEST(value_home, a_user_who_cant_read_the_device_is_told_so) {
    sandbox sb;
    plain_user user(sb, L"user");
    if (!user.unavailable().empty()) GTEST_SKIP() << user.unavailable();
    user.hand_over();
    scoped_image_fs fs(sb, sb.path(L"volume.img"), user.path(L"mnt"), xfs.mib, xfs.mkfs, xfs.name);
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    const std::wstring file = user.path(L"mnt/payslip.pdf");
    write_bytes(file, "content");
    set_value(file, "user.xdg.origin.url", std::string(25, 'o'));
    for (const std::wstring& entry : {user.path(L"mnt"), file})
        ASSERT_EQ(chown(os(entry).c_str(), plain_user::id, plain_user::id), 0);

    const std::string filler(64, 'f');
    const int outcome = user.run([&] {
        vandel::file_stream stream(plain_user::seen(L"mnt/payslip.pdf"), vandel::open_read_write);
        vandel::attribute_fault fault;
        vandel::held_values held;
        if (!stream.is_open() || !vandel::wipe_user_attributes(
                                     stream, [&](size_t) { return reinterpret_cast<const uint8_t*>(filler.data()); },
                                     fault, held))
            return 1;
        if (held.empty() || !held.sync()) return 2;
        if (held.home() != vandel::value_home::stays) return 3;
        return held.why_not() == L"its device could not be read to see them there (Permission denied)" ? 0 : 4;
    });
    EXPECT_EQ(outcome, 0);
}

}  // namespace
