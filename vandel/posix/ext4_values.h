#pragma once
// POSIX side only: whether ext4 keeps some of a file's attribute values in inodes of their own,
// judged from plain facts: the bytes of the volume's superblock and of the file's inode, FIEMAP's
// extents and what ext4 charges the file. Made with ea_inode, ext4 keeps a value larger than a
// block, or one that no longer fits beside the others, in an inode of its own, which an overwrite
// replaces, freeing the old one unwritten. It charges the file for each such value's clusters,
// beside its data's, its extent tree's and its one attribute block's. The look-ups that gather the
// facts are in ext4_looks.h.
#include "vandel/posix/overwrite_rules.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vandel::posix {

// What ext4's superblock says of a volume, as far as where values lie goes.
struct ext4_volume {
    bool known = false;     // read from its superblock; else an ordinary volume's sizes, ea_inode unknown
    bool ea_inode = false;  // it may keep values in inodes of their own
    uint32_t block = 0;     // bytes of a block
    uint32_t cluster = 0;   // bytes it allocates at once: a block, or more (bigalloc)
    uint32_t inode_size = 0;
    uint32_t inodes_per_group = 0;
};

// Reads a volume's facts from its superblock (the 1024 bytes from byte 1024 of an ext2/3/4
// volume); false where they are none.
bool read_ext4_superblock(const uint8_t* bytes, size_t size, ext4_volume& out);

// The facts assumed of a volume whose superblock can't be read: an ordinary one with blocks of
// block bytes (clusters as large), which may keep values apart.
ext4_volume ordinary_ext4_volume(uint32_t block);

// Whether the volume may keep values in inodes of their own at all: not where its superblock says
// it was made without ea_inode.
bool ext4_may_keep_values_apart(const ext4_volume& volume);

// The byte of the volume where inode number ino begins, from the place FIEMAP gives the inode's
// attribute room (in the block of the inode table that holds it).
uint64_t ext4_inode_offset(const ext4_volume& volume, uint64_t room_place, uint64_t ino);

// What an inode's own bytes say of the blocks ext4 charges it beside its data.
struct ext4_inode_facts {
    bool attribute_block = false;  // it has an attribute block
    bool tree_known = false;       // tree_blocks is exact (no tree, or one level of leaves)
    uint64_t tree_blocks = 0;
};

// Reads the facts from an inode's bytes, proved the open file's by its mode and generation; false
// where they aren't its, or make no sense.
bool read_ext4_inode(const uint8_t* bytes, size_t size, uint32_t mode, uint32_t generation, ext4_inode_facts& out);

// Where FIEMAP's map of a file's attributes places them: in the inode where some lie there (the
// rest may lie in a block), else in their block.
enum class ext4_room : uint8_t { unknown, in_inode, block };

// What is looked at of a file or folder before its values are overwritten (an overwrite may move
// a value out of an inode of its own, freeing that unwritten).
struct ext4_file {
    uint64_t charged = 0;  // bytes ext4 charges it (st_blocks)
    uint64_t size = 0;
    bool regular = true;  // else a folder: ext4 adds an inline regular file's bytes to its charge
    uint32_t flags = 0;   // its attribute flags (FS_IOC_GETFLAGS): extents, inline data
    bool extents_known = false;
    std::vector<extent_record> extents;  // FIEMAP's, delayed writes put on the medium first
    ext4_room room = ext4_room::unknown;
    bool inode_known = false;
    ext4_inode_facts inode;
};

enum class ext4_values : uint8_t {
    together,   // none lies in an inode of its own
    apart,      // some may
    ask_inode,  // only the inode's own bytes tell (ext4_file::inode)
};

// Returns whether some of the file's values lie in inodes of their own, by what ext4 charges it
// beyond its data, its extent tree and one attribute block. Never on a volume made without
// ea_inode. On one with it, each such value costs whole clusters, and the inode's bytes tell
// whether the charge holds an attribute block and how large its tree is. On a volume not known
// (its device can't be read), an ordinary one's charge is counted, with as much tree as the
// extents may need and an attribute block allowed; more is taken for values apart. Where the
// extents can't be read, or the charge is less than its data's, some may lie apart.
ext4_values ext4_values_of(const ext4_volume& volume, const ext4_file& file);

}  // namespace vandel::posix
