#include "vandel/overwrite_reach.h"

#include <algorithm>

namespace vandel {

bool places_kept(const std::vector<file_place>& before, const std::vector<file_place>& after) {
    std::vector<file_place> now = after;
    std::sort(now.begin(), now.end(), [](const file_place& a, const file_place& b) { return a.logical < b.logical; });
    for (const file_place& was : before) {
        if (was.length == 0) continue;
        uint64_t at = was.logical;
        const uint64_t end = was.logical + was.length;
        // The run of now that holds at: the last one starting at or before it.
        auto it = std::upper_bound(now.begin(), now.end(), at,
                                   [](uint64_t offset, const file_place& p) { return offset < p.logical; });
        if (it == now.begin()) return false;
        for (--it; at < end; ++it) {
            // A gap (or the end of the runs) means part of the old content has no place now.
            if (it == now.end() || it->logical > at || it->logical + it->length <= at) return false;
            if (it->physical + (at - it->logical) != was.physical + (at - was.logical)) return false;
            at = std::min(end, it->logical + it->length);
        }
    }
    return true;
}

}  // namespace vandel
