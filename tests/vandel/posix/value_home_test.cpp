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
    EXPECT_EQ(value_of(file, "user.xdg.origin.url"), filler.substr(0, origin.size()));
    EXPECT_EQ(value_of(file, "user.xdg.referrer.url"), filler.substr(0, referrer.size()));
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
    EXPECT_NE(held.home(), vandel::value_home::cant_tell) << vandel::to_os_bytes(held.why_not());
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
        if (held.home() != vandel::value_home::cant_tell) return 3;
        return held.why_not() == L"its device could not be read to see them there (Permission denied)" ? 0 : 4;
    });
    EXPECT_EQ(outcome, 0);
}

}  // namespace
