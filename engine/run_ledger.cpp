#include "engine/run_ledger.h"

#include "engine/job.h"

#include <algorithm>
#include <utility>

namespace olvex {

namespace {

uint64_t end_of(const vandel::file_run& r) { return r.offset + r.length; }

// Adds n bytes from offset to runs (merged, in order).
void add_run(std::vector<vandel::file_run>& runs, uint64_t offset, uint64_t n) {
    if (n == 0) return;
    uint64_t end = offset + n;
    // The first run that reaches offset.
    auto it = std::lower_bound(runs.begin(), runs.end(), offset,
                               [](const vandel::file_run& r, uint64_t at) { return end_of(r) < at; });
    // A later pass goes over what the first one did: nothing changes.
    if (it != runs.end() && it->offset <= offset && end <= end_of(*it)) return;
    auto last = it;
    for (; last != runs.end() && last->offset <= end; ++last) {
        offset = std::min(offset, last->offset);
        end = std::max(end, end_of(*last));
    }
    runs.insert(runs.erase(it, last), {offset, end - offset});
}

// Returns the parts of runs that lie in none of covered (both merged, in order).
std::vector<vandel::file_run> outside(const std::vector<vandel::file_run>& runs,
                                      const std::vector<vandel::file_run>& covered) {
    std::vector<vandel::file_run> out;
    auto c = covered.begin();
    for (const vandel::file_run& r : runs) {
        uint64_t at = r.offset;
        while (c != covered.end() && end_of(*c) <= at) ++c;
        for (auto k = c; at < end_of(r); ++k) {
            const uint64_t next = k == covered.end() ? end_of(r) : std::min(k->offset, end_of(r));
            if (next > at) out.push_back({at, next - at});
            if (k == covered.end() || k->offset >= end_of(r)) break;
            at = std::max(at, end_of(*k));
        }
    }
    return out;
}

}  // namespace

uint64_t run_bytes(const std::vector<vandel::file_run>& runs) {
    uint64_t bytes = 0;
    for (const vandel::file_run& r : runs) bytes += r.length;
    return bytes;
}

void run_ledger::clear() { *this = run_ledger(); }

void run_ledger::begin(std::vector<vandel::file_run> runs, uint64_t length, int32_t passes) {
    clear();
    add_round(std::move(runs), length, passes);
    rounds_added_ = 0;
}

void run_ledger::add_round(std::vector<vandel::file_run> runs, uint64_t length, int32_t passes) {
    runs_ = std::move(runs);
    run_ = 0;
    run_at_ = 0;
    pass_bytes_ = run_bytes(runs_);
    size_ += pass_bytes_;
    total_ += static_cast<uint64_t>(passes) * pass_bytes_;
    length_ = length;
    ++rounds_added_;
}

void run_ledger::first_run() {
    run_ = 0;
    run_at_ = 0;
}

void run_ledger::next_run() {
    if (last_run()) return;
    run_at_ += runs_[run_].length;
    ++run_;
}

void run_ledger::end_last_run_at(uint64_t end, uint64_t passes_left) {
    const uint64_t cut = end_of(runs_.back()) - end;
    total_ -= passes_left * cut;
    size_ -= cut;
    pass_bytes_ -= cut;
    runs_.back().length -= cut;
}

void run_ledger::wrote(uint64_t offset, uint64_t n) {
    add_run(written_, offset, n);
    add_run(covered_, offset, n);
}

void run_ledger::skipped(uint64_t offset, uint64_t n) { add_run(covered_, offset, n); }

bool run_ledger::covers_whole(uint64_t length) const {
    return covered_.size() == 1 && covered_[0].offset == 0 && end_of(covered_[0]) >= length;
}

std::vector<vandel::file_run> run_ledger::gained(uint64_t length, const std::vector<vandel::file_run>* now,
                                                 uint64_t block) const {
    std::vector<vandel::file_run> past;
    if (!now) {
        // Runs no longer told: only what lies past all that was covered is new.
        const uint64_t from = covered_.empty() ? 0 : end_of(covered_.back());
        if (round_up(length, block) > from) past.push_back({from, round_up(length, block) - from});
        now = &past;
    }
    std::vector<vandel::file_run> fresh = outside(*now, covered_);
    // Past its end the rounding of its last block may still be uncovered: that is no part of it (a
    // pass may have found no room there).
    while (!fresh.empty() && fresh.back().offset >= length) fresh.pop_back();
    return fresh;
}

void run_ledger::cut() {
    largest_ = std::max(largest_, size_);
    size_ = 0;
    written_.clear();
    covered_.clear();
}

void run_ledger::settle_size() { size_ = std::max(largest_, size_); }

}  // namespace olvex
