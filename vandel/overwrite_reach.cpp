#include "vandel/overwrite_reach.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vandel {

namespace {

// Whether every byte that had a place in before is at that same place in after; a byte with no
// place in after counts as moved only where holes_move; one whose place isn't known, before or
// after, can't be proved at its place.
bool same_places(const std::vector<file_place>& before, const std::vector<file_place>& after, bool holes_move) {
    std::vector<file_place> now = after;
    std::sort(now.begin(), now.end(), [](const file_place& a, const file_place& b) { return a.logical < b.logical; });
    for (const file_place& was : before) {
        if (!was.known && was.length != 0) return false;
        uint64_t at = was.logical;
        const uint64_t end = was.logical + was.length;
        // The run of now that holds at, else the first one after it.
        auto it = std::upper_bound(now.begin(), now.end(), at,
                                   [](uint64_t offset, const file_place& p) { return offset < p.logical; });
        if (it != now.begin() && std::prev(it)->logical + std::prev(it)->length > at) --it;
        for (; at < end; ++it) {
            // A gap (or the end of the runs): part of the old content has no place now.
            if (it == now.end() || it->logical >= end) {
                if (holes_move) return false;
                break;
            }
            if (it->logical > at) {
                if (holes_move) return false;
                at = it->logical;
            }
            if (!it->known || it->physical + (at - it->logical) != was.physical + (at - was.logical)) return false;
            at = std::min(end, it->logical + it->length);
        }
    }
    return true;
}

}  // namespace

const overwrite_reach_info* below_memory::find(uint64_t dev) const {
    const auto it = devices_.find(dev);
    return it == devices_.end() ? nullptr : &it->second;
}

const overwrite_reach_info& below_memory::keep(uint64_t dev, overwrite_reach_info found) {
    return devices_[dev] = std::move(found);
}

bool places_kept(const std::vector<file_place>& before, const std::vector<file_place>& after) {
    return same_places(before, after, true);
}

bool places_not_moved(const std::vector<file_place>& before, const std::vector<file_place>& after) {
    return same_places(before, after, false);
}

}  // namespace vandel
