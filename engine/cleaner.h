#pragma once
// The free-space cleaner: overwrites the free space of a volume by filling a work folder on it
// with work files, each written with every pass of the scheme, until the volume is full; then
// the files and the folder go again. The work folder is held open from its making on and every
// work file is made inside it through that handle: a name swapped for a link can't send the fill
// to another volume.
//
// Before its first work file the cleaning makes its record in the work folder: an empty file
// whose name holds a random token and a check of it bound to the folder's name (made at once, or
// not at all), held locked for as long as the cleaning runs; the work files are named from the
// token. A cleaning stopped before its end (killed, or cut off by a power failure) leaves the
// folder: a later cleaning given the same folder takes it for the program's own only on that
// proof, removes only what the program made there and no other program holds open, and
// overwrites its space with the rest of the free space.
#include "engine/file_writer.h"
#include "engine/writer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace olvex {

class cleaner : public poller {
public:
    static constexpr size_t max_work_files = 2000;
    static constexpr uint64_t max_work_file_size = 0xC0000000000;  // 12 TiB

    // stream: what the work files are written through (a file_stream when none is given).
    explicit cleaner(std::unique_ptr<vandel::file_stream> stream = nullptr);
    ~cleaner() override;
    cleaner(const cleaner&) = delete;
    cleaner& operator=(const cleaner&) = delete;

    int32_t kind() const override { return 4; }
    double tolerance() const override { return tolerance_; }
    void set_tolerance(const double& percent) override;
    bool buffered() const override { return writer_.buffered(); }
    // Removes the work files and folder and zeroes everything.
    void reset() override;
    // Removes the work files and folder of a finished job: their removal's code (also the result
    // when that was 0); 2 when the job has not finished.
    error_code close() override;
    // Writes the next chunk of the current work file; when it is done, starts the next one. False
    // when the cleaning has ended: complete (result 0) when a file that grew until the volume was
    // full is done, or no file fits any more and no free space is left; failed otherwise.
    bool step(bool flush) override;
    std::wstring path() const override { return work_folder_; }
    uint32_t scheme() const override { return scheme_; }
    // The free bytes when the cleaning started.
    uint64_t size() const override { return initial_free_; }
    uint64_t bytes_done() const override { return progress_done_; }
    uint64_t bytes_total() const override { return progress_total_; }
    uint64_t bad_write_bytes() const override { return bad_write_sum_; }
    uint64_t bad_verify_bytes() const override { return bad_verify_sum_; }
    int32_t state() const override { return state_; }
    int32_t result() const override { return result_; }
    std::wstring result_note() const override;
    // Each work file's first pass looks below the volume.
    void watch_below(std::vector<vandel::holding_file> files) override { writer_.watch_below(std::move(files)); }
    const vandel::holding_file* moved_below() const override { return writer_.moved_below(); }

    // A work folder an earlier cleaning left on the volume: its path; its work files that may go
    // and their bytes; the names of what else it holds, which the program can't tell as its own
    // and which stays, with the folder; how many of its work files another program holds open
    // (they stay, with the record and the folder); and the code of the removal (where that
    // failed, altered tells whether any of it went).
    struct leftover {
        std::wstring path;
        uint64_t files = 0;
        uint64_t bytes = 0;
        std::vector<std::wstring> others;
        uint64_t held = 0;
        error_code result = 0;
        bool altered = false;
    };

    // Finds the work folders earlier cleanings left in folder path, as open would, changing
    // nothing: what open would remove of them and what would stay. Empty when there are none or
    // the folder can't be read.
    static std::vector<leftover> find_leftovers(const std::wstring& path);

    // Removes what earlier cleanings left in folder `path` (see leftovers), then creates the work
    // folder "olvex_" + 8 random letters there, its record and the first work file. Returns 0; 2
    // when not closed; 8 when path is no folder; 32 when the work folder or its record can't be
    // created, or when what stands under its name is not the folder just made on that volume
    // (result_note tells, and nothing is written); the work file's code when not even a growing
    // file can be created; 0x8000 for an unexpected fault. The code is also the result().
    error_code open(const std::wstring& path, uint32_t scheme_word);

    // Creates the next work file in the work folder: 2 % of the free space at the start while that leaves
    // 64 KiB, else 20 % of what is free now, else 2 GiB - 4 KiB, else a file that grows until the
    // volume is full; none larger than a file may be there, once a work file has met that limit.
    // Returns 0; 0x8000 at the file limit; else the code of the failed creation.
    // growing: a file that grows to the end of the free space, whatever is left.
    error_code next_work_file(uint32_t scheme_word, bool growing = false);

    // The work folders the last open found, and what it removed of them, before it made its own:
    // in the folder it was given, a folder (no link, on the same volume) named as a work folder
    // is named, that belongs to this user and holds a record of that folder's name that no
    // cleaning holds any more. Of what it holds, only a file named from the record's token (as
    // work files are), with no other name, that belongs to this user and that no other program
    // holds open, is taken for a work file; the record goes after the last of them, the folder
    // once it is empty. Nothing else is ever removed.
    const std::vector<leftover>& leftovers() const { return leftovers_; }

    // Deletes the work files, then the record and the work folder (renamed three times first).
    // Returns 0; 1 when a file could not be deleted because it is in use, 32 for another reason
    // (the record and the folder then stay); the folder's removal code.
    error_code remove_work_files();

    // The free bytes the volume still counted when the work files had filled it: space no work
    // file could reach, which may hold old data. 0 until a cleaning has completed.
    uint64_t left_over() const { return left_over_; }
    // The free bytes the work folder's and files' own records took from the volume (beyond their
    // data): written when the file system wrote those records in place, which it may not have
    // done before they went again. 0 until a cleaning has completed.
    uint64_t records() const { return records_; }

    // Returns the free bytes of the volume that holds path that this process may write; 0 when
    // they can't be read.
    virtual uint64_t free_space(const std::wstring& path);
    // Returns every free byte of the volume that holds path, also what the file system keeps
    // back; 0 when they can't be read.
    virtual uint64_t all_free_space(const std::wstring& path);

private:
    // Deletes the record, then renames and deletes the work folder through its parent, while it
    // is the one made.
    error_code remove_work_folder();
    // Closes and forgets the work folder, its record and its work files, removing nothing.
    void let_go();
    // Removes what earlier cleanings left in parent_ (at folder), into leftovers_.
    void remove_leftovers(const std::wstring& folder);

    file_writer writer_;
    std::vector<std::wstring> work_files_;  // names inside work_
    std::wstring token_;                    // the record's, from which the work files are named
    size_t next_name_ = 0;                  // the index of the token's next work-file name
    std::wstring record_name_;              // inside work_
    vandel::file_stream record_;            // held locked while the cleaning lives
    std::vector<leftover> leftovers_;
    std::wstring work_folder_;
    vandel::folder_handle parent_;  // the folder given to open
    vandel::folder_handle work_;
    std::wstring work_name_;
    vandel::file_id work_id_;
    bool replaced_ = false;  // the work folder's name no longer led to the folder made
    uint64_t initial_free_ = 0;
    uint64_t progress_done_ = 0;
    uint64_t progress_total_ = 0;
    uint64_t bad_verify_sum_ = 0;
    uint64_t bad_write_sum_ = 0;
    uint64_t completed_bytes_ = 0;
    uint64_t left_over_ = 0;
    uint64_t records_ = 0;
    uint64_t free_before_ = 0;  // every free byte before the work folder was made
    uint64_t unit_ = 1;         // the volume's block size
    uint64_t allocated_ = 0;    // the room the finished work files' data takes
    uint64_t largest_file_ = 0; // the largest size a file may have there, once met; 0 unknown
    uint32_t scheme_ = 1;
    int32_t state_ = writer_closed;
    double tolerance_ = 1.0;
    int32_t result_ = 0;
    bool filling_ = false;  // the current work file grows until the volume is full
};

}  // namespace olvex
