#pragma once
// POSIX side only: the look-ups that gather what the ext4 value rules (ext4_values.h) judge: a
// volume's superblock, read from its device once per mount where the device can be read, and a
// file's charge, extents, attribute room and, where only they tell, its inode's own bytes.
#include "vandel/posix/ext4_values.h"

#include <string>

namespace vandel::posix {

// Reads the superblock of the ext2/3/4 volume on the block device at path into out; false where
// it can't be read (a normal user may not) or is none.
bool read_ext4_volume(const std::string& path, ext4_volume& out);

// Returns whether some of the attribute values of the open file or folder fd may lie in inodes of
// their own (ext4 made with ea_inode), as they lie now: false on other file systems and where none
// does; true where that can't be told.
bool ext4_values_apart(int fd);

}  // namespace vandel::posix
