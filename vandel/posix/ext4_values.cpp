// POSIX ext4 value rules: pure functions of superblock and inode bytes, FIEMAP's extents and
// ext4's charge. No system call goes here.
#include "vandel/posix/ext4_values.h"

#include <algorithm>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <utility>

namespace vandel::posix {

namespace {

uint64_t little_endian(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = v << 8 | p[i];
    return v;
}

constexpr uint32_t incompat_ea_inode = 0x400;
constexpr uint32_t ro_compat_bigalloc = 0x200;
constexpr uint64_t extent_magic = 0xF30A;
// The extents and index entries the inode's own root holds (60 bytes, 12 of them its header).
constexpr uint64_t root_entries = 4;
// The longest extent in blocks: a written one, and an unwritten one.
constexpr uint64_t longest_extent = 32768, longest_unwritten = 32767;

uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// How many units of unit bytes the ranges [begin, end) touch, each counted once.
uint64_t units_touched(std::vector<std::pair<uint64_t, uint64_t>> ranges, uint64_t unit) {
    std::sort(ranges.begin(), ranges.end());
    uint64_t count = 0, next = 0;  // next: the first unit not yet counted
    for (const auto& [begin, end] : ranges) {
        if (end <= begin) continue;
        const uint64_t first = std::max(begin / unit, next), last = (end - 1) / unit;
        if (last >= first) count += last - first + 1;
        next = std::max(next, last + 1);
    }
    return count;
}

bool is_inline(const ext4_file& file) {
    if (file.flags & FS_INLINE_DATA_FL) return true;
    for (const extent_record& e : file.extents)
        if (e.flags & FIEMAP_EXTENT_DATA_INLINE) return true;
    return false;
}

// The bytes ext4 charges for the file's data: the clusters its extents touch; for an inline
// regular file, its own bytes in sectors, which ext4 adds to what it reports.
uint64_t data_charge(const ext4_file& file, uint64_t cluster) {
    if (is_inline(file)) return file.regular ? ceil_div(file.size, 512) * 512 : 0;
    std::vector<std::pair<uint64_t, uint64_t>> placed, unplaced;
    for (const extent_record& e : file.extents) {
        if (e.flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC))
            unplaced.emplace_back(e.logical, e.logical + e.length);
        else
            placed.emplace_back(e.physical, e.physical + e.length);
    }
    return (units_touched(std::move(placed), cluster) + units_touched(std::move(unplaced), cluster)) * cluster;
}

// The blocks of an extent tree over that many extents whose blocks hold per entries each.
uint64_t tree_of(uint64_t entries, uint64_t per) {
    uint64_t blocks = 0;
    while (entries > root_entries) {
        entries = ceil_div(entries, per);
        blocks += entries;
    }
    return blocks;
}

// The indirect blocks of a file mapped block by block, for the blocks it maps.
uint64_t indirect_blocks(const ext4_file& file, uint64_t block) {
    const uint64_t per = block / 4, direct = 12;
    std::vector<std::pair<uint64_t, uint64_t>> mapped;
    for (const extent_record& e : file.extents)
        mapped.emplace_back(e.logical / block, ceil_div(e.logical + e.length, block));
    // The part of the mapped blocks within [from, from + span), counted from from.
    const auto within = [&](uint64_t from, uint64_t span) {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        for (const auto& [begin, end] : mapped) {
            const uint64_t b = std::max(begin, from), e = std::min(end, from + span);
            if (b < e) out.emplace_back(b - from, e - from);
        }
        return out;
    };
    uint64_t count = within(direct, per).empty() ? 0 : 1;
    const auto double_part = within(direct + per, per * per);
    if (!double_part.empty()) count += 1 + units_touched(double_part, per);
    const auto triple_part = within(direct + per + per * per, per * per * per);
    if (!triple_part.empty()) count += 1 + units_touched(triple_part, per * per) + units_touched(triple_part, per);
    return count;
}

// The fewest and the most blocks ext4 may keep for the file's extent tree (or its indirect
// blocks): the fewest for the extents on the disk when FIEMAP's are as long as they can be, the
// most for its extents in half-filled tree blocks.
std::pair<uint64_t, uint64_t> tree_bounds(const ext4_file& file, uint64_t block) {
    if (is_inline(file)) return {0, 0};
    if (!(file.flags & FS_EXTENT_FL)) {
        const uint64_t blocks = indirect_blocks(file, block);
        return {blocks, blocks};
    }
    uint64_t fewest = 0;
    for (const extent_record& e : file.extents)
        fewest += ceil_div(ceil_div(e.length, block),
                           e.flags & FIEMAP_EXTENT_UNWRITTEN ? longest_unwritten : longest_extent);
    const uint64_t per = block > 12 ? (block - 12) / 12 : 1;
    const uint64_t most = std::max<uint64_t>(fewest, file.extents.size());
    return {tree_of(fewest, per), tree_of(most, std::max<uint64_t>(per / 2, 1))};
}

}  // namespace

bool read_ext4_superblock(const uint8_t* bytes, size_t size, ext4_volume& out) {
    out = {};
    if (size < 1024 || little_endian(bytes + 0x38, 2) != 0xEF53) return false;
    const uint64_t log_block = little_endian(bytes + 0x18, 4), log_cluster = little_endian(bytes + 0x1C, 4);
    const bool dynamic = little_endian(bytes + 0x4C, 4) >= 1;
    const uint64_t incompat = dynamic ? little_endian(bytes + 0x60, 4) : 0;
    const uint64_t ro_compat = dynamic ? little_endian(bytes + 0x64, 4) : 0;
    const uint64_t inode_size = dynamic ? little_endian(bytes + 0x58, 2) : 128;
    const bool bigalloc = (ro_compat & ro_compat_bigalloc) != 0;
    // Without bigalloc a cluster is a block, whatever its field holds.
    if (log_block > 6 || (bigalloc && (log_cluster > 20 || log_cluster < log_block))) return false;
    ext4_volume v;
    v.known = true;
    v.ea_inode = (incompat & incompat_ea_inode) != 0;
    v.block = 1024u << log_block;
    v.cluster = bigalloc ? 1024u << log_cluster : v.block;
    v.inode_size = static_cast<uint32_t>(inode_size);
    v.inodes_per_group = static_cast<uint32_t>(little_endian(bytes + 0x28, 4));
    const bool sane = v.inode_size >= 128 && v.inode_size <= v.block &&
                      (v.inode_size & (v.inode_size - 1)) == 0 && v.inodes_per_group != 0;
    if (sane) out = v;
    return sane;
}

ext4_volume ordinary_ext4_volume(uint32_t block) {
    ext4_volume v;
    v.block = block;
    v.cluster = block;
    return v;
}

bool ext4_may_keep_values_apart(const ext4_volume& volume) { return !volume.known || volume.ea_inode; }

uint64_t ext4_inode_offset(const ext4_volume& volume, uint64_t room_place, uint64_t ino) {
    // FIEMAP places the room by the block that holds the inode, whichever of its inodes it is.
    const uint64_t in_group = (ino - 1) % volume.inodes_per_group, per_block = volume.block / volume.inode_size;
    return room_place / volume.block * volume.block + in_group % per_block * volume.inode_size;
}

bool read_ext4_inode(const uint8_t* bytes, size_t size, uint32_t mode, uint32_t generation, ext4_inode_facts& out) {
    out = {};
    if (size < 128 || little_endian(bytes, 2) != (mode & 0xFFFF) || little_endian(bytes + 0x64, 4) != generation)
        return false;
    const uint64_t flags = little_endian(bytes + 0x20, 4);
    out.attribute_block = (little_endian(bytes + 0x68, 4) | little_endian(bytes + 0x76, 2) << 32) != 0;
    if (flags & FS_INLINE_DATA_FL) {
        out.tree_known = true;
    } else if (flags & FS_EXTENT_FL) {
        const uint8_t* header = bytes + 0x28;
        if (little_endian(header, 2) != extent_magic) return false;
        const uint64_t entries = little_endian(header + 2, 2), depth = little_endian(header + 6, 2);
        // A tree of one level: the inode names each of its leaves.
        out.tree_known = depth <= 1;
        out.tree_blocks = depth == 1 ? entries : 0;
    }
    return true;
}

ext4_values ext4_values_of(const ext4_volume& volume, const ext4_file& file) {
    if (!ext4_may_keep_values_apart(volume)) return ext4_values::together;
    if (volume.block == 0 || volume.cluster == 0 || !file.extents_known) return ext4_values::apart;
    const uint64_t data = data_charge(file, volume.cluster);
    if (file.charged < data) return ext4_values::apart;
    // Each block beside the data costs a cluster, and so does each value apart at the least.
    const uint64_t rest = (file.charged - data) / volume.cluster;
    if (rest == 0) return ext4_values::together;
    const auto [fewest, most] = tree_bounds(file, volume.block);
    if (!volume.known) return rest > most + 1 ? ext4_values::apart : ext4_values::together;
    if (file.inode_known) {
        const uint64_t tree = file.inode.tree_known ? file.inode.tree_blocks : fewest;
        return rest > tree + (file.inode.attribute_block ? 1 : 0) ? ext4_values::apart : ext4_values::together;
    }
    // Some lie in the inode: only the inode tells whether the others have a block.
    if (file.room == ext4_room::in_inode) return ext4_values::ask_inode;
    return rest > fewest + (file.room == ext4_room::block ? 1 : 0) ? ext4_values::apart : ext4_values::together;
}

}  // namespace vandel::posix
