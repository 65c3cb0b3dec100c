// What lies below a block device, on a made-up /sys: a partition, device-mapper maps over a loop
// device and over disks, md over two disks, a cycle and a way too deep; the devices below each, and
// where an overwrite through each lands. A device number's text. The device mapper's replies on a
// map's table, as built here.
#include "tests/support/posix/made_up_sys.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"
#include "vandel/posix/device_tree.h"
#include "vandel/posix/reach_looks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <linux/dm-ioctl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

using oblivar::test::make_dirs;
using oblivar::test::write_bytes;
using vandel::overwrite_reach;
using vandel::posix::device_kind;

// Turns a sandbox path into the byte string POSIX calls and the made-up /sys use, so it can be
// compared with what /sys and the tree report.
std::string os(const std::wstring& s) { return vandel::to_os_bytes(s); }

// Packs a major and minor into the number stat reports, e.g. number(8, 1) for sda1 and number(8,
// 16) for the whole disk sdb.
uint64_t number(unsigned ma, unsigned mi) { return makedev(ma, mi); }

// An LVM-style uuid: the mark, then 32 'G's and 32 'L's. dm-4's uuid shares the first 32
// characters, and the pool adds "-tpool" to it.
const std::string lvm_id = "LVM-" + std::string(32, 'G') + std::string(32, 'L');

class device_tree_test : public oblivar::test::sandbox_test {
protected:
    // Each device is made with sys.disk before any sys.member call names it, and the deep chain's
    // loops keep that order too: all twenty disks first, then the links between them.
    void SetUp() override {
        // Only sda and sdb get a hardware path. Devices given none, like sdd in the first test,
        // sit under devices/virtual/block.
        sys.disk("sda", 8, 0, "devices/pci0000:00/ata1/host0/target0:0:0/0:0:0:0/block");
        sys.partition("sda", "sda1", 8, 1);
        sys.partition("sda", "sda2", 8, 2);
        sys.disk("sdb", 8, 16, "devices/pci0000:00/ata2/host1/target1:0:0/1:0:0:0/block");
        sys.partition("sdb", "sdb1", 8, 17);
        sys.disk("nbd0", 43, 0);
        sys.disk("loop0", 7, 0);
        // The backing file /sys names for loop0. Nothing is written at that path, yet it comes
        // back from look and as the holder of loop-backed devices.
        sys.backing_file("loop0", os(sb.path(L"outer/volume.img")));
        sys.partition("loop0", "loop0p1", 259, 1);
        // md0 mirrors sda1 and sdb1, and is partitioned.
        sys.disk("md0", 9, 0);
        sys.member("md0", "sda1");
        sys.member("md0", "sdb1");
        sys.partition("md0", "md0p1", 259, 0);
        sys.disk("md1", 9, 1);
        // nbd0 under md1 is what makes the second test expect remote_device for md1.
        sys.member("md1", "sdb1");
        sys.member("md1", "nbd0");
        // A linear map made by hand over the loop device, another with LVM's mark.
        sys.disk("dm-0", 253, 0);
        sys.member("dm-0", "loop0");
        sys.map("dm-0", "by-hand", "");
        sys.disk("dm-1", 253, 1);
        sys.member("dm-1", "loop0");
        sys.map("dm-1", "vg-linear", lvm_id);
        // LUKS over sda2; a thin volume over its pool over sdb1.
        sys.disk("dm-2", 253, 2);
        sys.member("dm-2", "sda2");
        sys.map("dm-2", "secret", "CRYPT-LUKS2-0123456789abcdef0123456789abcdef-secret");
        sys.disk("dm-3", 253, 3);
        sys.member("dm-3", "sdb1");
        sys.map("dm-3", "vg-pool-tpool", lvm_id + "-tpool");
        sys.disk("dm-4", 253, 4);
        sys.member("dm-4", "dm-3");
        sys.map("dm-4", "vg-thin", "LVM-" + std::string(32, 'G') + std::string(32, 'T'));
        // The same over a linear map /sys can't tell from it: what its maker gave is all there is.
        sys.disk("dm-5", 253, 5);
        sys.member("dm-5", "sdb1");
        sys.map("dm-5", "plain", "");
        // Two maps over each other.
        sys.disk("dm-6", 253, 6);
        sys.disk("dm-7", 253, 7);
        sys.member("dm-6", "dm-7");
        sys.member("dm-7", "dm-6");
        sys.map("dm-6", "round", lvm_id);
        sys.map("dm-7", "about", lvm_id);
        // LVM volumes on LVM volumes, deeper than any walk goes: dm-10 over dm-11 ... over sda1.
        for (unsigned i = 10; i < 30; ++i) {
            sys.disk("dm-" + std::to_string(i), 253, i);
            sys.map("dm-" + std::to_string(i), "deep" + std::to_string(i), lvm_id);
        }
        for (unsigned i = 10; i < 29; ++i) sys.member("dm-" + std::to_string(i), "dm-" + std::to_string(i + 1));
        sys.member("dm-29", "sda1");
    }

    // Rooted in the sandbox's sys folder and built before SetUp runs, so every test starts from
    // the same tree.
    oblivar::test::made_up_sys sys{sb.path(L"sys")};
};

TEST_F(device_tree_test, tells_what_lies_below_each_device) {
    // A disk whose folder of members can't be read.
    sys.disk("sdd", 8, 48);
    // rmdir succeeds only on an empty folder, and sdd has no members yet. Without the folder, the
    // row for number(8, 48) expects devices_below to answer false.
    ASSERT_EQ(rmdir((sys.root() + "/devices/virtual/block/sdd/slaves").c_str()), 0);
    // The fake kernel answers loop-device questions. Until loop_file is called it knows no file
    // for loop0, so the row for dm-0 expects false.
    oblivar::test::made_up_kernel kernel;
    // An empty control path: the device mapper itself is never asked here.
    const vandel::posix::device_tree tree(sys.root(), std::string(), &kernel);
    struct row {
        const char* what;
        uint64_t dev;
        // What devices_below returns. The set below is compared only when this is true.
        bool told;
        std::set<uint64_t> below;  // with the device itself
    };
    const uint64_t sda1 = number(8, 1), sdb1 = number(8, 17), loop0 = number(7, 0);
    const row rows[] = {
        {"a partition", sda1, true, {sda1}},
        {"a partition of md over two disks' partitions", number(259, 0), true, {number(259, 0), sda1, sdb1}},
        {"md over a disk and a network device", number(9, 1), true, {number(9, 1), sdb1, number(43, 0)}},
        {"a thin volume over its pool", number(253, 4), true, {number(253, 4), number(253, 3), sdb1}},
        {"a map over a loop device that can't be asked", number(253, 0), false, {}},
        {"a cycle", number(253, 6), false, {}},
        {"a way too deep", number(253, 10), false, {}},
        {"a device /sys doesn't know", number(8, 99), false, {}},
        {"a disk whose members can't be listed", number(8, 48), false, {}},
    };
    for (const row& r : rows) {
        vandel::posix::devices_found below;
        // through_files is true, so a loop device is followed to the devices holding its file once
        // the kernel names one.
        EXPECT_EQ(tree.devices_below(r.dev, below, true), r.told) << r.what;
        if (r.told) {
            EXPECT_EQ(below.devices, r.below) << r.what;
        }
    }

    vandel::posix::block_device d;
    ASSERT_TRUE(tree.look(number(259, 0), d));
    EXPECT_EQ(d.name, "md0p1");
    EXPECT_EQ(d.disk, "md0");
    // whole is the whole disk's number, md0's 9:0, while disk holds its name.
    EXPECT_EQ(d.whole, number(9, 0));
    ASSERT_TRUE(tree.look(loop0, d));
    EXPECT_EQ(d.kind, device_kind::loop);
    EXPECT_EQ(d.backing_file, os(sb.path(L"outer/volume.img")));
    ASSERT_TRUE(tree.look(number(8, 0), d));
    EXPECT_EQ(d.kind, device_kind::local);
    ASSERT_TRUE(tree.look(number(253, 3), d));
    EXPECT_TRUE(d.mapped);
    EXPECT_EQ(d.map_name, "vg-pool-tpool");
    EXPECT_EQ(d.map_uuid, lvm_id + "-tpool");
    EXPECT_EQ(tree.name_of(number(8, 17)), "sdb1");
    // A number /sys doesn't know gets an empty name rather than a failure.
    EXPECT_EQ(tree.name_of(number(8, 99)), "");

    // A loop device is followed by what it says it writes to, whatever /sys names its file: the
    // file, and with through_files the devices that hold it.
    kernel.loop_file(loop0, sdb1, 12);
    using numbers = std::set<uint64_t>;
    // The files set holds the pair either way. Only with through_files do devices gain sdb1 and
    // disks gain sdb, the whole disk number(8, 16), rather than the partition.
    for (bool through_files : {false, true}) {
        vandel::posix::devices_found below;
        EXPECT_TRUE(tree.devices_below(number(253, 1), below, through_files));
        EXPECT_EQ(below.devices, (through_files ? numbers{number(253, 1), loop0, sdb1} : numbers{number(253, 1), loop0}));
        EXPECT_EQ(below.files, (std::set<std::pair<uint64_t, uint64_t>>{{sdb1, 12}}));
        EXPECT_EQ(below.disks,
                  (through_files ? numbers{number(253, 1), loop0, number(8, 16)} : numbers{number(253, 1), loop0}));
    }
}

// Reads "major:minor" with at most one trailing newline. Writing the number back gives the same
// text without the newline.
TEST(device_number, is_read_as_the_kernel_writes_it) {
    const std::pair<const char*, uint64_t> read[] = {
        {"8:1", number(8, 1)}, {"259:3\n", number(259, 3)}, {"4095:1048575", number(4095, 1048575)}};
    for (const auto& [text, expected] : read) {
        uint64_t got = 0;
        EXPECT_TRUE(vandel::posix::read_device_number(text, got)) << text;
        EXPECT_EQ(got, expected) << text;
        // With no newline, find returns npos and substr keeps the whole text.
        EXPECT_EQ(vandel::posix::device_number_text(got), std::string(text).substr(0, std::string(text).find('\n')));
    }
    // Rejected: any space, a second newline, a missing half, a sign, trailing letters, and a major
    // of 4294967296, one past the largest 32-bit value.
    for (const char* text : {"8:1 ", "8:1\n\n", "8", "8:", ":1", "", " 8:1", "-1:0", "8:+1", "8:1x", "4294967296:0"}) {
        uint64_t got = 0;
        EXPECT_FALSE(vandel::posix::read_device_number(text, got)) << text;
    }
}

TEST_F(device_tree_test, an_overwrite_through_a_mapped_device_is_as_in_place_as_what_lies_below_it) {
    // No control node and no kernel, so loop devices can't be asked and maps are judged from /sys
    // alone.
    const vandel::posix::device_tree tree(sys.root());
    vandel::posix::below_look look;
    look.tree = &tree;
    struct row {
        const char* what;
        uint64_t dev;
        overwrite_reach reach;
        overwrite_reach holder_reach;
        const wchar_t* holder;
    };
    // Kept alive for the whole table, since rows hold c_str() pointers into it.
    const std::wstring image = sb.path(L"outer/volume.img");
    // holder names what limits the reach: the image of a loop-backed device, nbd0 for md1, and the
    // pool's map name for the thin volume as well as the pool itself.
    const row rows[] = {
        {"a partition", number(8, 1), overwrite_reach::in_place, overwrite_reach::in_place, L""},
        // Its disk's backing file, which /sys names in the disk's folder.
        {"a partition of a loop device", number(259, 1), overwrite_reach::in_backing_file, overwrite_reach::unknown,
         image.c_str()},
        {"md over two disks", number(259, 0), overwrite_reach::in_place, overwrite_reach::in_place, L""},
        {"md over a network device", number(9, 1), overwrite_reach::remote_device, overwrite_reach::unknown, L"nbd0"},
        {"LUKS over a partition", number(253, 2), overwrite_reach::in_place, overwrite_reach::in_place, L""},
        // The file no device here writes to can't be proved the loop device's: never in place.
        {"an LVM volume over a loop device", number(253, 1), overwrite_reach::in_backing_file, overwrite_reach::unknown,
         image.c_str()},
        {"a map by hand over a loop device", number(253, 0), overwrite_reach::in_backing_file,
         overwrite_reach::unknown, image.c_str()},
        {"a thin pool", number(253, 3), overwrite_reach::mapped_device, overwrite_reach::shared, L"vg-pool-tpool"},
        {"a thin volume", number(253, 4), overwrite_reach::mapped_device, overwrite_reach::shared, L"vg-pool-tpool"},
        {"a map /sys can't tell", number(253, 5), overwrite_reach::mapped_device, overwrite_reach::unknown, L"plain"},
        {"a cycle", number(253, 6), overwrite_reach::mapped_device, overwrite_reach::unknown, L"round"},
        {"a way too deep", number(253, 10), overwrite_reach::mapped_device, overwrite_reach::unknown, L"deep26"},
    };
    for (const row& r : rows) {
        const vandel::overwrite_reach_info got = vandel::posix::reach_below(r.dev, look);
        EXPECT_EQ(got.reach, r.reach) << r.what;
        EXPECT_EQ(got.holder_reach, r.holder_reach) << r.what;
        EXPECT_EQ(got.holder, r.holder) << r.what;
    }
}

// Where the device mapper can't be asked, what a map does is told by its uuid alone.
TEST_F(device_tree_test, a_map_is_told_by_its_uuid_where_the_device_mapper_cant_be_asked) {
    // An empty regular file and a link to /dev/null stand at two of the control paths. The loop
    // tries each one, along with an empty path, a path with nothing there and /dev/null itself.
    write_bytes(sb.path(L"control-file"), "");
    ASSERT_EQ(symlink("/dev/null", os(sb.path(L"control-link")).c_str()), 0);
    // No node given, none there, a file, a link (never followed), another device that refuses.
    for (const std::string& control : {std::string(), os(sb.path(L"none")), os(sb.path(L"control-file")),
                                       os(sb.path(L"control-link")), std::string("/dev/null")}) {
        const vandel::posix::device_tree tree(sys.root(), control);
        vandel::posix::device_map map = vandel::posix::device_map::in_place;
        // map_by_table fails for every control path, leaving dm-2 judged by its CRYPT uuid (in
        // place) and dm-5, whose uuid is empty, left as mapped_device with an unknown holder
        // reach.
        EXPECT_FALSE(tree.map_by_table(number(253, 5), map)) << control;
        vandel::posix::below_look look;
        look.tree = &tree;
        EXPECT_EQ(vandel::posix::reach_below(number(253, 2), look).reach, overwrite_reach::in_place) << control;
        const vandel::overwrite_reach_info plain = vandel::posix::reach_below(number(253, 5), look);
        EXPECT_EQ(plain.reach, overwrite_reach::mapped_device) << control;
        EXPECT_EQ(plain.holder_reach, overwrite_reach::unknown) << control;
    }
}

// A reply to DM_TABLE_STATUS with DM_STATUS_TABLE_FLAG as the kernel lays it out in a buffer of
// room bytes: the header, then each target's spec and line, each spec 8-byte aligned and its next
// counted from the first; data_size where the last line ends.
struct table_reply {
    // Zero-filled to room bytes, so every string copied in without its own end is still followed
    // by zeros.
    std::vector<unsigned char> bytes;
    // Offsets of each dm_target_spec from the start of bytes, used by spec(i) and set(i, s) to
    // reach target i.
    std::vector<size_t> specs;  // where each spec starts in bytes

    table_reply(uint64_t dev, const std::vector<std::pair<std::string, std::string>>& targets, size_t room = 4096)
        : bytes(room, 0) {
        // Data starts right after the header, so next offsets and data_start are counted from
        // here.
        const size_t start = sizeof(dm_ioctl);
        size_t at = start, used = start;
        for (const auto& [type, params] : targets) {
            dm_target_spec spec{};
            // Each target covers 2048 sectors after the previous one: 0, 2048, 4096.
            spec.sector_start = 2048 * specs.size();
            spec.length = 2048;
            // A type longer than the field would be cut with no terminator. The spec{} zeroing
            // ends shorter ones.
            std::memcpy(spec.target_type, type.data(), std::min(type.size(), sizeof spec.target_type));
            std::memcpy(bytes.data() + at + sizeof spec, params.c_str(), params.size() + 1);
            // Where this target's line ends, its terminating zero included. After the loop it is
            // the end of the last line.
            used = at + sizeof spec + params.size() + 1;
            specs.push_back(at);
            // Rounds up to 8. With the 312-byte header and 40-byte spec, "8:16 2048" ends at 362,
            // so the second spec starts at 368 and next is 56.
            at = (used + 7) / 8 * 8;
            spec.next = static_cast<uint32_t>(at - start);
            // Written only after next is known. The last spec's next points to where another spec
            // would start, past data_size.
            std::memcpy(bytes.data() + specs.back(), &spec, sizeof spec);
        }
        dm_ioctl head{};
        head.version[0] = DM_VERSION_MAJOR;
        head.version[1] = 47;
        // Not rounded up: data_size ends at the last line's zero, which is what the cut-short
        // loops shrink from.
        head.data_size = static_cast<uint32_t>(used);
        head.data_start = static_cast<uint32_t>(start);
        head.target_count = static_cast<uint32_t>(targets.size());
        head.flags = DM_STATUS_TABLE_FLAG | DM_ACTIVE_PRESENT_FLAG;
        head.dev = dev;
        set(head);
    }
    // Copies the header out and in with memcpy, since bytes gives no alignment for dm_ioctl.
    dm_ioctl head() const {
        dm_ioctl h;
        std::memcpy(&h, bytes.data(), sizeof h);
        return h;
    }
    void set(const dm_ioctl& h) { std::memcpy(bytes.data(), &h, sizeof h); }
    dm_target_spec spec(size_t i) const {
        dm_target_spec s;
        std::memcpy(&s, bytes.data() + specs[i], sizeof s);
        return s;
    }
    void set(size_t i, const dm_target_spec& s) { std::memcpy(bytes.data() + specs[i], &s, sizeof s); }
};

TEST(device_mapper_reply, a_tables_targets_are_read_and_a_malformed_reply_tells_none) {
    using vandel::posix::map_target;
    const uint64_t dev = number(253, 300);
    const std::vector<std::pair<std::string, std::string>> table = {
        {"linear", "8:16 2048"}, {"crypt", "aes-xts-plain64 :64:logon:cryptsetup:x 0 253:0 32768"}, {"zero", ""}};
    // A copy of good is spoilt by each later row, so each one fails for a single reason.
    const table_reply good(dev, table);
    std::vector<map_target> read;
    ASSERT_TRUE(vandel::posix::read_table_status(good.bytes.data(), good.bytes.size(), dev, read));
    ASSERT_EQ(read.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(read[i].type, table[i].first);
        EXPECT_EQ(read[i].params, table[i].second);
    }

    // Cut short anywhere, by the buffer or by the size the reply claims.
    const uint32_t used = good.head().data_size;
    // Every prefix shorter than the claimed data_size must fail, including sizes below the header.
    for (size_t size = 0; size < used; ++size) {
        const std::vector<unsigned char> part(good.bytes.begin(), good.bytes.begin() + static_cast<ptrdiff_t>(size));
        EXPECT_FALSE(vandel::posix::read_table_status(part.data(), part.size(), dev, read)) << size;
    }
    // The buffer stays whole while the claimed size ends somewhere inside the header's tail or a
    // target. Each try must fail and leave read empty.
    for (uint32_t size = sizeof(dm_ioctl); size < used; ++size) {
        table_reply cut = good;
        dm_ioctl h = cut.head();
        h.data_size = size;
        cut.set(h);
        EXPECT_FALSE(vandel::posix::read_table_status(cut.bytes.data(), cut.bytes.size(), dev, read)) << size;
        EXPECT_TRUE(read.empty());
    }

    struct row {
        const char* what;
        std::function<void(table_reply&)> spoil;
    };
    // Builds a spoiler that edits a copy of the header and writes it back. spec below does the
    // same for target i.
    const auto head = [](std::function<void(dm_ioctl&)> change) {
        return [change](table_reply& r) {
            dm_ioctl h = r.head();
            change(h);
            r.set(h);
        };
    };
    const auto spec = [](size_t i, std::function<void(dm_target_spec&)> change) {
        return [i, change](table_reply& r) {
            dm_target_spec s = r.spec(i);
            change(s);
            r.set(i, s);
        };
    };
    const row rows[] = {
        {"the buffer was full", head([](dm_ioctl& h) { h.flags |= DM_BUFFER_FULL_FLAG; })},
        {"another device", head([](dm_ioctl& h) { h.dev = number(253, 301); })},
        {"another interface", head([](dm_ioctl& h) { h.version[0] = DM_VERSION_MAJOR + 1; })},
        {"no target", head([](dm_ioctl& h) { h.target_count = 0; })},
        {"one target more", head([](dm_ioctl& h) { ++h.target_count; })},
        {"targets without end", head([](dm_ioctl& h) { h.target_count = 0xFFFFFFFF; })},
        {"data inside the header", head([](dm_ioctl& h) { h.data_start = sizeof h - 8; })},
        {"data starting past its end", head([](dm_ioctl& h) { h.data_start = h.data_size + 8; })},
        {"a size past the buffer", head([](dm_ioctl& h) { h.data_size = 4096 + 8; })},
        {"a next target on itself", spec(0, [](dm_target_spec& s) { s.next = 0; })},
        {"a next target inside a line", spec(1, [](dm_target_spec& s) { s.next -= 8; })},
        {"a next target past the end", spec(1, [](dm_target_spec& s) { s.next = 0xFFFFFFF0; })},
        {"a type without end",
         spec(1, [](dm_target_spec& s) { std::memset(s.target_type, 'x', sizeof s.target_type); })},
        {"no type", spec(2, [](dm_target_spec& s) { std::memset(s.target_type, 0, sizeof s.target_type); })},
    };
    for (const row& r : rows) {
        table_reply spoilt = good;
        r.spoil(spoilt);
        // A stale entry is put in first, so a failed read is seen to empty the vector and not just
        // leave it as it was.
        read = {{"old", "old"}};
        EXPECT_FALSE(vandel::posix::read_table_status(spoilt.bytes.data(), spoilt.bytes.size(), dev, read)) << r.what;
        EXPECT_TRUE(read.empty()) << r.what;
    }
    // A null buffer of size zero fails like any other buffer too short for the header.
    EXPECT_FALSE(vandel::posix::read_table_status(nullptr, 0, dev, read));
}

}  // namespace
