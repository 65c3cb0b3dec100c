// Whether ext4 keeps some of a file's attribute values in inodes of their own: the facts read from
// a superblock (made by mkfs.ext4 itself) and from an inode's bytes, where an inode lies, and the
// decision from what ext4 charges a file of each layout: ordinary, fragmented, sparse,
// preallocated, inline, mapped block by block, on ordinary, bigalloc and ea_inode volumes, known
// and not.
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"
#include "vandel/posix/ext4_looks.h"
#include "vandel/posix/ext4_values.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <linux/fiemap.h>
#include <linux/fs.h>

namespace {

using namespace oblivar::test;
using vandel::posix::ext4_file;
using vandel::posix::ext4_room;
using vandel::posix::ext4_values;
using vandel::posix::ext4_volume;
using vandel::posix::extent_record;

constexpr uint64_t kib = 1024, block = 4096;

TEST(ext4_values, a_volumes_facts_from_the_superblock_mkfs_made) {
    struct row {
        const char* options;
        bool ea_inode;
        uint32_t block, cluster, inode_size;
    };
    const row rows[] = {
        {"-b 4096", false, 4096, 4096, 256},
        {"-b 1024 -I 128", false, 1024, 1024, 128},
        {"-b 4096 -O ea_inode", true, 4096, 4096, 256},
        {"-b 4096 -O inline_data,ea_inode -I 1024", true, 4096, 4096, 1024},
        {"-b 4096 -O bigalloc -C 65536", false, 4096, 65536, 256},
        {"-b 4096 -O bigalloc,ea_inode -C 16384", true, 4096, 16384, 256},
        {"-t ext3 -b 2048", false, 2048, 2048, 256},
    };
    sandbox sb;
    const std::wstring image = sb.path(L"volume.img");
    for (const row& r : rows) {
        SCOPED_TRACE(r.options);
        if (!run_quietly("truncate -s 64M " + shell_quoted(image) + " && mkfs.ext4 -q -F " + r.options + " " +
                         shell_quoted(image)))
            GTEST_SKIP() << "mkfs.ext4 can't make the volume here";
        ext4_volume v;
        ASSERT_TRUE(vandel::posix::read_ext4_volume(vandel::to_os_bytes(image), v));
        EXPECT_TRUE(v.known);
        EXPECT_EQ(v.ea_inode, r.ea_inode);
        EXPECT_EQ(v.block, r.block);
        EXPECT_EQ(v.cluster, r.cluster);
        EXPECT_EQ(v.inode_size, r.inode_size);
        EXPECT_GT(v.inodes_per_group, 0u);
        ASSERT_EQ(std::remove(vandel::to_os_bytes(image).c_str()), 0);
    }
}

// A superblock of a 4 KiB-block volume, altered by a row.
std::vector<uint8_t> superblock(uint32_t incompat, uint32_t ro_compat, uint32_t log_cluster = 2) {
    std::vector<uint8_t> sb(1024, 0);
    const auto put = [&](size_t at, uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) sb[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0x18, 2, 4);  // 1024 << 2
    put(0x1C, log_cluster, 4);
    put(0x28, 8192, 4);
    put(0x38, 0xEF53, 2);
    put(0x4C, 1, 4);
    put(0x58, 256, 2);
    put(0x60, incompat, 4);
    put(0x64, ro_compat, 4);
    return sb;
}

TEST(ext4_values, a_superblock_that_makes_no_sense_is_none) {
    ext4_volume v;
    std::vector<uint8_t> sb = superblock(0x400, 0x200, 4);
    ASSERT_TRUE(vandel::posix::read_ext4_superblock(sb.data(), sb.size(), v));
    EXPECT_EQ(v.cluster, 16 * kib) << "bigalloc's clusters";
    for (uint32_t log : {1u, 21u, 40u}) {
        sb = superblock(0x400, 0x200, log);
        EXPECT_FALSE(vandel::posix::read_ext4_superblock(sb.data(), sb.size(), v)) << "clusters of 1024 << " << log;
    }
    sb = superblock(0x400, 0, 40);
    ASSERT_TRUE(vandel::posix::read_ext4_superblock(sb.data(), sb.size(), v));
    EXPECT_EQ(v.cluster, block) << "without bigalloc a cluster is a block, whatever the field holds";
    sb[0x4C] = 0;  // the first revision: no features, 128-byte inodes
    ASSERT_TRUE(vandel::posix::read_ext4_superblock(sb.data(), sb.size(), v));
    EXPECT_FALSE(v.ea_inode);
    EXPECT_EQ(v.inode_size, 128u);

    struct bad {
        const char* what;
        size_t at;
        uint8_t value;
    };
    for (const bad& b : {bad{"no magic", 0x38, 0}, bad{"a block of 128 KiB", 0x18, 7},
                         bad{"an inode of 300 bytes", 0x58, 44}, bad{"no inodes in a group", 0x29, 0}}) {
        SCOPED_TRACE(b.what);
        sb = superblock(0x400, 0);
        sb[b.at] = b.value;
        EXPECT_FALSE(vandel::posix::read_ext4_superblock(sb.data(), sb.size(), v));
        EXPECT_FALSE(v.known);
    }
    sb = superblock(0x400, 0);
    EXPECT_FALSE(vandel::posix::read_ext4_superblock(sb.data(), 512, v)) << "too short";
}

TEST(ext4_values, an_inode_lies_in_the_block_fiemap_places_its_room_in) {
    ext4_volume v;
    v.known = true;
    v.block = 4096;
    v.inode_size = 256;
    v.inodes_per_group = 8192;
    // FIEMAP names the block of the inode table and the room's offset in an inode, whichever of
    // the block's sixteen inodes it is.
    EXPECT_EQ(vandel::posix::ext4_inode_offset(v, 41 * block + 160, 12), 41 * block + 11 * 256);
    EXPECT_EQ(vandel::posix::ext4_inode_offset(v, 41 * block + 160, 16), 41 * block + 15 * 256);
    EXPECT_EQ(vandel::posix::ext4_inode_offset(v, 42 * block + 160, 17), 42 * block);
    EXPECT_EQ(vandel::posix::ext4_inode_offset(v, 9000 * block + 160, 8193 + 35), 9000 * block + 3 * 256);
    // A room placed at the inode itself finds it as well.
    EXPECT_EQ(vandel::posix::ext4_inode_offset(v, 41 * block + 11 * 256 + 160, 12), 41 * block + 11 * 256);
}

// The bytes of an inode of mode 0100644 and generation 77.
std::vector<uint8_t> inode(uint32_t flags, uint64_t acl, uint16_t depth, uint16_t entries) {
    std::vector<uint8_t> in(256, 0);
    const auto put = [&](size_t at, uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) in[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 0100644, 2);
    put(0x20, flags, 4);
    put(0x28, 0xF30A, 2);
    put(0x2A, entries, 2);
    put(0x2E, depth, 2);
    put(0x64, 77, 4);
    put(0x68, acl & 0xFFFFFFFF, 4);
    put(0x76, acl >> 32, 2);
    return in;
}

TEST(ext4_values, an_inodes_own_bytes) {
    struct row {
        const char* what;
        std::vector<uint8_t> bytes;
        bool read, attribute_block, tree_known;
        uint64_t tree_blocks;
    };
    std::vector<uint8_t> block_mapped = inode(0, 5000, 0, 0);
    block_mapped[0x28] = 0x99;  // block numbers, no extent header
    const row rows[] = {
        {"extents in the inode", inode(FS_EXTENT_FL, 0, 0, 3), true, false, true, 0},
        {"an attribute block", inode(FS_EXTENT_FL, 3099, 0, 1), true, true, true, 0},
        {"an attribute block beyond 16 TiB", inode(FS_EXTENT_FL, uint64_t{1} << 33, 0, 1), true, true, true, 0},
        {"one level of three leaves", inode(FS_EXTENT_FL, 3099, 1, 3), true, true, true, 3},
        {"a deeper tree", inode(FS_EXTENT_FL, 0, 2, 1), true, false, false, 0},
        {"inline data", inode(FS_INLINE_DATA_FL, 3099, 0, 0), true, true, true, 0},
        {"mapped block by block", block_mapped, true, true, false, 0},
        {"an extent flag without a tree", inode(FS_EXTENT_FL, 0, 0, 0), true, false, true, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        vandel::posix::ext4_inode_facts facts;
        ASSERT_EQ(vandel::posix::read_ext4_inode(r.bytes.data(), r.bytes.size(), 0100644, 77, facts), r.read);
        EXPECT_EQ(facts.attribute_block, r.attribute_block);
        EXPECT_EQ(facts.tree_known, r.tree_known);
        EXPECT_EQ(facts.tree_blocks, r.tree_blocks);
    }
    std::vector<uint8_t> bytes = inode(FS_EXTENT_FL, 0, 0, 1);
    vandel::posix::ext4_inode_facts facts;
    EXPECT_FALSE(vandel::posix::read_ext4_inode(bytes.data(), bytes.size(), 0100644, 78, facts))
        << "another generation";
    EXPECT_FALSE(vandel::posix::read_ext4_inode(bytes.data(), bytes.size(), 040755, 77, facts)) << "a folder";
    bytes[0x28] = 0;
    EXPECT_FALSE(vandel::posix::read_ext4_inode(bytes.data(), bytes.size(), 0100644, 77, facts)) << "no extent header";
}

// An extent of blocks blocks at the logical block from, the physical block at.
extent_record run(uint64_t from, uint64_t at, uint64_t blocks, uint32_t flags = 0) {
    return {from * block, at * block, blocks * block, flags};
}

// A file of size bytes whose extents are those, charged that many bytes.
ext4_file file_of(uint64_t size, std::vector<extent_record> extents, uint64_t charged,
                  ext4_room room = ext4_room::in_inode) {
    ext4_file f;
    f.size = size;
    f.extents = std::move(extents);
    f.extents_known = true;
    f.flags = FS_EXTENT_FL;
    f.charged = charged;
    f.room = room;
    return f;
}

// Blocks at every other physical block: each its own extent.
std::vector<extent_record> scattered(uint64_t blocks) {
    std::vector<extent_record> out;
    for (uint64_t i = 0; i < blocks; ++i) out.push_back(run(i, 9000 + 2 * i, 1));
    return out;
}

TEST(ext4_values, what_ext4_charges_beyond_the_data_tells_values_apart) {
    ext4_volume plain;
    plain.known = true;
    plain.block = plain.cluster = 4096;
    plain.inode_size = 256;
    plain.inodes_per_group = 8192;
    ext4_volume ea = plain;
    ea.ea_inode = true;
    ext4_volume bigalloc = ea;
    bigalloc.cluster = 64 * kib;
    const ext4_volume unknown = vandel::posix::ordinary_ext4_volume(4096);

    const ext4_file ordinary = file_of(10000, {run(0, 500, 3)}, 3 * block);
    const ext4_file with_block = file_of(10000, {run(0, 500, 3)}, 4 * block);
    const ext4_file outgrown = file_of(10000, {run(0, 500, 3)}, 5 * block);  // a block, and one value apart
    // 24 blocks in 24 extents: a leaf of the extent tree.
    const ext4_file fragmented = file_of(24 * block, scattered(24), 26 * block);
    const ext4_file fragmented_apart = file_of(24 * block, scattered(24), 27 * block);
    const ext4_file sparse = file_of(10 * kib * kib, {run(100, 700, 1)}, 2 * block);
    // 5000 bytes and a megabyte kept for it past its end.
    const ext4_file preallocated =
        file_of(5000, {run(0, 600, 2), run(2, 602, 254, FIEMAP_EXTENT_UNWRITTEN | FIEMAP_EXTENT_LAST)}, 257 * block);
    // A gigabyte in one run as FIEMAP shows it: eight extents on the disk, a leaf.
    const ext4_file long_run = file_of(kib * kib * kib, {run(0, 32768, 262144)}, (262144 + 2) * block);
    ext4_file inline_folder = file_of(60, {{0, 700000, 60, FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED}},
                                      2 * block);
    inline_folder.flags = FS_INLINE_DATA_FL;
    inline_folder.regular = false;
    ext4_file inline_folder_block = inline_folder;
    inline_folder_block.charged = block;
    ext4_file inline_file = inline_folder;
    inline_file.regular = true;
    inline_file.size = 1;
    inline_file.charged = 512 + block;  // ext4 adds its byte, in sectors
    ext4_file inline_file_apart = inline_file;
    inline_file_apart.charged += block;
    // 100 blocks mapped block by block: an indirect block.
    ext4_file mapped = file_of(100 * block, {run(0, 800, 100)}, 102 * block);
    mapped.flags = 0;
    ext4_file mapped_apart = mapped;
    mapped_apart.charged += block;
    ext4_file unread = ordinary;
    unread.extents_known = false;
    const ext4_file undercharged = file_of(10000, {run(0, 500, 3)}, 2 * block);
    // bigalloc: 64 KiB clusters, the data's one, the block's and a value's.
    const ext4_file clustered = file_of(10000, {run(0, 512, 3)}, 2 * 64 * kib);
    const ext4_file clustered_apart = file_of(10000, {run(0, 512, 3)}, 3 * 64 * kib);
    // Blocks 0, 2, ... 40: three clusters of data, one for the tree's leaf and one for the block.
    std::vector<extent_record> even;
    for (uint64_t i = 0; i <= 40; i += 2) even.push_back(run(i, 1024 + i, 1));
    const ext4_file clustered_fragmented = file_of(41 * block, even, 5 * 64 * kib, ext4_room::block);

    ext4_file told_block = with_block, told_no_block = with_block, told_leaf = fragmented;
    told_block.inode_known = told_no_block.inode_known = told_leaf.inode_known = true;
    told_block.inode = {true, true, 0};
    told_no_block.inode = {false, true, 0};
    told_leaf.inode = {true, true, 1};
    ext4_file told_clustered = clustered, told_clustered_apart = clustered_apart;
    told_clustered.inode_known = told_clustered_apart.inode_known = true;
    told_clustered.inode = told_clustered_apart.inode = {true, true, 0};
    ext4_file room_block = with_block;
    room_block.room = ext4_room::block;
    ext4_file room_block_apart = outgrown;
    room_block_apart.room = ext4_room::block;

    struct row {
        const char* what;
        const ext4_volume& volume;
        const ext4_file& file;
        ext4_values expected;
    };
    const row rows[] = {
        // Made without ea_inode, ext4 never keeps a value apart, whatever it charges.
        {"plain: more charged than the data", plain, outgrown, ext4_values::together},
        {"plain: extents unread", plain, unread, ext4_values::together},
        {"bigalloc without ea_inode", plain, clustered_apart, ext4_values::together},

        // A volume whose superblock can't be read: an ordinary volume's charge.
        {"unknown: the data alone", unknown, ordinary, ext4_values::together},
        {"unknown: an attribute block", unknown, with_block, ext4_values::together},
        {"unknown: more than a block beside the data", unknown, outgrown, ext4_values::apart},
        {"unknown: fragmented, its tree's leaf and a block", unknown, fragmented, ext4_values::together},
        {"unknown: fragmented, and a value apart", unknown, fragmented_apart, ext4_values::apart},
        {"unknown: sparse", unknown, sparse, ext4_values::together},
        {"unknown: preallocated past its end", unknown, preallocated, ext4_values::together},
        {"unknown: a gigabyte in one run", unknown, long_run, ext4_values::together},
        {"unknown: an inline folder with a block and a value apart", unknown, inline_folder, ext4_values::apart},
        {"unknown: an inline folder with a block", unknown, inline_folder_block, ext4_values::together},
        {"unknown: an inline file with a block", unknown, inline_file, ext4_values::together},
        {"unknown: an inline file with a block and a value apart", unknown, inline_file_apart, ext4_values::apart},
        {"unknown: mapped block by block", unknown, mapped, ext4_values::together},
        {"unknown: mapped block by block, and a value apart", unknown, mapped_apart, ext4_values::apart},
        {"unknown: extents unread", unknown, unread, ext4_values::apart},
        {"unknown: charged less than its data", unknown, undercharged, ext4_values::apart},
        {"unknown: bigalloc's clusters can't be told", unknown, clustered, ext4_values::apart},

        // ea_inode, read from the superblock: exact where the inode tells.
        {"ea_inode: the data alone", ea, ordinary, ext4_values::together},
        {"ea_inode: some in the inode, the rest unknown", ea, with_block, ext4_values::ask_inode},
        {"ea_inode: the inode has a block", ea, told_block, ext4_values::together},
        {"ea_inode: the inode has no block, a value is apart", ea, told_no_block, ext4_values::apart},
        {"ea_inode: the inode names the tree's leaf", ea, told_leaf, ext4_values::together},
        {"ea_inode: all in a block", ea, room_block, ext4_values::together},
        {"ea_inode: a block and a value apart", ea, room_block_apart, ext4_values::apart},
        {"ea_inode: extents unread", ea, unread, ext4_values::apart},
        {"ea_inode, bigalloc: the data's cluster and the block's", bigalloc, told_clustered, ext4_values::together},
        {"ea_inode, bigalloc: and a value's", bigalloc, told_clustered_apart, ext4_values::apart},
        {"ea_inode, bigalloc: fragmented in three clusters", bigalloc, clustered_fragmented, ext4_values::together},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(vandel::posix::ext4_values_of(r.volume, r.file), r.expected);
    }
}

}  // namespace
