#pragma once
// POSIX side only: whether the overwrite of attribute values has reached their home on the medium,
// read from the volume's device past every cache. xfs's sync writes its log only; it writes the
// blocks themselves when it chooses, and a block freed before then keeps the old values.
#include "vandel/posix/overwrite_rules.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vandel::posix {

// Reads the places of the blocks of fd's attributes on xfs into out, in bytes (none where they lie
// in its inode); false where xfs can't map them.
bool read_attribute_places(int fd, std::vector<extent_record>& out);

// Where xfs keeps its inodes, as its superblock says.
struct xfs_layout {
    uint32_t block = 0;      // bytes of a block
    uint32_t ag_blocks = 0;  // blocks of an allocation group
    uint32_t inode = 0;      // bytes of an inode
    uint8_t ag_block_log = 0;
    uint8_t inode_per_block_log = 0;
};

// Reads the layout from the first bytes of an xfs volume; false where they are no xfs superblock.
bool read_xfs_layout(const uint8_t* bytes, size_t size, xfs_layout& out);

// The byte on the volume where inode number ino begins.
uint64_t xfs_inode_offset(const xfs_layout& layout, uint64_t ino);

// Whether bytes begin with an xfs inode that is number ino (its magic; a version 3 inode also
// names itself).
bool is_xfs_inode(const uint8_t* bytes, size_t size, uint64_t ino);

// One overwritten value, as the proof of its home needs it: its name within the user namespace,
// the bytes it holds now and those it held before.
struct overwritten_value {
    std::string name;
    std::vector<uint8_t> now, before;
};

// What an inode and its attribute blocks, read from the medium, show of overwritten values.
enum class values_seen : uint8_t {
    home,     // each lies at its place with its new bytes, and nothing of the old ones is left
    not_yet,  // not each at its place with its new bytes (or xfs was midway through a change)
    left,     // each is home, but bytes of an old one lie in room of the inode or of the attribute
              // blocks that no entry uses, where no overwrite of a value goes
};

// Reads, as xfs lays them out, the inode (inode_size bytes) and the blocks that hold its
// attributes (each of block bytes, one after another in blocks: leaf and node blocks), finds each
// value's entry by its name in the user namespace and its bytes at their place, and looks for the
// old bytes of each in the room that no live entry or structure uses. Returns what it saw.
values_seen find_values(const uint8_t* inode, size_t inode_size, const std::vector<uint8_t>& blocks, uint32_t block,
                        const std::vector<overwritten_value>& values);

// One run of bytes on a volume.
struct volume_run {
    uint64_t offset = 0, length = 0;
};

// Reads the runs of the device at path into out, one after another: past every cache (O_DIRECT),
// or with past_cache false through the device's cache, which holds what the file system wrote
// last. Returns 0, or the system's error.
int read_device_runs(const std::string& path, const std::vector<volume_run>& runs, std::vector<uint8_t>& out,
                     bool past_cache = true);

// The path under /dev of the block device numbered dev, as the system names it; empty where it
// can't be told, or where that path is another device.
std::string block_device_path(uint64_t dev);

}  // namespace vandel::posix
