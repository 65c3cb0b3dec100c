#include "engine/value_keeper.h"

#include "vandel/clock.h"

#include <set>

namespace olvex {

void value_keeper::hold(int64_t index, vandel::held_values values, bool line) {
    if (!values.empty()) held_.push_back({index, std::move(values), line, false});
}

bool value_keeper::full() {
    if (limit_ == 0) limit_ = vandel::handles_to_hold();
    return held_.size() >= limit_;
}

void value_keeper::synced(uint64_t volume) {
    for (entry& e : held_)
        if (e.values.volume() == volume) e.synced = true;
}

void value_keeper::settle(const events& tell, uint64_t wait_ms) {
    std::set<uint64_t> synced, failed;
    for (entry& e : held_) {
        if (e.synced) continue;
        const uint64_t volume = e.values.volume();
        if (synced.count(volume) == 0 && failed.count(volume) == 0)
            (e.values.sync() ? synced : failed).insert(volume);
        e.synced = synced.count(volume) != 0;
    }
    const int64_t start = vandel::now_ms();
    for (;;) {
        const uint64_t waited = static_cast<uint64_t>(std::max<int64_t>(vandel::now_ms() - start, 0));
        // The last look, when the time is up, looks at every one that is left.
        const bool last = waited >= wait_ms;
        // Oldest first: a file system writes its metadata home in the order it logged it, so the
        // rest are looked at only once the first is there.
        size_t kept = 0;
        bool waiting = false;
        for (size_t i = 0; i < held_.size(); ++i) {
            entry& e = held_[i];
            if (!e.synced) {
                tell.left(e.index, e.line, L"its volume could not be made to write them to the disk");
                continue;
            }
            const vandel::value_home home = waiting && !last ? vandel::value_home::not_yet : e.values.home();
            if (home == vandel::value_home::home) {
                tell.home(e.index, e.line);
                continue;
            }
            if (home == vandel::value_home::stays || last) {
                tell.left(e.index, e.line, e.values.why_not());
                continue;
            }
            waiting = true;
            if (kept != i) held_[kept] = std::move(e);
            ++kept;
        }
        held_.resize(kept);
        if (held_.empty()) break;
        if (tell.waiting) tell.waiting(held_.size(), waited);
        vandel::sleep_ms(200);
    }
}

}  // namespace olvex
