#pragma once
// The stepwise work interface the engine drives (poller), and base_writer: all passes of a scheme
// over one target written through one stream, with verification read-back, skipping of bad
// regions and an error tolerance.
#include "engine/bufgen.h"
#include "engine/job.h"
#include "engine/run_ledger.h"
#include "vandel/file_stream.h"
#include "vandel/overwrite_reach.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace olvex {

// The note for a target the system refused because another program or the system uses it.
std::wstring in_use_note();

// Reads into out what each pass over the first length bytes of the file open as file writes: its
// allocated runs there (a hole holds nothing of it), the one that reaches its end going on to the
// end of the last block of block bytes, as a pass rounds it. Returns whether the runs were told;
// false, out then the whole length so rounded, where they can't be read.
bool pass_runs(const vandel::file_stream& file, uint64_t length, uint64_t block, std::vector<vandel::file_run>& out);

// What the engine steps: a writer or the free-space cleaner.
class poller {
public:
    virtual ~poller();
    // 1 file writer, 2 drive writer, 4 cleaner.
    virtual int32_t kind() const = 0;
    virtual double tolerance() const = 0;
    // Stores percent clamped to 0..100.
    virtual void set_tolerance(const double& percent) = 0;
    // False for a writer of a raw device or volume.
    virtual bool buffered() const = 0;
    // Closes everything, zeroes every counter, state 0.
    virtual void reset() = 0;
    // Finishes a job that has ended (state 2); returns 2 when the state is not 2.
    virtual error_code close() = 0;
    // Does one chunk of work; returns true while the job goes on.
    virtual bool step(bool flush) = 0;
    virtual std::wstring path() const = 0;
    virtual uint32_t scheme() const = 0;
    // Bytes of one pass (of a file, what it holds on the medium: not its holes).
    virtual uint64_t size() const = 0;
    // Bytes processed so far over all passes.
    virtual uint64_t bytes_done() const = 0;
    virtual uint64_t bytes_total() const = 0;
    virtual uint64_t bad_write_bytes() const = 0;
    virtual uint64_t bad_verify_bytes() const = 0;
    // 0 closed, 1 active, 2 finished.
    virtual int32_t state() const = 0;
    // The job's error_code.
    virtual int32_t result() const = 0;
    // Returns what the result code alone doesn't tell (why the job failed); empty for nothing.
    virtual std::wstring result_note() const;
    // Returns what a job that succeeded may still have left on the medium (a warning for its
    // line); empty for nothing.
    virtual std::wstring left_note() const;
    // True when writes failed for want of space (a full disk under a sparse file).
    virtual bool met_full_disk() const;
    // True when it holds overwritten attribute values that are not yet known on the medium.
    virtual bool values_held() const;
    // True when the overwrite was found on other blocks than the content it was to replace.
    virtual bool went_elsewhere() const;
    // Has the first written pass of each target look again, once it is on the medium, at the
    // files that hold the target's volume below its device (files), until one is found moved.
    virtual void watch_below(std::vector<vandel::holding_file> files);
    // The file of those that was found moved or could not be looked at again: the overwrite went
    // elsewhere there. Null for none.
    virtual const vandel::holding_file* moved_below() const;
};

// writer_mode values.
enum : int32_t {
    writer_overwrite = 0,  // overwrite an existing file in place
    writer_create = 1,     // create a file of a given size
    writer_fill = 2,       // create a file and fill it until the disk is full
    writer_raw = 3,        // a raw device or volume
};

// writer state values.
enum : int32_t { writer_closed = 0, writer_active = 1, writer_finished = 2 };

class base_writer : public poller {
public:
    // A writer whose target is opened through stream (a file_stream when none is given; tests
    // hand in streams that fail).
    explicit base_writer(int32_t mode, std::unique_ptr<vandel::file_stream> stream = nullptr);
    ~base_writer() override;

    // Opens the target and selects the scheme's first pass. size is used by writer_create only.
    // Returns 0; 1 when the system refuses it as in use (result_note says so); 2 when not closed;
    // 4 for a scheme without passes or a path without a name; 8 for a missing folder (or, when
    // overwriting, a missing file); 32 when it can't be opened for another reason; 0x80 when a
    // created file can't be given its size (the file is removed again); 0x8000 for an unexpected
    // fault.
    error_code open(const std::wstring& path, uint32_t scheme_word, uint64_t size);

    double tolerance() const override { return tolerance_; }
    void set_tolerance(const double& percent) override;
    bool buffered() const override { return buffered_; }
    void reset() override;
    // Closes the stream of a finished job: 0; 2 (nothing changed) when not finished. An overwrite
    // that failed after a write was refused for want of room first gives that room back: every
    // stretch its passes wrote is deallocated (those bytes are the passes', no longer the file's
    // own), so the volume is no fuller than before; the file keeps its length and what was not
    // written.
    error_code close() override;
    // Writes or verifies one request: consecutive blocks of the pass gathered up to the pattern's
    // request, fewer where one request would keep a slow medium busy for long, and one block at a
    // time over the range of a request that failed; a fill's requests halve as the disk fills,
    // down to one block. A transfer the system refuses as in use ends the job with 1, whatever
    // the tolerance. A writer that is not active is left as it is (false).
    bool step(bool flush) override;
    std::wstring path() const override { return target_->path(); }
    uint32_t scheme() const override { return pattern_.scheme(); }
    uint64_t size() const override { return ledger_.size(); }
    uint64_t bytes_done() const override { return done_; }
    uint64_t bytes_total() const override { return ledger_.total(); }
    uint64_t bad_write_bytes() const override { return bad_write_; }
    uint64_t bad_verify_bytes() const override { return bad_verify_; }
    int32_t state() const override { return state_; }
    int32_t result() const override { return result_; }
    std::wstring result_note() const override;
    bool met_full_disk() const override { return full_disk_; }
    // The watch lasts through reset and later opens (a cleaner's work files share it) until it is
    // set again.
    void watch_below(std::vector<vandel::holding_file> files) override;
    const vandel::holding_file* moved_below() const override;

    int32_t mode() const { return mode_; }
    // A created file takes its space with its writes, not at open (where the system allows it);
    // when the volume fills before the file does, the file ends with its first pass's bytes that
    // reached the medium, and met_full_disk() tells.
    void set_grow_by_writes(bool on) { grow_by_writes_ = on; }
    // True when the file ended, short of its size or of a full volume, at the largest size a
    // file may have there (FAT32: 4 GiB - 1, or the process's limit).
    bool met_file_limit() const { return file_limit_; }
    // True when a fill, or a growing created file, ended before the volume was full: at the file's
    // size limit, or where a refused flush took back bytes its pattern could not give again. The
    // file is whole up to its size; another file may take the room that is left.
    bool room_left() const { return room_left_; }

protected:
    // open's work, with the stream opened by opener (given the stream's open flags) and, when it
    // can't be, the code that failure gives.
    error_code open_with(uint32_t scheme_word, uint64_t size, const std::function<bool(uint32_t)>& opener,
                         const std::function<error_code()>& failure);
    // What cut a write step short, and whether it was the write or its flush.
    enum class shortfall : uint8_t {
        none, write_error, write_no_room, write_file_limit, write_in_use, flush_error, flush_no_room
    };
    // Returns the bytes written from the pattern, at most n and the rest of its request; with flush,
    // a chunk whose flush fails counts as 0 bytes (and the stream is moved back over it). why
    // tells what cut it short.
    uint64_t write_chunk(uint64_t n, bool flush, shortfall& why);
    // Returns the bytes read back, at most n and the rest of the pattern's request; mismatches gets
    // the count of bytes that differ from the pattern.
    uint64_t verify_chunk(uint64_t n, uint64_t& mismatches);
    // Returns the size of the next skip over a bad region, never more than left.
    uint64_t next_skip(uint64_t left);

    vandel::file_stream& target() { return *target_; }
    const vandel::file_stream& target() const { return *target_; }
    void set_state(int32_t state, int32_t result) {
        state_ = state;
        result_ = result;
    }
    void set_writer_mode(int32_t mode) { mode_ = mode; }
    // Called when a writing pass has reached the medium, before the next pass begins.
    virtual void pass_written() {}
    // Cuts the file of a finished overwrite to zero length. Its length and runs are read again
    // just before the cut and again after it: what another program added meanwhile is first
    // written over by every pass (the steps run here), as long as the rounds allow. Returns false
    // when the job failed on the way (result() tells: busy where the file kept growing); true
    // otherwise, also where the cut itself was refused (the file keeps its overwritten bytes).
    bool cut();

private:
    // At a written pass's end: looks at the holding files when the target's first look is due.
    void look_below();
    uint32_t open_flags(uint32_t scheme_word) const;
    // A step of a pass of known length; a step of the fill.
    bool pass_step(bool flush);
    bool fill_step(bool flush);
    // The first pass has found its length, bytes, where the volume filled: it ends there, and the
    // passes after it cover exactly that. flushed as for finish_chunk.
    void end_first_pass_at(uint64_t bytes, bool flushed);
    // A growing created file ends at end, of which the bytes up to flushed_to are known to be on
    // the medium: the rest is flushed too, or, where that flush is refused for want of room, the
    // file ends at flushed_to. The file is cut to its end, and its first pass ends there.
    void end_growing_file(uint64_t end, uint64_t flushed_to);
    // Ends the step's chunk: tolerance test, the next run, pass change; rest is what is left of
    // the run from where the chunk began (a bad one is skipped within it); flushed tells that the
    // chunk's own flush succeeded.
    void finish_chunk(bool good, bool complete, uint64_t rest, bool verify, bool flushed);
    // Reads the file's length and runs again. Returns false when every run lies in what the
    // passes covered; true when some don't (another program wrote past the end, or into a hole),
    // and a new round of every pass then covers them, or the job has ended (busy once the rounds
    // are used up; failed when the length can't be read).
    bool cover_growth();
    // Selects the first pass of another round, over runs the file gained (in order) while it was
    // length bytes long.
    void begin_round(std::vector<vandel::file_run> runs, uint64_t length);
    // Moves the stream to the start of the round's first run, or of the next one; false when the
    // seek failed.
    bool to_first_run();
    bool to_next_run();
    // Moves the stream to offset unless it is there; false when the seek failed.
    bool seek_to(uint64_t offset);
    // Deallocates what the passes wrote (see close).
    void give_back();
    // The pass's write from position, reaching past the file's end (the last run rounds its length
    // up), was cut short for want of room after written bytes: blocks past the file's last one
    // are no part of it. Writes the rest of the file's own bytes (up to its last sector's end) and
    // flushes them. Returns true, with end the last run's end (in this pass and every later one)
    // from then on; false, the stream back where written left it, when the file's own bytes were
    // refused too.
    bool end_pass_at_file_end(uint64_t position, uint64_t written, uint64_t chunk, uint64_t& end);
    // True when a flush puts writes on the medium: false for a write-through file, whose writes
    // are there already.
    bool flush_works() const;
    // True when writes land in the system's cache, so that only a flush shows the medium's speed.
    bool cached() const;
    // Whether a write of chunk bytes ends with a flush: asked by the engine, at the pass end, over
    // a failed flushed request's range, or where the bytes since the last flush reach the span.
    bool flush_after(uint64_t chunk, bool asked, bool ends_pass, bool careful) const;
    // Paces requests and flushes by a write step: chunk bytes asked, got written in took_ms,
    // flushed when its flush put them (and all before) on the medium; careful steps (a failed
    // request's range, a fill near its end) size no requests.
    void after_write(uint64_t chunk, uint64_t got, int64_t took_ms, bool flushed, bool careful);
    // Sizes the next requests by the time this one of bytes took; a step that looked fast only
    // because the cache took it may not grow them.
    void pace(uint64_t bytes, int64_t took_ms, bool may_grow = true);

    std::unique_ptr<vandel::file_stream> target_;
    run_ledger ledger_;  // what the passes go over, and what they covered
    uint64_t done_ = 0;
    uint64_t bad_total_ = 0;
    uint64_t bad_verify_ = 0;
    uint64_t bad_write_ = 0;
    uint64_t skip_count_ = 0;
    uint64_t skip_size_ = 0;
    uint64_t block_size_ = 4096;
    uint64_t request_limit_ = bufgen::request_bytes;
    uint64_t careful_end_ = 0;    // up to here the pass goes one block at a time (a request failed)
    bool careful_flush_ = false;  // and each block is flushed, as that request was
    uint64_t unflushed_ = 0;      // bytes written since the last flush
    int64_t unflushed_ms_ = 0;    // and the time their steps took
    uint64_t flush_span_ = 0;     // bytes written between two flushes; 0 before the first measure
    uint64_t fill_limit_ = bufgen::request_bytes;  // the fill's request, halved as the end nears
    uint64_t fill_flushed_ = 0;   // the fill's bytes known to be on the medium
    uint64_t held_ = 0;           // fill bytes written but not yet taken from the pattern
    int32_t fill_good_ = 0;       // whole flushed requests in a row since the fill's request shrank
    double tolerance_ = 1.0;
    bool buffered_;
    bufgen pattern_;
    block_buffer read_buffer_;
    int32_t state_ = writer_closed;
    int32_t mode_;
    int32_t result_ = 0;
    bool full_disk_ = false;
    bool room_kept_ = false;  // what a failed overwrite wrote could not all be given back
    bool file_limit_ = false;
    bool room_left_ = false;
    bool grow_by_writes_ = false;
    // A file that existed before it was opened to be overwritten: another program may write to
    // it meanwhile, so its length and runs are read again before it counts as written.
    bool watch_growth_ = false;
    std::vector<vandel::holding_file> below_;  // the files that hold the target below its device
    size_t moved_below_ = SIZE_MAX;             // the one found moved, an index into below_
    bool below_due_ = false;                    // the target's first written pass is yet to look
};

}  // namespace olvex
