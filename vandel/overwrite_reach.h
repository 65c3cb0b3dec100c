#pragma once
// Whether overwriting a file reaches the blocks that hold its content. Some file systems write an
// overwrite to new blocks and free the old ones untouched (copy-on-write, log-structured), keep
// small files inside their metadata, or, as an overlay, leave a lower layer's file as it was: a
// wipe there leaves the old content behind, and must say so.
#include "vandel/folder_handle.h"

#include <string>

namespace vandel {

enum class overwrite_reach {
    in_place,     // the overwrite lands on the blocks that hold the content
    elsewhere,    // the file system writes it to new blocks (copy-on-write, log-structured, encoded)
    shared,       // the content's blocks are shared with another file or a snapshot
    in_metadata,  // the content lies inside the file system's metadata (btrfs's inline files)
    lower_layer,  // the file lies in an overlay's lower layer, which no write through it changes
};

struct overwrite_reach_info {
    overwrite_reach reach = overwrite_reach::in_place;
    // The type that decided it ("btrfs", "overlay"); empty where a file system writes in place
    // as a rule.
    std::wstring file_system;
};

// Finds out, before it is written, whether overwriting the file name of folder reaches its
// content; opens it only to read (an overlay copies nothing up). A file that can't be looked at
// on a file system that writes in place counts as in place; on one that may not, the least
// hopeful answer of that file system is given.
overwrite_reach_info find_overwrite_reach(const folder_handle& folder, const std::wstring& name);

}  // namespace vandel
