#pragma once
// POSIX side only: the rules that say where an overwrite lands, as pure functions of what the
// system tells about a file (its file system's statfs type, its attributes, its extents' FIEMAP
// flags) and of an overlay's options.
#include "vandel/overwrite_reach.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vandel::posix {

struct file_layout {
    uint64_t fs_type = 0;                // statfs's f_type
    bool no_cow = false;                 // the no-copy-on-write attribute (FS_NOCOW_FL)
    bool extents_known = false;          // the extents below were read (FIEMAP)
    std::vector<uint32_t> extent_flags;  // FIEMAP's flags of each of the file's extents
};

// Returns where an overwrite of a file so laid out lands. btrfs writes in place only into a
// no-copy-on-write file's own extents that are neither shared, inline nor encoded; zfs, bcachefs,
// f2fs, nilfs2 and the flash file systems never do (their type is named), other file systems
// always do (no type named). An overlay's own type is not decided here.
overwrite_reach_info reach_of(const file_layout& layout);

struct overlay_layers {
    std::vector<std::string> lower;  // top first
    std::string upper;               // empty for a read-only overlay
};

// The layers an overlay's options (mountinfo's last field) name.
overlay_layers overlay_layers_of(const std::string& options);

}  // namespace vandel::posix
