#pragma once
// POSIX side only: where an overwrite of a file seen through an overlay lands, and an overlay's
// layers as its listed options name them.
#include "vandel/overwrite_reach.h"
#include "vandel/posix/reach_looks.h"

#include <string>
#include <vector>

namespace vandel::posix {

struct overlay_layers {
    std::vector<std::string> lower;  // top first, data-only layers last
    std::string upper;               // empty for a read-only overlay
    bool user_marks = false;         // userxattr: its marks are user.overlay.*, not only trusted.overlay.*
    std::string index;               // "on" or "off" as listed; empty where the module's default holds
};

// The layers and the marks' options an overlay's options (mountinfo's last field) name.
overlay_layers overlay_layers_of(const std::string& options);

// The reach of the regular file open read-only as fd through an overlay. An overlay writes into
// its upper layer only: a file that lies in a lower layer, or may have been copied up from one,
// keeps its content there; only an upper layer's file proved made there is judged by the upper
// layer's file system (and what lies below it, as below goes on).
overwrite_reach_info overlay_reach(int fd, const below_look& below = {});

}  // namespace vandel::posix
