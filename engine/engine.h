#pragma once
// The wipe engine: runs one erasure job at a time on its own worker. A front end sets a job up,
// then only polls: state, status snapshots and new log lines; it gives the go-ahead after the
// analysis, changes speed or scheme, pauses, resumes or aborts. The engine never calls back.
//
// The worker writes the job header, analyses the paths into a tree of items, waits for the
// go-ahead, wipes every item through one stepping loop (pacing, throttling, pause and abort),
// removes what it wiped, and closes the log with the totals report.
#include "engine/ced.h"
#include "engine/file_names.h"
#include "engine/folder_chain.h"
#include "engine/item_tree.h"
#include "engine/job.h"
#include "engine/thread.h"
#include "engine/value_keeper.h"
#include "engine/writer.h"
#include "vandel/overwrite_reach.h"
#include "vandel/stopwatch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace olvex {

class cleaner;
class file_writer;

// Returns why a typed path that names two entries is refused (start_job), and how to name one of
// them; written is the one as it is written, in "\\?\" form.
std::wstring two_entries_text(const std::wstring& written);

// Whether a file's overwrite reaches its old content, as found before its first write, on the
// volume of that number (for a volume, device or free-space item: whether its device's does, the
// number being the item's). Where it does not, the file's line ends WARN (the item's "Finished"),
// the reason is told once per volume and kind, and the job ends partly done.
struct left_behind {
    vandel::overwrite_reach_info reach;
    uint64_t volume = 0;
};

class engine : public thread {
public:
    // Thrown at a cancellation point once an abort was requested; caught by the worker.
    class thread_interrupt : public std::runtime_error {
    public:
        thread_interrupt() : std::runtime_error("thread_interrupt") {}
    };

    engine();
    // A worker still running is stopped and joined, and writes no final report.
    ~engine() override;

    // Owner: stops and joins the worker, then clears the job (state 0). Returns whether an abort
    // had been requested.
    bool reset() override;
    // Owner: returns 2 unless the worker runs; else asks it to stop (state 5) and returns 0.
    error_code abort() override;

    // Owner: sets a job up and starts its worker. paths is one text of paths split at separator
    // (both front ends pass one NUL character); a files job takes each as the entry the system
    // reads it as, names kept exactly from there on ("\\?\" on Windows), and drops a path given
    // twice or inside another given folder. Returns 0 started; 2 when a job is set up already
    // (reset first); 4 for job type 0, an empty separator, a scheme number above 9, no path
    // (except a recycle-bin job, which then takes every recycle bin), or a files job on the
    // system volume's root folder; 8 when a recycle-bin job finds none; 0x8000 when the worker
    // can't be started (the engine stays idle).
    error_code start_job(const std::wstring& paths, const olvex::job_options& options,
                         const std::wstring& separator);
    // Owner: the user's go-ahead. Returns 0; 2 unless the worker runs in state 1 or 2 without a
    // go-ahead yet. One given during the analysis is kept: the wipe then starts at once.
    error_code confirm_start();
    // Returns the state; the analysis (1) reads as waiting (2) until the go-ahead was given.
    int32_t get_state() const;
    // Owner: waits up to ms while the job analyses, wipes, removes or aborts; returns as soon as
    // it waits for the start or has ended. Returns whether it is no longer busy.
    bool wait_while_busy(int32_t ms) { return ced_.wait_while_busy(ms); }
    // Fills a status snapshot (with rates and time left while wiping) and returns its state,
    // corrected as get_state does.
    int32_t get_progress(job_status& snapshot);
    // Copies the log lines held into out (replacing its contents); with take, they are gone.
    void get_log_lines(std::vector<std::wstring>& out, bool take);
    // Speed in percent of full speed, clamped to 0..100; the running item takes it up within 100 ms.
    void set_speed(int32_t percent);
    int32_t speed() const;
    // Returns false, changing nothing, once the go-ahead was given or for a scheme number above 9.
    bool set_scheme(uint32_t scheme_word);
    const olvex::job_options& job_options() const { return options_; }
    // Returns the job's title; decorated, with the kind of target in front ("Volume D:...").
    std::wstring job_title(bool decorated) const;

protected:
    void run() override;

    // ---- Item driver (worker) ----
    // Cancellation point: throws thread_interrupt after an abort (unless the abort is held); at
    // most every 100 ms (or when forced) copies the status to the owner's side and waits out a
    // pause. Returns whether it did.
    bool check_point(bool force);
    // Sleeps ms (nothing for 0 or less), then throws thread_interrupt after an abort that is not held.
    void sleep(int32_t ms);
    // Returns true when an abort was asked for and no step that must not be cut is under way.
    bool abort_due() const;
    // Runs an opened writer or cleaner to its end with pacing, throttling, pause and abort, and
    // writes the item's lines; bytes it wrote are noted in the job's record. Returns the item's
    // error_code; an abort is thrown again as thread_interrupt once the item's lines are written.
    // fill: the cleaner p is, whose free space left unreached is told and leaves the job partly
    // done. left: whether the overwrite of a file reaches its content (p's first pass may show it
    // went elsewhere after all). cut: called when an abort cuts p's work short, after p's figures
    // are taken and before the error line: it may close p and act on its target; the note it
    // returns goes on that line.
    error_code drive_poller(poller& p, const std::wstring& caption, const cleaner* fill = nullptr,
                            const left_behind* left = nullptr, const std::function<std::wstring()>& cut = {});
    // Steps p until its work ends, paced and throttled as the job's speed asks, with pause and
    // abort (thrown as thread_interrupt); its bytes go into the job's done bytes. report_errors
    // warns once, at the first bad bytes.
    void run_steps(poller& p, bool report_errors);
    // Opens writer on the named data stream `stream` of what is wiped, through its own handle
    // (file_writer::open_stream); returns as that does.
    using stream_opener = std::function<error_code(file_writer& writer, const std::wstring& stream)>;
    // Wipes the named data streams of the entry name of holder, a file or a folder, with the
    // passes of the scheme open gives them and removes them (Windows; there are none elsewhere),
    // each opened by open and removed through the handle it was written through; its read-only
    // protection, which keeps them from being written, is lifted meanwhile. Returns 0; 0x2000
    // when one could not be listed, wiped or removed, note telling which and why. An abort is
    // thrown as thread_interrupt.
    error_code wipe_streams(const vandel::folder_handle& holder, const std::wstring& name, const stream_opener& open,
                            std::wstring& note);
    // Pushes the volume's metadata to the medium before the folder item index, found in holder,
    // is removed, where entries of that folder were renamed or removed since the last push: the
    // blocks it frees then keep the new names, not the former ones.
    void settle_before_removal(int64_t index, const vandel::folder_handle& holder);
    // Tells, the first time on left's volume, why an overwrite that reached as reach leaves old
    // content (a warning), or what else it may leave (a note). Returns whether it wrote a line.
    bool tell_left_behind(const left_behind& left, vandel::overwrite_reach reach);
    // Warns of every path whose permissions or read-only attribute the work changed and could not
    // put back as they were; the job then ends partly done.
    void tell_left_unprotected();
    // The handlers of one item each; they return the item's error_code. A file is written only
    // when it is still the one the analysis found, reached through its folders, and its names, as
    // the job's keeper of names finds them on the open file, give it to write. full_name: its
    // line names the file by its full path, whatever verbose says. wipe_file_item ends its item
    // (see end_item), but in a simulation, where the removal phase ends a file that is still
    // there. A recycle bin's record whose file or folder went is renamed and removed even when an
    // abort cuts its overwrite short.
    error_code wipe_file_item(int64_t index, uint32_t scheme, bool remove, bool read_only, bool full_name = false);
    // Renames and removes (with remove) only the name of file item index, found in holder, and
    // ends the item (but in a simulation, where that name is still to be removed): its content
    // was wiped under another name of the job already, or is kept for names outside the job (or
    // that may be), as kept says, which the line tells (the item is then kept in part). Returns
    // the item's error_code.
    error_code remove_name_only(int64_t index, const vandel::folder_handle& holder, const std::wstring& name,
                                const std::wstring& caption, bool remove, content_verdict kept);
    error_code wipe_volume(const std::wstring& path, uint32_t scheme, const std::wstring& identity,
                           const left_behind& left);
    error_code wipe_device(const std::wstring& path, uint32_t scheme, const std::wstring& identity,
                           const left_behind& left);
    error_code clean_free_space(const std::wstring& path, uint32_t scheme, bool empty_recycler,
                                const left_behind& left);

    // ---- Targets other than files and folders ----
    // Owner: the title of a job of types 2 to 5; all_bins tells that its paths are every bin.
    std::wstring target_title(bool all_bins) const;
    // Owner: the recycle-bin folders of every volume.
    static std::vector<std::wstring> all_recycle_bins();
    // Appends the root item for path of a job of types 2 to 5, logging what it finds. Returns
    // false for another job type.
    bool add_target_item(const std::wstring& path);
    // Returns true when the file at rel inside its recycle bin is the bin's own (see is_recycle_bin_setting).
    static bool is_bin_setting(const std::wstring& rel);
    // Wipes the volume or device, or cleans the free space, of the item; returns its error_code.
    error_code wipe_target_item(int64_t index, uint32_t scheme);
    // Empties the recycle bin of the item, unless it holds what came after the analysis (told, the
    // job partly done). Returns 0, or the failure it logged.
    error_code empty_bin(int64_t index);
    // In a simulated job, logs a target's caption as finished, with what left would leave behind
    // as the real job would tell it, and counts 1024 bytes; returns whether the job is simulated.
    bool simulated_target(const std::wstring& caption, const left_behind& left);

    // ---- Item tree (worker) ----
    // Builds the item tree and the status counts, logging what it finds. Returns false when the
    // job must not go on.
    bool analyse();
    // Derives from the record of every item the job's errors (into the status) and the state they
    // give: 6, 7 or 8; and whether a partly done job is only unconfirmed (into the status).
    // Counts nothing: end_item did.
    int32_t tally_results();
    // Appends an item for path (joined to parent_folder) with parent as its parent.
    void item_from_path(const std::wstring& path, const std::wstring& parent_folder, int64_t parent);
    // Appends an item for every entry that matches pattern of the folder item parent, or with
    // parent -1 of the folder at path folder (names then hold that path too). An entry that can't be
    // described becomes a failed item. Returns 1, 0 when nothing matched, -1 when the folder
    // can't be listed.
    int expand_folder(const std::wstring& folder, int64_t parent, const std::wstring& pattern);
    // Returns the folder that holds the item when the item is still the one analysed there; else
    // null, with code and note saying why.
    const vandel::folder_handle* reach_item(int64_t index, error_code& code, std::wstring& note,
                                            struct vandel::file_info* found = nullptr);
    // Decides for a file item what is wiped, removed or left alone; logs links and read-only files.
    void analyse_file(int64_t index, const std::wstring& path);
    // Counts the names each file to be wiped has in the job against the names it has (the job's
    // keeper of names learns them): one whose names are all in the job is written once, one with
    // a name outside it is told (its content stays; its names go). A name reached twice takes part
    // once.
    void count_names();
    // Returns what the analysis says a link's removal will do (the item at index, a link).
    std::wstring link_warning(int64_t index) const;
    // Tells the links whose warning waited until the job's files were known (those the system
    // tells what they name), each one kept where this job first removes what it names.
    void tell_links_to_job_files();
    // The item's path as the system takes it, and as a user writes it (see vandel::plain_path).
    std::wstring full_path(int64_t index) const;
    std::wstring shown_path(int64_t index) const { return vandel::plain_path(full_path(index)); }
    // Sets (or clears) flags on the item and all its ancestors.
    void set_flags_up(int64_t index, uint16_t flags, bool set);
    // Runs the items in order; returns false when abort_on_error stopped at a failed item.
    bool process_items(uint32_t scheme);
    // Wipes the file item under the folder heading of its log lines; it ends there, or in a
    // simulation in the removal phase where that is still to come. record: a recycle bin's record
    // logged right after what it names, under that file's heading (by its full path when it lies
    // in another folder). Returns the result.
    error_code wipe_listed_file(int64_t index, uint32_t scheme, std::wstring& last_folder, bool record);
    // Renames and deletes what is marked for removal, last item first, and empties the recycle
    // bins whose every item went. A bin's folder or link that goes takes its record with it.
    void remove_paths();
    // Recycle-bin jobs: pairs each entry of a bin that is to go with its record, which goes right
    // after it (a file's after its wipe, a folder's or link's after its removal); a record takes
    // part exactly when what it names goes.
    void pair_bin_records();

    // ---- The job's record: the one keeper of each item's ending (worker) ----
    // TOTALS, "No files or directories were modified" and the job's end state read from it alone.
    // Ends the item with result, once: stores result as its result and counts the item, as
    // completed for 0, as failed for any other result (unless that is 8, each folder above it
    // then keeps what stayed and gets 0x10 where it has no result, to fail as it is reached). An
    // item that ended already keeps its ending and result; one that takes no part is not counted.
    void end_item(int64_t index, error_code result);
    // Ends the item kept in part: without an error, but part of it stays, as its line says; what
    // says whether that is part of what was chosen (content other names outside the job hold) or
    // only old copies no overwrite reaches (old values of its attributes). Neither completed nor
    // failed, the job ends partly done (7), unconfirmed where old copies are all that may stay.
    void end_item_kept_in_part(int64_t index, kept_part what);
    // Ends as failed every item that holds a failure and has not ended: the folders that keep what
    // stayed where the job stopped before it reached them.
    void end_left_failures();
    // Holds the overwritten attribute values of item index, which just went, until its volume
    // has them on the medium; settles what is held once as many are held as may be.
    // line: the item's line waits for them (" ... WAIT"): it gets its outcome once they are
    // settled.
    void keep_values(int64_t index, vandel::held_values held, bool line);
    // Puts the held attribute values on the medium (value_keeper::settle): with wait, waiting
    // for them as long as the file system may take, and telling so as it waits; else a sync only
    // (an abort). An item whose line waits gets its outcome; one whose old values may remain all
    // the same is told, and ends unconfirmed.
    void settle_values(bool wait);
    // Notes that the disk changed, as it happened: bytes written, a rename or a removal that
    // succeeded, a recycle bin emptied (in a simulation, where the real job would change it).
    void note_change() { job_.modified = true; }

    // What one job keeps; fresh for every job.
    struct job_data {
        std::vector<job_item> items;
        job_status status;
        // Pacing.
        bool first_step = true;    // the first step of the job is not timed
        bool calibrating = false;  // measuring full-speed throughput, every step flushed
        bool calibrated = false;   // a job calibrates once, the first time it runs below 100
        uint64_t cal_start_ms = 0;     // step time when calibration began
        uint64_t cal_start_bytes = 0;  // done bytes when calibration began
        uint64_t cal_ms = 0;
        uint64_t cal_bytes = 0;
        uint64_t mark_bytes = 0;  // done bytes at the last throttling pause
        uint64_t batch_steps = 0;
        uint64_t batch_size = 2;
        vandel::stopwatch refresh_watch;
        vandel::stopwatch step_watch;
        // Raw targets by item: what the writer must find again when it opens them.
        std::map<int64_t, std::wstring> identities;
        // The folders of the tree, reached from their roots.
        folder_chain folders;
        // Something chosen stays, or something else stays changed, though no item failed for it.
        bool incomplete = false;
        // Old copies of what was overwritten may remain where no overwrite reaches (told by
        // tell_left_behind): all that is not known of a job that left nothing else.
        bool unconfirmed = false;
        // Something on the disk was written, renamed or removed (note_change).
        bool modified = false;
        // An abort waits while set: a recycle bin's record is being renamed and removed.
        bool abort_held = false;
        // Recycle bins: the record of each entry that is to go, the records so paired, and of those
        // the ones that go after their entry's removal (a folder's or a link's).
        std::map<int64_t, int64_t> bin_records;
        std::set<int64_t> paired_records;
        std::set<int64_t> after_removal;
        // The volumes and kinds of old content left behind that the log told already.
        std::set<std::pair<uint64_t, int>> told_left_behind;
        // The names of the files to be wiped, and whose content a name of the job wiped already.
        file_names names;
        // What lies below the volumes' devices, looked at once for the whole job.
        vandel::below_memory below;
        // Folders whose entries were renamed or removed since the last push of the metadata of
        // their volumes to the medium (see settle_before_removal).
        std::set<int64_t> changed_folders;
        // The overwritten attribute values of what went, until they are on the medium.
        value_keeper values;
        // Whether the file line that drive_poller ended last waits for its attribute values.
        bool line_waits = false;
        // Lines of settled values came since the last file's line: the next names its folder again.
        bool lines_between = false;
        // The links that the system tells what they name (Windows under Wine), and what each names.
        std::map<int64_t, vandel::file_id> link_targets;
    };

    // Clears the job: default options, no title or paths, fresh job data and status.
    void reset_job();

    olvex::job_options options_;
    std::wstring title_;
    bool several_ = false;
    std::vector<std::wstring> paths_;
    // Paths that name two entries: as written, and as the system reads them (see start_job).
    std::set<std::wstring> two_entries_;
    int64_t dropped_ = 0;  // paths given twice or inside another given folder
    job_data job_;
    ced ced_;
};

}  // namespace olvex
