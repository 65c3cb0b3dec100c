#pragma once
// The runs a writer's passes go over, and what they have covered. A target is written in rounds:
// the first over what it held when it was opened; where another program may write to it
// meanwhile, one more over each stretch it gained since that no pass covered. The ledger keeps
// the round's runs (in the target, in order) and the one the pass is in, the bytes of one pass
// and of all passes, and what the passes wrote and skipped.
#include "vandel/file_stream.h"

#include <cstdint>
#include <vector>

namespace olvex {

// Returns the bytes of runs.
uint64_t run_bytes(const std::vector<vandel::file_run>& runs);

class run_ledger {
public:
    // Forgets everything: no round, no bytes, nothing covered.
    void clear();
    // Begins the first round: passes passes over runs (in order), read when the target was length
    // bytes long. One pass is the runs' bytes, and so is size.
    void begin(std::vector<vandel::file_run> runs, uint64_t length, int32_t passes);
    // Begins another round, over runs the target gained (see gained), read when it was length bytes
    // long: their bytes add to size and, for every pass, to total.
    void add_round(std::vector<vandel::file_run> runs, uint64_t length, int32_t passes);
    // Returns the rounds added since begin.
    int32_t rounds_added() const { return rounds_added_; }
    // Returns the target's length when its runs were read last.
    uint64_t length() const { return length_; }

    // The bytes of one pass of the round; of one pass of every round since begin or the last cut;
    // of every pass of every round.
    uint64_t pass_bytes() const { return pass_bytes_; }
    uint64_t size() const { return size_; }
    uint64_t total() const { return total_; }
    // A fill, whose first pass finds its length as it goes, has reached bytes: they are its size.
    void filled(uint64_t bytes) { size_ = bytes; }

    // False once the pass is past the round's last run (at once in a round of none).
    bool in_run() const { return run_ < runs_.size(); }
    // The run the pass is in (while in_run).
    const vandel::file_run& run() const { return runs_[run_]; }
    bool last_run() const { return run_ + 1 >= runs_.size(); }
    // Returns where position, in the run the pass is in, stands in the pass.
    uint64_t pass_at(uint64_t position) const { return run_at_ + (position - runs_[run_].offset); }
    // Puts the pass at the round's first run; moves it on to the next one (not past the last).
    void first_run();
    void next_run();
    // The round's last run, which reached past the target's end, ends at end instead (within it):
    // in this pass and in the passes_left after it. One pass, size and total lose what it lost.
    void end_last_run_at(uint64_t end, uint64_t passes_left);

    // A pass wrote n bytes at offset; skipped n bytes at offset as bad.
    void wrote(uint64_t offset, uint64_t n);
    void skipped(uint64_t offset, uint64_t n);
    // What the passes wrote since begin or the last cut (merged, in order).
    const std::vector<vandel::file_run>& written() const { return written_; }
    // True when what the passes wrote and skipped covers the target whole, from its start to
    // length: nothing it holds can be new.
    bool covers_whole(uint64_t length) const;
    // Returns what a target length bytes long now holds where no pass wrote or skipped: the parts
    // of its runs now (in order; a pass's rounding included) that lie outside all that was
    // covered, or, where now is null (its runs can't be told), all that lies past it up to the
    // end of the last block of block bytes. What lies past length (the rounding of its last
    // block) is no part of it. Empty when there is nothing such.
    std::vector<vandel::file_run> gained(uint64_t length, const std::vector<vandel::file_run>* now,
                                         uint64_t block) const;
    // The target was cut to nothing, and what is written to it from now on lands at its start
    // again: what the passes covered is forgotten and size starts from 0 (as tolerances go by it).
    void cut();
    // Once no round follows: size is the most one pass covered, before a cut or after it.
    void settle_size();

private:
    std::vector<vandel::file_run> runs_;
    size_t run_ = 0;
    uint64_t run_at_ = 0;  // where the run the pass is in begins in the pass
    uint64_t pass_bytes_ = 0;
    uint64_t size_ = 0;
    uint64_t largest_ = 0;  // the largest size before a cut
    uint64_t total_ = 0;
    uint64_t length_ = 0;
    int32_t rounds_added_ = 0;
    std::vector<vandel::file_run> written_;
    std::vector<vandel::file_run> covered_;  // written and skipped
};

}  // namespace olvex
