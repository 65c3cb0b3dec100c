// However a job ends, its log tells what the disk holds: TOTALS count the items gone, "nothing
// modified" stands only where nothing was, no item's line is left without its result, and a
// recycle bin keeps no record of a file that is gone. A holding clock stops the worker where the
// test wants the abort to land.
#include "engine/drives.h"
#include "engine/engine.h"
#include "engine/scheme.h"
#include "tests/engine/job_runner.h"
#include "tests/support/env.h"
#include "tests/support/image_targets.h"
#include "tests/support/sandbox.h"
#include "vandel/file_stream.h"
#include "vandel/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace oblivar::test;

const std::wstring aborted_error = L"ERROR: Operation was aborted by the user";
const std::wstring nothing_modified = L"Note. No files or directories were modified";

// rel with '/' turned into the native separator, below root.
std::wstring under(const std::wstring& root, const std::wstring& rel) {
    std::wstring path = root + native_separator() + rel;
    for (wchar_t& c : path)
        if (c == L'/') c = native_separator();
    return path;
}

// Every entry of the tree at root, root itself as "", with its bytes ("/" for a folder).
std::map<std::wstring, std::string> snapshot(const std::wstring& root) {
    std::map<std::wstring, std::string> out;
    if (!path_exists(root)) return out;
    out[L""] = "/";
    for (const auto& rel : list_tree(root)) out[rel] = rel.back() == L'/' ? "/" : read_bytes(under(root, rel));
    return out;
}

bool ends_with(const std::wstring& line, const std::wstring& end) {
    return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
}

// True when the last 4096 bytes of the file are zeros: a pass of zeros has reached its end. Read
// past the library, whose streams keep a file being wiped from other openers (POSIX only: the
// sandbox's paths are ASCII there).
bool tail_zeroed(const std::wstring& path) {
    std::string bytes;
    for (wchar_t c : path) bytes.push_back(static_cast<char>(c));
    std::ifstream f(bytes, std::ios::binary | std::ios::ate);
    const std::streamoff size = f ? static_cast<std::streamoff>(f.tellg()) : 0;
    if (size < 4096 || !f.seekg(size - 4096)) return false;
    std::string tail(4096, 'x');
    return f.read(&tail[0], 4096) && tail == std::string(4096, '\0');
}

enum class stop {
    at_start,         // the worker is held at its first step, the abort comes before the analysis
    when_gone,        // held once mark is gone, then aborted
    in_verification,  // held once b.big's pass of zeros is written, then aborted
    on_error,         // c.txt vanishes before the go-ahead; abort_on_error stops there
    never,            // runs to its end
};

struct ending {
    const char* name;
    bool files;            // t holds a.txt, b.big and c.txt besides its empty folders d/e1..e3
    stop how;
    const wchar_t* mark;   // when_gone: the entry below t
    const wchar_t* cut;    // the file whose wipe the abort cuts short: its line ends with it
    int32_t state;
    int64_t failed;        // items that failed: the file cut short and the folder it keeps
    uint32_t errors;       // the job's errors
};

void PrintTo(const ending& e, std::ostream* out) { *out << e.name; }

class JobEnding : public sandbox_test, public ::testing::WithParamInterface<ending> {};

TEST_P(JobEnding, TotalsCountWhatIsGoneAndEveryLineEndsWithItsResult) {
    const ending& e = GetParam();
    if (e.how == stop::in_verification && native_separator() == L'\\')
        GTEST_SKIP() << "the file under way is held without sharing: its bytes can't be watched";
    const std::wstring t = sb.path(L"t");
    for (const wchar_t* rel : {L"t/d/e1", L"t/d/e2", L"t/d/e3"}) make_dirs(sb.path(rel));
    if (e.files) {
        write_bytes(sb.path(L"t/a.txt"), pattern_bytes(1000, "a"));
        write_bytes(sb.path(L"t/b.big"), pattern_bytes(16 << 20, "big"));
        write_bytes(sb.path(L"t/c.txt"), pattern_bytes(1000, "c"));
    }
    sb.require_inside(t);
    auto before = snapshot(t);

    holding_clock clock([&] {
        switch (e.how) {
        case stop::at_start: return true;
        case stop::when_gone: return !path_exists(under(t, e.mark));
        case stop::in_verification: return tail_zeroed(under(t, L"b.big"));
        default: return false;
        }
    });
    job_runner job;
    const holding_clock::letting_go go{clock};
    olvex::job_options o = job_of(olvex::job_files);
    o.verbose = 1;  // every item's line names it
    if (e.how == stop::in_verification) o.scheme = olvex::verify_last;
    o.abort_on_error = e.how == stop::on_error ? 1 : 0;
    job.start({t}, o);
    if (e.how != stop::at_start) {
        ASSERT_TRUE(job.wait_for_line(L"Waiting for user start...")) << job.dump();
        if (e.how == stop::on_error) {
            sb.require_inside(under(t, L"c.txt"));
            ASSERT_TRUE(vandel::remove_path(under(t, L"c.txt"), false));
            before = snapshot(t);
        }
        ASSERT_EQ(job.engine.confirm_start(), 0);
    }
    if (e.how != stop::on_error && e.how != stop::never) {
        ASSERT_TRUE(clock.wait_held(job.engine)) << job.dump();
        EXPECT_EQ(job.engine.abort(), 0);
    }
    clock.release();
    EXPECT_EQ(job.wait_end(), e.state) << job.dump();

    const auto after = snapshot(t);
    int64_t gone = 0;
    bool changed = false;
    for (const auto& [rel, bytes] : before) {
        const auto found = after.find(rel);
        if (found == after.end())
            ++gone;
        else
            changed = changed || found->second != bytes;
    }
    EXPECT_TRUE(job.has_block({L"TOTALS", L"Items Completed: " + std::to_wstring(gone)})) << job.dump();
    EXPECT_EQ(job.status.done_count, gone);
    EXPECT_EQ(job.status.failed_count, e.failed);
    EXPECT_EQ(job.status.errors, e.errors);
    EXPECT_EQ(job.has(nothing_modified), gone == 0 && !changed) << job.dump();
    const int64_t wipe = job.find(L"STARTING WIPE...");
    for (size_t i = static_cast<size_t>(std::max<int64_t>(wipe, 0)); wipe >= 0 && i < job.log.size(); ++i) {
        const std::wstring& line = job.log[i];
        if (line.compare(0, t.size(), t) != 0) continue;
        EXPECT_TRUE(ends_with(line, L" ... OK") || ends_with(line, L" ... FAIL") || ends_with(line, L" ... WARN"))
            << "a line left open at " << i << "\n" << job.dump();
    }
    if (e.cut) {
        EXPECT_TRUE(job.has_block({under(t, e.cut) + L" ... FAIL", aborted_error})) << job.dump();
        ASSERT_EQ(after.count(e.cut), 1u);
        EXPECT_EQ(after.at(e.cut).size(), before.at(e.cut).size());
    }
}

const uint32_t aborted = olvex::err_aborted, kept = olvex::err_aborted | olvex::err_dir_not_empty;

const ending endings[] = {
    {"abort_in_analysis", true, stop::at_start, nullptr, nullptr, olvex::state_aborted, 0, aborted},
    {"abort_in_a_pass", true, stop::when_gone, L"a.txt", L"b.big", olvex::state_aborted, 2, kept},
    {"abort_in_verification", true, stop::in_verification, nullptr, L"b.big", olvex::state_aborted, 2, kept},
    {"abort_in_removal", true, stop::when_gone, L"d/e3", nullptr, olvex::state_aborted, 0, aborted},
    {"abort_in_removal_of_folders_only", false, stop::when_gone, L"d/e3", nullptr, olvex::state_aborted, 0, aborted},
    {"abort_on_error", true, stop::on_error, nullptr, nullptr, olvex::state_failed, 1, olvex::err_path_not_found},
    {"run_to_its_end", true, stop::never, nullptr, nullptr, olvex::state_done, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Ways, JobEnding, ::testing::ValuesIn(endings),
                         [](const ::testing::TestParamInfo<ending>& info) { return std::string(info.param.name); });

using JobRecord = sandbox_test;

// Nothing was written, renamed or removed: the report says so, whatever was tried.
TEST_F(JobRecord, AJobWhoseOnlyFileIsInUseModifiesNothing) {
    manual_clock clock;  // the open's retry pause passes at once
    write_bytes(sb.path(L"held.txt"), "held");
    vandel::file_stream holder(sb.path(L"held.txt"), vandel::open_read_write | vandel::open_share_none);
    ASSERT_TRUE(holder.is_open());
    job_runner job;
    EXPECT_EQ(job.run({sb.path(L"held.txt")}, job_of(olvex::job_files)), olvex::state_failed) << job.dump();
    EXPECT_TRUE(job.has_block({L"held.txt ... FAIL", L"ERROR: Busy error"})) << job.dump();
    EXPECT_TRUE(job.has_block({L"TOTALS", L"Items Completed: 0", L"Failed Items: 1"})) << job.dump();
    EXPECT_TRUE(job.has(nothing_modified)) << job.dump();
    holder.close();
    EXPECT_EQ(read_bytes(sb.path(L"held.txt")), "held");
}

// A job stopped at its first failure has failed at the folder that keeps that file too: both are
// counted, and both reasons are the job's, though the folder comes first in the tree.
TEST_F(JobRecord, AJobStoppedAtItsFirstFailureFailsAtTheFolderThatKeepsIt) {
    manual_clock clock;
    make_dirs(sb.path(L"p"));
    write_bytes(sb.path(L"p/1-held.txt"), "held");
    write_bytes(sb.path(L"p/2-free.txt"), "free");
    vandel::file_stream holder(sb.path(L"p/1-held.txt"), vandel::open_read_write | vandel::open_share_none);
    ASSERT_TRUE(holder.is_open());
    olvex::job_options o = job_of(olvex::job_files);
    o.abort_on_error = 1;
    job_runner job;
    EXPECT_EQ(job.run({sb.path(L"p")}, o), olvex::state_failed) << job.dump();
    EXPECT_TRUE(job.has_block({L"TOTALS", L"Items Completed: 0", L"Failed Items: 2"})) << job.dump();
    EXPECT_TRUE(job.has_block({L"Summary of Failures", L"a. Busy error", L"b. Directory not empty"})) << job.dump();
    EXPECT_TRUE(job.has(nothing_modified)) << job.dump();
    holder.close();
    EXPECT_EQ(read_bytes(sb.path(L"p/2-free.txt")), "free");
}

// The record kept by hand as the item handlers keep it: what each ending counts, and the state
// and report the record gives at the job's end.
class record_keeper : public olvex::engine {
public:
    // Root file items f0, f1 ... as the analysis leaves them.
    explicit record_keeper(size_t files) {
        for (size_t i = 0; i < files; ++i) {
            olvex::job_item item;
            item.flags = olvex::item_wipe | olvex::item_remove;
            item.set_name(L"f" + std::to_wstring(i));
            job_.items.push_back(item);
        }
    }
    using engine::end_item;
    using engine::end_item_kept_in_part;
    using engine::note_change;

    // Ends the job as the worker does; returns its state, the report's lines in report.
    int32_t finish(std::vector<std::wstring>& report) {
        end_left_failures();
        job_.status.state = tally_results();
        ced_.set_status(job_.status);
        ced_.log_final_report(job_.status, job_.modified);
        get_log_lines(report, true);
        return job_.status.state;
    }
    const olvex::job_status& status() const { return job_.status; }
};

bool holds_block(const std::vector<std::wstring>& lines, const std::vector<std::wstring>& block) {
    return std::search(lines.begin(), lines.end(), block.begin(), block.end()) != lines.end();
}

TEST(JobRecordKeeper, AnItemKeptInPartIsNeitherCompletedNorFailedAndTheJobIsPartlyDone) {
    const std::wstring left = L"WARNING: Some tasks were not completely successful";
    const std::wstring unconfirmed =
        L"WARNING: Everything chosen was overwritten, but whether its old content is gone can't be told here";
    struct row {
        // per file: 'k' kept in part (content left to other names), 'o' kept in part (only old
        // copies out of reach), 'c' completed, 'f' failed
        const char* endings;
        int64_t done, failed;
        int32_t state;
        const std::wstring* ending;  // the report's warning; null for none
    } rows[] = {
        {"k", 0, 0, olvex::state_partly_done, &left},
        {"kc", 1, 0, olvex::state_partly_done, &left},
        {"kf", 0, 1, olvex::state_partly_done, &left},
        {"o", 0, 0, olvex::state_partly_done, &unconfirmed},
        {"oc", 1, 0, olvex::state_partly_done, &unconfirmed},
        {"ok", 0, 0, olvex::state_partly_done, &left},
        {"of", 0, 1, olvex::state_partly_done, &left},
        {"cc", 2, 0, olvex::state_done, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.endings);
        const std::string endings = r.endings;
        record_keeper keeper(endings.size());
        for (size_t i = 0; i < endings.size(); ++i) {
            const int64_t index = static_cast<int64_t>(i);
            if (endings[i] != 'f') keeper.note_change();  // its name went
            if (endings[i] == 'k' || endings[i] == 'o') {
                keeper.end_item_kept_in_part(index, endings[i] == 'k' ? olvex::kept_part::chosen
                                                                      : olvex::kept_part::old_copies);
                // Its first ending holds.
                keeper.end_item(index, 0);
                keeper.end_item(index, olvex::err_busy);
                keeper.end_item_kept_in_part(index, olvex::kept_part::chosen);
            } else {
                keeper.end_item(index, endings[i] == 'c' ? 0 : olvex::err_busy);
                keeper.end_item_kept_in_part(index, olvex::kept_part::chosen);
            }
        }
        std::vector<std::wstring> report;
        EXPECT_EQ(keeper.finish(report), r.state);
        EXPECT_EQ(keeper.status().done_count, r.done);
        EXPECT_EQ(keeper.status().failed_count, r.failed);
        EXPECT_EQ(keeper.status().unconfirmed, r.ending == &unconfirmed);
        EXPECT_TRUE(holds_block(report, {L"TOTALS", L"Items Completed: " + std::to_wstring(r.done),
                                         L"Failed Items: " + std::to_wstring(r.failed)}));
        EXPECT_EQ(holds_block(report, {L"FINISHED", left}), r.ending == &left);
        EXPECT_EQ(holds_block(report, {L"FINISHED", unconfirmed}), r.ending == &unconfirmed);
        EXPECT_EQ(std::count(report.begin(), report.end(), nothing_modified), 0);
    }
}

// A recycle bin laid out as the system's own, with each file's record beside: the freedesktop
// Trash of a HOME in the sandbox on Linux, a $Recycle.Bin user folder standing for a volume's on
// Windows.
class BinRecords : public sandbox_test {
protected:
    BinRecords() {
        if (native_separator() == L'/') {
            home_ = std::make_unique<scoped_env>("HOME", sb.path(L"home"));
            data_ = std::make_unique<scoped_env>("XDG_DATA_HOME", sb.path(L"home/data"));
            make_dirs(sb.path(L"home/data/Trash/files"));
            make_dirs(sb.path(L"home/data/Trash/info"));
            target_ = sb.root();
            bin_ = olvex::recycler_folder(target_);
        } else {
            images_ = std::make_unique<image_targets>(sb);
            target_ = images_->folder(L"v");
            bin_ = images_->folder(L"v/$Recycle.Bin");
            make_dirs(bin_ + L"S-1-5-21-7");
            images_->add_volume({target_, L"", L"", olvex::kind_fixed, {}, false, bin_, -1});
        }
    }

    // The paths of the bin's file for name and of its record.
    std::wstring file(const std::wstring& name) const {
        return bin_ + (native_separator() == L'/' ? L"files/" + name : L"S-1-5-21-7\\$R" + name);
    }
    std::wstring record(const std::wstring& name) const {
        return bin_ + (native_separator() == L'/' ? L"info/" + name + L".trashinfo" : L"S-1-5-21-7\\$I" + name);
    }
    void trash(const std::wstring& name) {
        write_bytes(file(name), pattern_bytes(5000, "content"));
        write_bytes(record(name), "[Trash Info]\nDeletionDate=2024-05-01T10:00:00\n");
    }
    // Runs a recycle-bin job on the bin, holding it at the go-ahead for between().
    int32_t run(job_runner& job, const olvex::job_options& o, const std::function<void()>& between = {}) {
        job.start({target_}, o);
        EXPECT_TRUE(job.wait_for_line(L"Waiting for user start...")) << job.dump();
        if (between) between();
        EXPECT_EQ(job.engine.confirm_start(), 0);
        return job.wait_end();
    }
    void SetUp() override {
        // Nothing runs unless the bin is the sandbox's own.
        ASSERT_FALSE(bin_.empty());
        sb.require_inside(vandel::remove_trailing_separator(bin_));
    }

    std::unique_ptr<scoped_env> home_, data_;
    std::unique_ptr<image_targets> images_;
    std::wstring target_, bin_;
};

// The abort waits only while a record is renamed and removed: it may cut the record's overwrite
// short (one as big as this takes several steps), but the record still goes, and its line says so.
TEST_F(BinRecords, AnAbortBetweenAFileAndItsRecordLeavesNoRecordOfAGoneFile) {
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"}) trash(name);
    write_bytes(record(L"a.txt"), "[Trash Info]\n" + pattern_bytes(16 << 20, "Path=/secret\n"));
    holding_clock clock([&] { return !path_exists(file(L"a.txt")); });
    job_runner job;
    const holding_clock::letting_go go{clock};
    ASSERT_NO_FATAL_FAILURE(start_held(job, {target_}, job_of(olvex::job_recycler), clock));
    EXPECT_EQ(job.engine.abort(), 0);
    clock.release();
    EXPECT_EQ(job.wait_end(), olvex::state_aborted) << job.dump();

    // Each file that stayed keeps its record; a file that went took its record with it.
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
        EXPECT_EQ(path_exists(record(name)), path_exists(file(name))) << job.dump();
    EXPECT_FALSE(path_exists(record(L"a.txt")));
    // Under its file's heading: by its full path where it lies in another folder (Linux).
    const std::wstring line =
        native_separator() == L'/' ? record(L"a.txt") : vandel::file_name_part(record(L"a.txt"), true);
    EXPECT_TRUE(job.has_block({line + L" ... FAIL", aborted_error,
                               L"Note. The abort cut its overwrite short. As what it names is gone, it was removed all "
                               L"the same; part of what it held may remain on the disk."}))
        << job.dump();
    // The record was not wiped whole: only its file counts as completed.
    EXPECT_TRUE(job.has_block({L"TOTALS", L"Items Completed: 1"})) << job.dump();
}

TEST_F(BinRecords, ARecordLeftAfterItsFileWentIsNamed) {
    trash(L"a.txt");
    job_runner job;
    // Another record takes the place of the one analysed, which the job then leaves alone.
    const int32_t state = run(job, job_of(olvex::job_recycler), [&] {
        ASSERT_TRUE(vandel::move_file(record(L"a.txt"), sb.path(L"analysed"), false));
        write_bytes(record(L"a.txt"), "[Trash Info]\n");
    });
    EXPECT_EQ(state, olvex::state_partly_done) << job.dump();
    EXPECT_FALSE(path_exists(file(L"a.txt")));
    EXPECT_TRUE(path_exists(record(L"a.txt")));
    EXPECT_TRUE(job.has_block({L"Warning: Its file was wiped, but this record of it is left in the recycle bin.",
                               L"Path: " + record(L"a.txt")}))
        << job.dump();
}

// A trashed folder's record goes when the folder does, after it, and stays with a folder that stays.
TEST_F(BinRecords, WithATimeLimitATrashedFolderTakesItsRecordOrKeepsIt) {
    const std::wstring sep(1, native_separator());
    const std::string info = "[Trash Info]\nDeletionDate=2024-05-01T10:00:00\n";
    // old holds only files older than the limit and was deleted lately: it goes.
    make_dirs(file(L"old"));
    write_bytes(file(L"old") + sep + L"a.txt", pattern_bytes(5000, "old"));
    write_bytes(record(L"old"), info);
    // mixed keeps a newer file: it stays, and so does its record, however old that is.
    make_dirs(file(L"mixed"));
    write_bytes(file(L"mixed") + sep + L"old.txt", pattern_bytes(5000, "old"));
    write_bytes(file(L"mixed") + sep + L"new.txt", pattern_bytes(5000, "new"));
    write_bytes(record(L"mixed"), info);
    set_write_time(file(L"old") + sep + L"a.txt", 1000000000);
    set_write_time(record(L"old"), 1600000000);
    set_write_time(file(L"mixed") + sep + L"old.txt", 1000000000);
    set_write_time(file(L"mixed") + sep + L"new.txt", 1600000000);
    set_write_time(record(L"mixed"), 1000000000);
    olvex::job_options o = job_of(olvex::job_recycler);
    o.modified_before = 1500000000;
    job_runner job;
    EXPECT_EQ(run(job, o), olvex::state_done) << job.dump();
    EXPECT_FALSE(path_exists(file(L"old")));
    EXPECT_FALSE(path_exists(record(L"old")));
    EXPECT_TRUE(job.has(record(L"old") + L" ... OK")) << job.dump();
    EXPECT_FALSE(path_exists(file(L"mixed") + sep + L"old.txt"));
    EXPECT_TRUE(path_exists(file(L"mixed") + sep + L"new.txt"));
    EXPECT_EQ(read_bytes(record(L"mixed")), info);
}

// Removed, a trashed folder takes its record with it, an abort coming between them included.
TEST_F(BinRecords, AnAbortAfterATrashedFolderWentStillTakesItsRecord) {
    const std::wstring sep(1, native_separator());
    make_dirs(file(L"dir"));
    write_bytes(file(L"dir") + sep + L"b.txt", pattern_bytes(5000, "content"));
    write_bytes(record(L"dir"), "[Trash Info]\nDeletionDate=2024-05-01T10:00:00\n");
    holding_clock clock([&] { return !path_exists(file(L"dir")); });
    job_runner job;
    const holding_clock::letting_go go{clock};
    ASSERT_NO_FATAL_FAILURE(start_held(job, {target_}, job_of(olvex::job_recycler), clock));
    EXPECT_EQ(job.engine.abort(), 0);
    clock.release();
    EXPECT_EQ(job.wait_end(), olvex::state_aborted) << job.dump();
    EXPECT_FALSE(path_exists(record(L"dir"))) << job.dump();
    EXPECT_TRUE(job.has_block({record(L"dir") + L" ... FAIL", aborted_error,
                               L"Note. The abort came as its overwrite ended. As what it names is gone, it was "
                               L"removed all the same."}))
        << job.dump();
}

TEST_F(BinRecords, WithATimeLimitARecordGoesOrStaysWithItsFile) {
    // a.txt was last changed long ago and deleted lately; b.txt the other way round.
    trash(L"a.txt");
    trash(L"b.txt");
    set_write_time(file(L"a.txt"), 1000000000);
    set_write_time(record(L"a.txt"), 1600000000);
    set_write_time(file(L"b.txt"), 1600000000);
    set_write_time(record(L"b.txt"), 1000000000);
    olvex::job_options o = job_of(olvex::job_recycler);
    o.modified_before = 1500000000;
    job_runner job;
    EXPECT_EQ(run(job, o), olvex::state_done) << job.dump();
    EXPECT_FALSE(path_exists(file(L"a.txt")));
    EXPECT_FALSE(path_exists(record(L"a.txt")));
    EXPECT_TRUE(path_exists(file(L"b.txt")));
    EXPECT_TRUE(path_exists(record(L"b.txt")));
}

}  // namespace
