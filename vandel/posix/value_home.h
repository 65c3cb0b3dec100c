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

// The bytes xfs writes for a value held in the inode or a leaf block: the attribute's name within
// its namespace, then the value.
std::vector<uint8_t> local_value_entry(const std::string& name_in_namespace, const uint8_t* value, size_t size);

// One run of bytes on a volume.
struct volume_run {
    uint64_t offset = 0, length = 0;
};

// Reads the runs of the device at path past every cache (O_DIRECT) into out, one after another.
// Returns 0, or the system's error.
int read_device_runs(const std::string& path, const std::vector<volume_run>& runs, std::vector<uint8_t>& out);

// The path under /dev of the block device numbered dev, as the system names it; empty where it
// can't be told, or where that path is another device.
std::string block_device_path(uint64_t dev);

}  // namespace vandel::posix
