#pragma once
// A file stream over a real file whose medium misbehaves where a test says: writes or reads that
// fail in given byte ranges (a bad region) or are refused there as in use (a locked range), bytes
// that read back changed (a decaying medium), seeks that fail, a disk that is full past a given
// size, a file size limit, flushes refused one by one, a file system that stops taking direct
// transfers, transfers and flushes that take time, a file system that tells none of a file's
// allocated runs, a count of names that can't be read; and another program that appends to the
// file meanwhile. Everything else goes to the file as usual.
#include "vandel/file_stream.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace oblivar::test {

class failing_file_stream : public vandel::file_stream {
public:
    struct range {
        int64_t begin, end;  // [begin, end)
    };

    void fail_writes(int64_t begin, int64_t end) { bad_writes_.push_back({begin, end}); }
    // Transfers that touch [begin, end) are refused whole as in use, as in a range another
    // program has locked; with reads_only, only reads (a lock taken after the writes).
    void lock_range(int64_t begin, int64_t end, bool reads_only = false) {
        locked_reads_.push_back({begin, end});
        if (!reads_only) locked_writes_.push_back({begin, end});
    }
    void fail_reads(int64_t begin, int64_t end) { bad_reads_.push_back({begin, end}); }
    // The byte at offset reads back with its bits inverted.
    void corrupt_read(int64_t offset) { corrupt_.push_back(offset); }
    // Seeks forward from the current position fail (a skip over a bad region).
    void fail_skips() { fail_skips_ = true; }
    // Seeks to the start fail (a rewind between passes).
    void fail_rewinds() { fail_rewinds_ = true; }
    // Flushes fail: what was written may not be on the medium.
    void fail_flushes() { fail_flushes_ = true; }
    // A transfer that meets a bad region moves nothing at all, as a direct one does, rather than
    // the bytes before the region.
    void fail_whole_transfers() { fail_whole_ = true; }
    // The disk holds no byte at or past capacity: a write stops there, short, and reports a full
    // disk. With at_flush, as in a cache that allocates late, writes are taken whole and a flush
    // is refused (disk full) when anything written since the flush before lies past capacity;
    // as in the system's cache, what it refused is not tried again by the next flush.
    void fill_up_at(int64_t capacity, bool at_flush = false) {
        capacity_ = capacity;
        full_at_flush_ = at_flush;
    }
    // No file grows past bytes: a write stops there, short, and reports the file size limit.
    void limit_files_at(int64_t bytes) { file_limit_ = bytes; }
    // The first count writes are refused whole for want of room, as by a file system that gives
    // the space back a moment later.
    void refuse_first_writes(int count) { refused_writes_ = count; }
    // Flush number n (from 1) fails: for want of room (disk full), or as an I/O error.
    void refuse_flush(int64_t n, bool no_room) { refused_flushes_.push_back({n, no_room}); }
    // Once a write reaches offset, transfers go through the cache: direct() turns false, as when
    // the file system refused a direct write and the stream left direct transfers.
    void leave_direct_at(int64_t offset) { leave_direct_at_ = offset; }
    // The file system tells none of the file's allocated runs: a pass goes over all its length.
    void hide_runs() { hide_runs_ = true; }
    // How many names the file has can't be read: links() gives 0.
    void fail_links() { fail_links_ = true; }
    // Called with the count before every read and write (a test's clock can take the time).
    std::function<void(int64_t count)> on_transfer;
    // Called before every flush.
    std::function<void()> on_flush;
    // Called before each time the file's length is read again.
    std::function<void()> on_size_read;
    // Called after each change of the file's length, with the new one.
    std::function<void(int64_t size)> on_resize;

    // Adds bytes at the file's end, as another program that appends to it does, through this
    // stream's own handle (the only one the system lets a writer share); the position stays.
    void append(const std::string& bytes) {
        const int64_t at = position();
        file_stream::reread_size();
        file_stream::seek(0, from_end);
        file_stream::write(bytes.data(), static_cast<int64_t>(bytes.size()));
        file_stream::seek(at, from_start);
    }
    // The file's bytes just before each time it was cut to zero length.
    const std::vector<std::string>& cut_contents() const { return cut_contents_; }

    int64_t write_calls() const { return write_calls_; }
    int64_t read_calls() const { return read_calls_; }
    int64_t flush_calls() const { return flush_calls_; }
    // Bytes taken by writes in all, and since the last flush.
    int64_t bytes_written() const { return bytes_written_; }
    int64_t unflushed_bytes() const { return unflushed_; }

    bool disk_full() const override { return full_ || file_stream::disk_full(); }
    bool file_limit() const override { return limited_ || file_stream::file_limit(); }
    bool direct() const override { return !left_direct_ && file_stream::direct(); }
    bool in_use() const override { return locked_ || file_stream::in_use(); }
    uint32_t links() const override { return fail_links_ ? 0 : file_stream::links(); }
    bool allocated_runs(int64_t from, int64_t to, std::vector<vandel::file_run>& out) const override {
        return !hide_runs_ && file_stream::allocated_runs(from, to, out);
    }

    int64_t read(void* buffer, int64_t count) override {
        ++read_calls_;
        if (on_transfer) on_transfer(count);
        const int64_t start = position();
        locked_ = touches(locked_reads_, start, count);
        if (locked_) return 0;
        int64_t got = file_stream::read(buffer, usable(bad_reads_, start, count));
        for (int64_t offset : corrupt_) {
            if (offset >= start && offset < start + got) static_cast<uint8_t*>(buffer)[offset - start] ^= 0xFF;
        }
        return got;
    }

    int64_t write(const void* buffer, int64_t count) override {
        ++write_calls_;
        if (on_transfer) on_transfer(count);
        const int64_t start = position();
        locked_ = touches(locked_writes_, start, count);
        if (locked_) return 0;
        int64_t n = usable(bad_writes_, start, count);
        full_ = limited_ = false;
        if (refused_writes_ > 0) {
            --refused_writes_;
            n = 0;
            full_ = true;
        }
        if (capacity_ >= 0 && !full_at_flush_ && start + n > capacity_) {
            n = std::max<int64_t>(0, capacity_ - start);
            full_ = true;
        }
        if (file_limit_ >= 0 && start + n > file_limit_) {
            n = std::max<int64_t>(0, file_limit_ - start);
            limited_ = !full_;
        }
        if (leave_direct_at_ >= 0 && start + count > leave_direct_at_) left_direct_ = true;
        const int64_t written = file_stream::write(buffer, n);
        if (written > 0) {
            bytes_written_ += written;
            unflushed_ += written;
            unflushed_end_ = std::max(unflushed_end_, start + written);
        }
        return written;
    }

    bool seek(int64_t offset, int32_t origin) override {
        if (fail_skips_ && origin == from_current && offset > 0) return false;
        if (fail_rewinds_ && origin == from_start && offset == 0) return false;
        return file_stream::seek(offset, origin);
    }

    int64_t reread_size() override {
        if (on_size_read) on_size_read();
        return file_stream::reread_size();
    }

    bool set_size(int64_t size) override {
        if (size == 0) cut_contents_.push_back(contents());
        const bool ok = file_stream::set_size(size);
        if (ok && on_resize) on_resize(size);
        return ok;
    }

    bool flush() override {
        ++flush_calls_;
        if (on_flush) on_flush();
        full_ = full_at_flush_ && unflushed_end_ > capacity_;
        limited_ = locked_ = false;
        unflushed_ = unflushed_end_ = 0;
        bool refused = false;
        for (const auto& [n, no_room] : refused_flushes_) {
            if (n != flush_calls_) continue;
            refused = true;
            full_ = full_ || no_room;
        }
        return !full_ && !refused && !fail_flushes_ && file_stream::flush();
    }

private:
    std::string contents() {
        const int64_t at = position();
        std::string bytes(static_cast<size_t>(file_stream::reread_size()), '\0');
        file_stream::seek(0, from_start);
        bytes.resize(static_cast<size_t>(file_stream::read(bytes.data(), static_cast<int64_t>(bytes.size()))));
        file_stream::seek(at, from_start);
        return bytes;
    }
    static bool touches(const std::vector<range>& ranges, int64_t start, int64_t count) {
        return std::any_of(ranges.begin(), ranges.end(),
                           [&](const range& r) { return r.begin < start + count && start < r.end; });
    }
    // The part of [start, start + count) before the first bad byte (none of it when whole
    // transfers fail).
    int64_t usable(const std::vector<range>& bad, int64_t start, int64_t count) const {
        int64_t n = count;
        for (const range& r : bad) {
            if (r.end <= start || r.begin >= start + n) continue;
            n = fail_whole_ ? 0 : std::max<int64_t>(0, r.begin - start);
        }
        return n;
    }

    std::vector<range> bad_writes_, bad_reads_, locked_writes_, locked_reads_;
    bool locked_ = false;
    std::vector<int64_t> corrupt_;
    bool fail_skips_ = false;
    bool fail_rewinds_ = false;
    bool fail_flushes_ = false;
    bool fail_links_ = false;
    bool fail_whole_ = false;
    int64_t capacity_ = -1;
    bool full_at_flush_ = false;
    bool full_ = false;
    int64_t file_limit_ = -1;
    bool limited_ = false;
    int refused_writes_ = 0;
    std::vector<std::pair<int64_t, bool>> refused_flushes_;
    int64_t leave_direct_at_ = -1;
    bool left_direct_ = false;
    bool hide_runs_ = false;
    int64_t bytes_written_ = 0;
    int64_t unflushed_ = 0;
    int64_t unflushed_end_ = 0;
    int64_t write_calls_ = 0;
    int64_t read_calls_ = 0;
    int64_t flush_calls_ = 0;
    std::vector<std::string> cut_contents_;
};

}  // namespace oblivar::test
