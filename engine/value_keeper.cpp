#include "engine/value_keeper.h"

#include "vandel/clock.h"

#include <set>

namespace olvex {

void value_keeper::hold(int64_t index, vandel::held_values values) {
    if (!values.empty()) held_.push_back({index, std::move(values), false});
}

bool value_keeper::full() {
    if (limit_ == 0) limit_ = vandel::handles_to_hold();
    return held_.size() >= limit_;
}

void value_keeper::synced(uint64_t volume) {
    for (entry& e : held_)
        if (e.values.volume() == volume) e.synced = true;
}

std::vector<value_keeper::left> value_keeper::settle(const std::function<void()>& tick, uint64_t wait_ms) {
    std::vector<left> out;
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
        // The last look, when the time is up, looks at every one that is left.
        const bool last = vandel::now_ms() - start >= static_cast<int64_t>(wait_ms);
        // Oldest first: a file system writes its metadata home in the order it logged it, so the
        // rest are looked at only once the first is there.
        size_t kept = 0;
        bool waiting = false;
        for (size_t i = 0; i < held_.size(); ++i) {
            entry& e = held_[i];
            if (!e.synced) {
                out.push_back({e.index, L"its volume could not be made to write them to the disk"});
                continue;
            }
            const vandel::value_home home = waiting && !last ? vandel::value_home::not_yet : e.values.home();
            if (home == vandel::value_home::home) continue;
            if (home == vandel::value_home::cant_tell || last) {
                out.push_back({e.index, e.values.why_not()});
                continue;
            }
            waiting = true;
            if (kept != i) held_[kept] = std::move(e);
            ++kept;
        }
        held_.resize(kept);
        if (held_.empty()) break;
        if (tick) tick();
        vandel::sleep_ms(200);
    }
    return out;
}

}  // namespace olvex
