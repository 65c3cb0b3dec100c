// Where an overwrite lands, from what the system tells of a file and of the device below it, and
// an overlay's layers from its listed options.
#include "vandel/posix/overlay_reach.h"
#include "vandel/posix/overwrite_rules.h"

#include <gtest/gtest.h>

#include <linux/fiemap.h>

namespace {

using vandel::overwrite_reach;
using vandel::posix::file_layout;

using vandel::posix::data_journal;

// Type numbers that the tests pass to reach_of and fill_reach as a file system's type, one per
// name; 0x12345678 in the rows below is a type with no name here.
constexpr uint64_t btrfs = 0x9123683E, ext4 = 0xEF53, xfs = 0x58465342, zfs = 0x2FC12FC1, f2fs = 0xF2F52010,
                   bcachefs = 0xCA451A4E, nilfs2 = 0x3434, tmpfs = 0x01021994, vfat = 0x4D44, fuse = 0x65735546,
                   nfs = 0x6969, cifs = 0xFF534D42, ecryptfs = 0xF15F, ocfs2 = 0x7461636F;
// FIEMAP marks the final extent of its answer with this flag, so each extent list in the rows ends
// with it; an empty list stands for a file with no extents at all.
constexpr uint32_t last = FIEMAP_EXTENT_LAST;

// reach_of decides from a file_layout alone, with no system calls, so each case is one row: the
// file system's type, a flag set only on the btrfs rows named no-copy-on-write, whether FIEMAP
// answered, the extents' flags and, on some ext4 rows, the data journal mode.
TEST(overwrite_rules, where_an_overwrite_lands) {
    struct row {
        // Printed with every failed check, so a failure names its case.
        const char* what;
        file_layout layout;
        overwrite_reach expected;
        // Expected name of the file system; empty where reach_of names none, as for FUSE, nfs and
        // a type of no name.
        const wchar_t* file_system;
    };
    // A type without a name here is unknown whatever its extents say; zfs, f2fs, bcachefs and
    // nilfs2 are elsewhere even with no extents. On btrfs the flag is needed for in place, and a
    // shared extent wins over the rest: {0, SHARED, last} gives shared although the other two
    // extents are plain.
    const row rows[] = {
        {"ext4 writes in place", {ext4, false, true, {last}}, overwrite_reach::in_place, L"ext4"},
        {"ext4 without FIEMAP's answer", {ext4, false, false, {}}, overwrite_reach::in_place, L"ext4"},
        {"ext4 journaling the data", {ext4, false, true, {last}, data_journal::yes}, overwrite_reach::journaled,
         L"ext4"},
        {"ext4 whose data mode can't be read", {ext4, false, true, {last}, data_journal::unknown},
         overwrite_reach::unknown, L"ext4"},
        {"ext4 inline data", {ext4, false, true, {FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED | last}},
         overwrite_reach::in_metadata, L"ext4"},
        {"ext4 extent of no known place", {ext4, false, true, {FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | last}},
         overwrite_reach::unknown, L"ext4"},
        {"xfs writes in place", {xfs, false, true, {0, FIEMAP_EXTENT_UNWRITTEN | last}}, overwrite_reach::in_place,
         L"xfs"},
        {"xfs with a shared extent of a reflink copy", {xfs, false, true, {0, FIEMAP_EXTENT_SHARED | last}},
         overwrite_reach::shared, L"xfs"},
        {"xfs without FIEMAP's answer may share", {xfs, false, false, {}}, overwrite_reach::unknown, L"xfs"},
        {"tmpfs tells no extents", {tmpfs, false, false, {}}, overwrite_reach::in_place, L"tmpfs"},
        {"vfat", {vfat, false, true, {last}}, overwrite_reach::in_place, L"vfat"},
        {"FUSE, whatever it passes through to", {fuse, false, true, {last}}, overwrite_reach::unknown, L""},
        {"nfs", {nfs, false, false, {}}, overwrite_reach::unknown, L""},
        {"cifs", {cifs, false, false, {}}, overwrite_reach::unknown, L""},
        {"ecryptfs, stacked on another", {ecryptfs, false, true, {last}}, overwrite_reach::unknown, L""},
        {"ocfs2", {ocfs2, false, true, {last}}, overwrite_reach::unknown, L""},
        {"a type of no name", {0x12345678, false, true, {last}}, overwrite_reach::unknown, L""},
        {"zfs", {zfs, false, false, {}}, overwrite_reach::elsewhere, L"zfs"},
        {"f2fs", {f2fs, false, false, {}}, overwrite_reach::elsewhere, L"f2fs"},
        {"bcachefs", {bcachefs, false, false, {}}, overwrite_reach::elsewhere, L"bcachefs"},
        {"nilfs2", {nilfs2, false, false, {}}, overwrite_reach::elsewhere, L"nilfs2"},
        {"btrfs copy-on-write file", {btrfs, false, true, {0, last}}, overwrite_reach::elsewhere, L"btrfs"},
        {"btrfs no-copy-on-write file", {btrfs, true, true, {0, FIEMAP_EXTENT_UNWRITTEN | last}},
         overwrite_reach::in_place, L"btrfs"},
        {"btrfs no-copy-on-write file, extents unknown", {btrfs, true, false, {}}, overwrite_reach::elsewhere,
         L"btrfs"},
        {"btrfs file that can't be read", {btrfs, false, false, {}}, overwrite_reach::elsewhere, L"btrfs"},
        {"btrfs empty file", {btrfs, false, true, {}}, overwrite_reach::in_place, L"btrfs"},
        {"btrfs no-copy-on-write file with one snapshot-shared extent",
         {btrfs, true, true, {0, FIEMAP_EXTENT_SHARED, last}}, overwrite_reach::shared, L"btrfs"},
        {"btrfs shared copy-on-write file", {btrfs, false, true, {FIEMAP_EXTENT_SHARED | last}},
         overwrite_reach::shared, L"btrfs"},
        {"btrfs inline small file",
         {btrfs, true, true, {FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED | last}},
         overwrite_reach::in_metadata, L"btrfs"},
        {"btrfs compressed extent", {btrfs, true, true, {0, FIEMAP_EXTENT_ENCODED | last}},
         overwrite_reach::elsewhere, L"btrfs"},
        {"btrfs encrypted extent", {btrfs, true, true, {FIEMAP_EXTENT_DATA_ENCRYPTED | last}},
         overwrite_reach::elsewhere, L"btrfs"},
        {"btrfs extent still delayed", {btrfs, true, true, {FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN | last}},
         overwrite_reach::elsewhere, L"btrfs"},
    };
    // Reach and name are checked separately, so a right reach under the wrong name still fails.
    for (const row& r : rows) {
        const vandel::overwrite_reach_info got = vandel::posix::reach_of(r.layout);
        EXPECT_EQ(got.reach, r.expected) << r.what;
        EXPECT_EQ(got.file_system, r.file_system) << r.what;
    }
}

// journal_of takes the file's journaling attribute and the options text. A data=journal line gives
// yes on its own. The attribute gives yes only beside nodelalloc, so {true, delalloc} is no. With
// no data= line the answer is no, attribute or not.
TEST(overwrite_rules, ext4_journals_a_files_data_under_data_journal_or_by_its_attribute_without_delayed_allocation) {
    // /proc/fs/ext4/<dev>/options as the kernel lists them: the allocation and data-mode lines
    // as given, the rest as a default mount has them.
    const auto listed = [](const std::string& allocation, const std::string& data) {
        // An empty data leaves the data= line out entirely rather than listing an empty one, which
        // is how the no-journal row gets options with no data mode.
        return "rw\nbsddf\nnogrpid\nblock_validity\ndioread_nolock\nnodiscard\n" + allocation +
               "\nnowarn_on_error\njournal_checksum\nbarrier\nauto_da_alloc\nuser_xattr\nacl\nnoquota\n" +
               (data.empty() ? "" : data + "\n") + "inode_readahead_blks=32\ninit_itable=10\n";
    };
    // attribute is the file's own journaling flag; options is the whole options text.
    struct row {
        bool attribute;
        std::string options;
        data_journal expected;
    };
    // The last row lists only two lines, in a different order, so the answer hangs on those lines
    // and not on their place or on the rest of the list.
    const row rows[] = {
        {false, listed("delalloc", "data=ordered"), data_journal::no},
        // The attribute counts only where delayed allocation is off.
        {true, listed("delalloc", "data=ordered"), data_journal::no},
        {true, listed("nodelalloc", "data=ordered"), data_journal::yes},
        {false, listed("nodelalloc", "data=ordered"), data_journal::no},
        {true, listed("nodelalloc", "data=writeback"), data_journal::yes},
        {false, listed("nodelalloc", "data=journal"), data_journal::yes},
        {true, listed("nodelalloc", "data=journal"), data_journal::yes},
        // No journal, no data= line: nothing goes through a journal.
        {true, listed("nodelalloc", ""), data_journal::no},
        {false, "data=journal\nnodelalloc\n", data_journal::yes},
    };
    // Both inputs are printed on failure, since the long options text differs between rows only in
    // two lines.
    for (const row& r : rows)
        EXPECT_EQ(vandel::posix::journal_of(r.attribute, r.options), r.expected) << r.attribute << "\n" << r.options;
}

// device_kind_of judges a disk by its kernel name and by its place in the sysfs tree, given
// relative as the rows show it. Loop devices and network block devices are known by name alone.
// sdb and nvme1n1 are remote by their path: sdb sits under a session and nvme1n1 under
// nvme-fabrics, while sda, sdc and nvme0n1 sit under a pci bus and are local.
TEST(overwrite_rules, what_lies_below_a_block_device_by_its_kernel_name_and_place) {
    using vandel::posix::device_kind;
    struct row {
        const char* name;
        const char* path;
        device_kind expected;
    };
    // loop17 checks that the number after "loop" may have more than one digit.
    const row rows[] = {
        {"loop0", "../../devices/virtual/block/loop0", device_kind::loop},
        {"loop17", "../../devices/virtual/block/loop17", device_kind::loop},
        {"nbd0", "../../devices/virtual/block/nbd0", device_kind::remote},
        {"rbd3", "../../devices/virtual/block/rbd3", device_kind::remote},
        {"drbd1", "../../devices/virtual/block/drbd1", device_kind::remote},
        {"rnbd0", "../../devices/virtual/block/rnbd0", device_kind::remote},
        {"ublkb2", "../../devices/virtual/block/ublkb2", device_kind::remote},
        {"etherd!e1.0", "../../devices/virtual/block/etherd!e1.0", device_kind::remote},
        {"sdb", "../../devices/platform/host3/session1/target3:0:0/3:0:0:0/block/sdb", device_kind::remote},
        {"nvme1n1", "../../devices/virtual/nvme-fabrics/ctl/nvme1/nvme1n1", device_kind::remote},
        // Disks, and what is made of them (judged by their members).
        {"sda", "../../devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", device_kind::local},
        {"sdc", "../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdc",
         device_kind::local},
        {"nvme0n1", "../../devices/pci0000:00/0000:00:01.0/0000:01:00.0/nvme/nvme0/nvme0n1", device_kind::local},
        {"vda", "../../devices/pci0000:00/0000:00:02.0/virtio1/block/vda", device_kind::local},
        {"dm-0", "../../devices/virtual/block/dm-0", device_kind::local},
        {"md127", "../../devices/virtual/block/md127", device_kind::local},
        {"zram0", "../../devices/virtual/block/zram0", device_kind::local},
    };
    // The name is printed on failure because several paths differ only deep inside.
    for (const row& r : rows) EXPECT_EQ(vandel::posix::device_kind_of(r.name, r.path), r.expected) << r.name;
}

// places_of turns FIEMAP extent records (logical offset, physical offset, length, flags) into the
// file's places. {0, 4096, 8192, 0} becomes the place {0, 4096, 8192}. An unwritten extent holds
// nothing and is dropped. A gap between extents stays a gap. Delayed, unknown, inline and tail
// extents keep their offset and length but are marked not known.
TEST(overwrite_rules, a_files_places_from_its_extents) {
    using vandel::posix::extent_record;
    struct row {
        const char* what;
        std::vector<extent_record> extents;
        std::vector<vandel::file_place> places;
    };
    // In the hole row, the first place ends at 4096 and the next begins at 65536; the gap between
    // them is left out and not filled with a run.
    const row rows[] = {
        {"written extents", {{0, 4096, 8192, 0}, {8192, 65536, 4096, last}}, {{0, 4096, 8192}, {8192, 65536, 4096}}},
        {"an unwritten extent holds no content", {{0, 4096, 4096, 0}, {4096, 8192, 4096, FIEMAP_EXTENT_UNWRITTEN | last}},
         {{0, 4096, 4096}}},
        {"a hole is no extent", {{0, 4096, 4096, 0}, {65536, 8192, 4096, last}}, {{0, 4096, 4096}, {65536, 8192, 4096}}},
        // Places the system won't give are runs of unknown place, never holes.
        {"delayed", {{0, 0, 4096, FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN | last}}, {{0, 0, 4096, false}}},
        {"unknown", {{0, 4096, 4096, 0}, {4096, 0, 4096, FIEMAP_EXTENT_UNKNOWN | last}},
         {{0, 4096, 4096}, {4096, 0, 4096, false}}},
        {"inline", {{0, 0, 60, FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED | last}}, {{0, 0, 60, false}}},
        {"a packed tail", {{0, 0, 100, FIEMAP_EXTENT_DATA_TAIL | last}}, {{0, 0, 100, false}}},
    };
    for (const row& r : rows) {
        const std::vector<vandel::file_place> got = vandel::posix::places_of(r.extents);
        ASSERT_EQ(got.size(), r.places.size()) << r.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].logical, r.places[i].logical) << r.what;
            EXPECT_EQ(got[i].length, r.places[i].length) << r.what;
            EXPECT_EQ(got[i].known, r.places[i].known) << r.what;
            // Physical offsets are compared only for known places, since rows of unknown place put
            // 0 there and that number means nothing.
            if (got[i].known) {
                EXPECT_EQ(got[i].physical, r.places[i].physical) << r.what;
            }
        }
    }
}

// Filling free space is judged by the file system's type alone. btrfs, zfs and f2fs are in place
// here although a file rewritten there lands elsewhere in where_an_overwrite_lands. The overlay's
// own type number is in this list too.
TEST(overwrite_rules, a_fill_of_free_space_by_the_file_systems_type) {
    for (uint64_t type : {ext4, xfs, btrfs, zfs, f2fs, tmpfs, vfat, vandel::posix::overlay_magic})
        EXPECT_EQ(vandel::posix::fill_reach(type).reach, overwrite_reach::in_place) << std::hex << type;
    // Each type here gives unknown with no name, as reach_of does for the same types.
    for (uint64_t type : {fuse, nfs, cifs, ecryptfs, ocfs2, uint64_t(0x12345678)}) {
        const vandel::overwrite_reach_info got = vandel::posix::fill_reach(type);
        EXPECT_EQ(got.reach, overwrite_reach::unknown) << std::hex << type;
        EXPECT_EQ(got.file_system, L"") << std::hex << type;
    }
}

// map_of reads a device-mapper map's uuid by the prefix its maker gives it. LUKS1, LUKS2 and plain
// crypt maps, LVM volumes, multipath maps and their partitions write in place. LVM's -tpool, -real
// and -cow layers keep old blocks. Other CRYPT- kinds, an LVM suffix not known here, other makers
// and an empty uuid are unknown.
TEST(overwrite_rules, what_a_device_mapper_map_does_by_its_makers_uuid) {
    using vandel::posix::device_map;
    // "LVM-" followed by 64 characters, so 68 characters before any suffix; "LVM-short" is too
    // short for that shape and is unknown.
    const std::string lv = "LVM-" + std::string(32, 'a') + std::string(32, 'b');
    struct row {
        std::string uuid;
        device_map expected;
    };
    // "part-x" is unknown while "part1-mpath-…" is in place, so a partition prefix counts only
    // when what follows it is known.
    const row rows[] = {
        {"CRYPT-LUKS2-0123456789abcdef0123456789abcdef-home", device_map::in_place},
        {"CRYPT-LUKS1-0123456789abcdef0123456789abcdef-root", device_map::in_place},
        {"CRYPT-PLAIN-swap", device_map::in_place},
        {lv, device_map::in_place},
        {"mpath-3600508b400105e210000900000490000", device_map::in_place},
        {"part1-mpath-3600508b400105e210000900000490000", device_map::in_place},
        {lv + "-tpool", device_map::keeps_blocks},
        {lv + "-real", device_map::keeps_blocks},
        {lv + "-cow", device_map::keeps_blocks},
        // Layers of LVM's that this program knows nothing of, other makers', and none at all.
        {lv + "-vpool", device_map::unknown},
        {"LVM-short", device_map::unknown},
        {"CRYPT-INTEGRITY-data", device_map::unknown},
        {"CRYPT-SUBDEV-0123456789abcdef0123456789abcdef-home", device_map::unknown},
        {"CRYPT-VERITY-0123456789abcdef-root", device_map::unknown},
        {"stratis-1-private-0123456789abcdef-thinpool-pool", device_map::unknown},
        {"part-x", device_map::unknown},
        {"", device_map::unknown},
    };
    for (const row& r : rows) EXPECT_EQ(vandel::posix::map_of(r.uuid), r.expected) << r.uuid;
}

// map_of_targets judges a map by the type and parameters of each target in its table. One target
// that keeps blocks decides the whole table, even beside a type not known here. Failing that, any
// unknown type makes the map unknown. The table is in place only when every target is known to
// write in place.
TEST(overwrite_rules, what_a_device_mapper_map_does_by_its_targets) {
    using vandel::posix::device_map;
    using targets = std::vector<vandel::posix::map_target>;
    struct row {
        targets table;
        device_map expected;
    };
    // For integrity targets the mode letter, the fourth parameter, decides: D and B are in place,
    // J keeps blocks, and R or no mode is unknown. A raid target with journal_dev keeps blocks.
    // "linear2" is unknown because the whole type name has to match. An empty table is unknown.
    const row rows[] = {
        {{{"linear", "8:16 2048"}}, device_map::in_place},
        {{{"striped", "2 128 8:16 0 8:32 0"}, {"linear", "8:48 0"}}, device_map::in_place},
        {{{"crypt", "aes-xts-plain64 :64:logon:cryptsetup:0123 0 8:2 32768"}}, device_map::in_place},
        {{{"mirror", "core 1 1024 2 8:16 0 8:32 0 1 handle_errors"}}, device_map::in_place},
        {{{"raid", "raid1 3 0 region_size 1024 2 - 8:16 - 8:32"}}, device_map::in_place},
        {{{"multipath", "0 0 1 1 service-time 0 1 2 8:16 1 1"}}, device_map::in_place},
        {{{"era", "8:16 8:32 4096"}}, device_map::in_place},
        // Nothing is kept of a write to a zero or error target.
        {{{"linear", "8:16 0"}, {"zero", ""}, {"error", ""}}, device_map::in_place},
        {{{"integrity", "8:16 0 4 D 0"}}, device_map::in_place},
        {{{"integrity", "8:16 0 4 B 2 block_size:4096 sectors_per_bit:8"}}, device_map::in_place},
        {{{"integrity", "8:16 0 4 J 1 journal_sectors:16368"}}, device_map::keeps_blocks},
        {{{"raid", "raid5_ls 5 128 journal_dev 8:48 journal_mode writeback 3 - 8:16 - 8:32 - 8:0"}},
         device_map::keeps_blocks},
        {{{"thin", "253:3 1"}}, device_map::keeps_blocks},
        {{{"thin-pool", "253:1 253:2 128 0 0"}}, device_map::keeps_blocks},
        {{{"snapshot", "253:4 253:5 P 8"}}, device_map::keeps_blocks},
        {{{"snapshot-origin", "253:4"}}, device_map::keeps_blocks},
        {{{"snapshot-merge", "253:4 253:5 P 8"}}, device_map::keeps_blocks},
        {{{"cache", "253:1 253:2 253:3 512 1 writethrough smq 0"}}, device_map::keeps_blocks},
        {{{"writecache", "s 253:1 253:2 4096 0"}}, device_map::keeps_blocks},
        {{{"vdo", "V4 8:16 262144 4096 32768"}}, device_map::keeps_blocks},
        {{{"clone", "253:1 253:2 253:3 8"}}, device_map::keeps_blocks},
        {{{"log-writes", "8:16 8:32"}}, device_map::keeps_blocks},
        // Old blocks kept anywhere in the table decide it, even beside a type not known here.
        {{{"linear", "8:16 0"}, {"flakey", "8:32 0 5 5"}, {"thin", "253:3 2"}}, device_map::keeps_blocks},
        {{{"linear", "8:16 0"}, {"flakey", "8:32 0 5 5"}}, device_map::unknown},
        {{{"integrity", "8:16 0 4 R 0"}}, device_map::unknown},
        {{{"integrity", "8:16 0"}}, device_map::unknown},
        {{{"linear2", "8:16 0"}}, device_map::unknown},
        {{}, device_map::unknown},
    };
    for (const row& r : rows) {
        std::string types;
        // Only for the failure message: the table's types, each followed by a blank.
        for (const auto& t : r.table) types += t.type + " ";
        EXPECT_EQ(vandel::posix::map_of_targets(r.table), r.expected) << types;
    }
}

// These helpers put a volume's reach together from what lies below it. The lambda below makes a
// member that is in place and holds one file, and the remote and unseen members each carry their
// name or path as holder.
TEST(overwrite_rules, what_lies_below_combines_into_the_volumes_reach) {
    using info = vandel::overwrite_reach_info;
    const auto in_place = [](const wchar_t* file) {
        info i;
        // A holding file: its path, an id of three fields, its file system and its places.
        i.holding_files.push_back({file, {1, 2, true}, L"ext4", {{0, 4096, 4096}}});
        return i;
    };
    const info remote = vandel::posix::reach_of_remote(L"nbd0");
    const info unseen = vandel::posix::unseen_backing_file(L"/gone.img");

    // Every device of a multi-device btrfs (or member of a map) must be in place; the first that
    // isn't decides.
    info all = vandel::posix::reach_of_members({in_place(L"/a.img"), in_place(L"/b.img")});
    EXPECT_EQ(all.reach, overwrite_reach::in_place);
    ASSERT_EQ(all.holding_files.size(), 2u);
    EXPECT_EQ(all.holding_files[1].path, L"/b.img");
    EXPECT_EQ(vandel::posix::reach_of_members({in_place(L"/a.img"), remote, unseen}).holder, L"nbd0");
    // No members at all counts as in place.
    EXPECT_EQ(vandel::posix::reach_of_members({}).reach, overwrite_reach::in_place);

    using vandel::posix::device_map;
    // A map that writes in place passes on what lies below it, here one holding file; an unknown
    // map passes on the holder of what lies below it.
    EXPECT_EQ(vandel::posix::reach_of_mapped(device_map::in_place, L"vg-home", in_place(L"/a.img")).holding_files.size(), 1u);
    EXPECT_EQ(vandel::posix::reach_of_mapped(device_map::unknown, L"by-hand", unseen).holder, L"/gone.img");
    // A map that keeps blocks is reported as a mapped device, with shared as its holder's reach
    // and the map's own name as the holder.
    const info pool = vandel::posix::reach_of_mapped(device_map::keeps_blocks, L"vg-pool-tpool", in_place(L"/a.img"));
    EXPECT_EQ(pool.reach, overwrite_reach::mapped_device);
    EXPECT_EQ(pool.holder_reach, overwrite_reach::shared);
    EXPECT_EQ(pool.holder, L"vg-pool-tpool");
    EXPECT_EQ(vandel::posix::reach_of_mapped(device_map::unknown, L"plain", {}).holder_reach, overwrite_reach::unknown);

    // A backing file in place holds the volume, with its places; one not in place says how.
    info file(overwrite_reach::in_place, L"ext4");
    // A backing file in place with known places; the id {3, 4, true} below is read back through
    // its index field as 4.
    file.places_known = true;
    file.places = {{0, 8192, 4096}};
    info through = vandel::posix::reach_through_file(file, L"/v.img", {3, 4, true});
    EXPECT_EQ(through.reach, overwrite_reach::in_place);
    ASSERT_EQ(through.holding_files.size(), 1u);
    EXPECT_EQ(through.holding_files[0].path, L"/v.img");
    EXPECT_EQ(through.holding_files[0].id.index, 4u);
    EXPECT_EQ(through.holding_files[0].places.size(), 1u);
    // The volume's own places are not known: the file's places are kept only with
    // holding_files[0].
    EXPECT_FALSE(through.places_known);
    // In place by its rules but with no places to compare (tmpfs): nothing to look at again.
    info tmpfs_file(overwrite_reach::in_place, L"tmpfs");
    // A file in place with no known places gives no holding file, so there is nothing to look at
    // again.
    EXPECT_TRUE(vandel::posix::reach_through_file(tmpfs_file, L"/v.img", {3, 4, true}).holding_files.empty());
    // A backing file that is not in place makes the volume in_backing_file; the file's own reach
    // becomes holder_reach, its file system is kept, and its path becomes the holder.
    through = vandel::posix::reach_through_file({overwrite_reach::elsewhere, L"btrfs"}, L"/v.img", {3, 4, true});
    EXPECT_EQ(through.reach, overwrite_reach::in_backing_file);
    EXPECT_EQ(through.holder_reach, overwrite_reach::elsewhere);
    EXPECT_EQ(through.file_system, L"btrfs");
    EXPECT_EQ(through.holder, L"/v.img");
    // A reach through a file keeps the holder of what lies below when that is remote, unseen or a
    // pool.
    for (const info& below : {remote, unseen, pool})
        EXPECT_EQ(vandel::posix::reach_through_file(below, L"/v.img", {3, 4, true}).holder, below.holder);
}

// overlay_layers_of reads the lower and upper layers, the marks' namespace and the index setting
// from an overlay's options as /proc lists them. It handles both the old colon-separated lowerdir
// and the new API's lowerdir+= and datadir+= entries, one layer each, and it undoes octal escapes
// such as \054 and \040.
TEST(overwrite_rules, an_overlays_layers_from_its_listed_options) {
    struct row {
        const char* options;
        std::vector<std::string> lower;
        std::string upper;
        // user_marks is true only where userxattr is listed; index holds index='s value, and stays
        // empty where no index= is listed.
        bool user_marks = false;
        std::string index = "";
    };
    // In the second row, a colon escaped by \134 stays in the name: "/t/l\134:x…" gives "/t/l:x,y
    // z" and does not split at that colon.
    const row rows[] = {
        {"rw,lowerdir=/a/l1:/a/l2,upperdir=/a/u,workdir=/a/w,uuid=on", {"/a/l1", "/a/l2"}, "/a/u"},
        // A colon escaped by a backslash is part of the name; a comma and a blank are octal.
        {"rw,lowerdir=/t/l\\134:x\\134\\054y\\040z:/t/l2,upperdir=/t/u,workdir=/t/w", {"/t/l:x,y z", "/t/l2"}, "/t/u"},
        {"rw,lowerdir=/t/l\\072x,upperdir=/t/u\\072v,workdir=/t/w", {"/t/l:x"}, "/t/u:v"},
        // Data-only layers follow "::"; a read-only overlay has no upper layer.
        {"ro,lowerdir=/t/l2::/t/data", {"/t/l2", "/t/data"}, ""},
        {"rw,lowerdir=/t/l1:/t/a\\072b::/t/data,upperdir=/t/u,workdir=/t/w", {"/t/l1", "/t/a:b", "/t/data"}, "/t/u"},
        // mount(2)'s escapes as this kernel lists them: a name ending in a backslash ("a\\"), an
        // escaped colon ("b\:c"), and an upper layer's unescaped colon, which splits nothing.
        {"rw,lowerdir=/t/a\\134\\134:/t/b\\134:c:/t/l1::/t/data,upperdir=/t/u\\134\\134,workdir=/t/w\\134:x",
         {"/t/a\\", "/t/b:c", "/t/l1", "/t/data"}, "/t/u\\"},
        {"rw,lowerdir=/t/l1,upperdir=/t/u:y,workdir=/t/w2,uuid=on", {"/t/l1"}, "/t/u:y"},
        // The new mount API lists each layer on its own, as given: a backslash, a colon, octal
        // commas and blanks; data-only layers as datadir+.
        {"rw,lowerdir+=/t/l1,lowerdir+=/t/a\\134,lowerdir+=/t/b:c,lowerdir+=/t/d\\054e\\040f,datadir+=/t/data,"
         "upperdir=/t/u,workdir=/t/w,uuid=on",
         {"/t/l1", "/t/a\\", "/t/b:c", "/t/d,e f", "/t/data"}, "/t/u"},
        {"rw,lowerdir+=/t/b\\072c,upperdir=/t/u,workdir=/t/w", {"/t/b:c"}, "/t/u"},
        // Marks in the user namespace, and the index as listed.
        {"rw,lowerdir=/t/l,upperdir=/t/u,workdir=/t/w,index=on,userxattr", {"/t/l"}, "/t/u", true, "on"},
        {"rw,lowerdir=/t/l,upperdir=/t/u,workdir=/t/w,index=off", {"/t/l"}, "/t/u", false, "off"},
    };
    // Every field is checked, so a row that gets its layers right but the index or the marks wrong
    // still fails.
    for (const row& r : rows) {
        const vandel::posix::overlay_layers got = vandel::posix::overlay_layers_of(r.options);
        EXPECT_EQ(got.lower, r.lower) << r.options;
        EXPECT_EQ(got.upper, r.upper) << r.options;
        EXPECT_EQ(got.user_marks, r.user_marks) << r.options;
        EXPECT_EQ(got.index, r.index) << r.options;
    }
}

}  // namespace
