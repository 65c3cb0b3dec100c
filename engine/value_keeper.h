#pragma once
// The job's keeper of overwritten attribute values. Each file or folder whose values were
// overwritten is held open until its volume has them on the medium, so that removing it frees no
// block or inode that still holds the old ones there; and that is done for many at once: one sync
// of each volume a batch, and where the sync writes only a log (xfs), a wait, bounded, until the
// values are read back from their home blocks.
#include "vandel/file_extras.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace olvex {

class value_keeper {
public:
    // Holds the values of item index, if there are any; line: its line waits for them.
    void hold(int64_t index, vandel::held_values values, bool line = false);
    bool empty() const { return held_.empty(); }
    // Whether it holds as many as may be held open at once: time to settle.
    bool full();
    // The caller just pushed the metadata of volume to the medium: what was held there is synced.
    void synced(uint64_t volume);

    // What settle tells as it goes, each item once.
    struct events {
        // Its values are home; line: its line waits for them.
        std::function<void(int64_t index, bool line)> home;
        // Its old values may remain on the medium, and why.
        std::function<void(int64_t index, bool line, const std::wstring& why)> left;
        // Between looks while it waits: how many items are waited for, and for how long so far. It
        // may throw: what is still held stays held.
        std::function<void(size_t waiting, uint64_t waited_ms)> waiting;
    };
    // Puts everything held on the medium and lets it go: a sync of each volume not synced since
    // its values were held, then, where that is not known to write them home, a wait of at most
    // wait_ms until they are read there. Tells of each item as it is decided.
    void settle(const events& tell, uint64_t wait_ms);

private:
    struct entry {
        int64_t index;
        vandel::held_values values;
        bool line;
        bool synced;
    };
    std::vector<entry> held_;
    size_t limit_ = 0;
};

}  // namespace olvex
