// Setting a job up: what is refused, what paths and title the job gets, and the controls of an
// idle or finished engine.
#include "engine/engine.h"
#include "engine/scheme.h"
#include "tests/engine/job_runner.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

namespace {

using namespace oblivar::test;
using olvex::job_options;

// Each row is an input start_job must refuse with err_invalid_input, leaving the engine idle with
// job type none and no worker.
TEST(EngineSetUp, RefusesBadInputAndChangesNothing) {
    struct row {
        const char* what;
        int32_t type;
        uint32_t scheme;
        std::wstring paths, separator;
    };
    // One path, "x", followed by the separator.
    const std::wstring some = L"x" + nul_separator;
    const row rows[] = {
        {"job type 0", olvex::job_none, 0, some, nul_separator},
        {"empty separator", olvex::job_files, 0, some, L""},
        {"scheme 10", olvex::job_files, 10, some, nul_separator},
        {"scheme 10 with a verification bit", olvex::job_files, olvex::verify_last | 10, some, nul_separator},
        {"no path", olvex::job_files, 0, L"", nul_separator},
        {"only separators", olvex::job_files, 0, nul_separator + nul_separator, nul_separator},
        {"no volume", olvex::job_volumes, 0, nul_separator, nul_separator},
    };
    std::vector<row> all(std::begin(rows), std::end(rows));
    // Windows drops blanks around a path; on Linux they are a name (see APathIsTheOneNamed).
    if (native_separator() == L'\\')
        all.push_back({"only blanks and separators", olvex::job_files, 0, L" \t" + nul_separator + L"  " + nul_separator,
                       nul_separator});
    for (const row& r : all) {
        // A fresh engine per row, so one refusal cannot leave state behind for the next.
        olvex::engine e;
        job_options o = job_of(r.type);
        o.scheme = r.scheme;
        EXPECT_EQ(e.start_job(r.paths, o, r.separator), olvex::err_invalid_input) << r.what;
        EXPECT_EQ(e.get_state(), olvex::state_idle) << r.what;
        EXPECT_EQ(e.job_options().job_type, olvex::job_none) << r.what;
        EXPECT_FALSE(e.is_running()) << r.what;
    }
}

TEST(EngineSetUp, OneJobAtATimeUntilReset) {
    sandbox sb;
    write_bytes(sb.path(L"a"), "a");
    job_runner job;
    EXPECT_EQ(job.run({sb.path(L"a")}, job_of(olvex::job_files)), olvex::state_done) << job.dump();
    write_bytes(sb.path(L"b"), "b");
    // A finished job keeps its state (and the engine) until reset.
    EXPECT_EQ(job.engine.start_job(path_list({sb.path(L"b")}), job_of(olvex::job_files), nul_separator),
              olvex::err_invalid_state);
    EXPECT_EQ(job.engine.get_state(), olvex::state_done);
    EXPECT_EQ(job.engine.confirm_start(), olvex::err_invalid_state);
    // reset returns false here; afterwards the engine is idle and its title is empty.
    EXPECT_FALSE(job.engine.reset());
    EXPECT_EQ(job.engine.get_state(), olvex::state_idle);
    EXPECT_EQ(job.engine.job_title(false), L"");
    // Clears the log so the next run's lines are not mixed with the first job's.
    job.log.clear();
    EXPECT_EQ(job.run({sb.path(L"b")}, job_of(olvex::job_files)), olvex::state_done) << job.dump();
    EXPECT_FALSE(path_exists(sb.path(L"b")));
}

TEST(EngineSetUp, ControlsOfAnIdleEngineAreRefused) {
    olvex::engine e;
    EXPECT_EQ(e.confirm_start(), olvex::err_invalid_state);
    EXPECT_EQ(e.abort(), olvex::err_invalid_state);
    EXPECT_EQ(e.pause(), olvex::err_invalid_state);
    EXPECT_EQ(e.resume(), olvex::err_invalid_state);
    EXPECT_EQ(e.get_state(), olvex::state_idle);
    olvex::job_status s;
    EXPECT_EQ(e.get_progress(s), olvex::state_idle);
    // 10 is out of range and rejected; 3 is accepted.
    EXPECT_FALSE(e.set_scheme(10));
    EXPECT_TRUE(e.set_scheme(3));
    // A speed above 100 is clamped to 100.
    e.set_speed(150);
    EXPECT_EQ(e.speed(), 100);
}

TEST(EngineSetUp, PathsAreSortedAndTitled) {
    sandbox sb;
    make_dirs(sb.path(L"d"));
    for (const wchar_t* name : {L"d/b", L"d/a", L"d/c"}) write_bytes(sb.path(name), "x");
    job_options o = job_of(olvex::job_files);
    o.simulate = 1;
    job_runner job;
    // Windows drops blanks and control characters around a path, as the system does.
    const bool windows = native_separator() == L'\\';
    // The padding is added only on Windows, where blanks and control characters around a path are
    // dropped.
    const std::wstring before = windows ? L"  " : L"", after = windows ? L"\t" : L"", end = windows ? L"\r\n" : L"";
    // The given order is c, a, an empty entry, b. On Windows the text ends with CR LF, and there
    // is no final separator.
    const std::wstring text = before + sb.path(L"d/c") + after + nul_separator + sb.path(L"d/a") + nul_separator +
                              nul_separator + sb.path(L"d/b") + end;
    // 0 means the job was accepted.
    ASSERT_EQ(job.engine.start_job(text, o, nul_separator), 0);
    const std::wstring folder = sb.path(L"d") + native_separator();
    // With several paths, the short title is their common folder with its trailing separator.
    EXPECT_EQ(job.engine.job_title(false), folder);
    EXPECT_EQ(job.engine.job_title(true), L"Multiple Items in " + folder);
    job.engine.confirm_start();
    EXPECT_EQ(job.wait_end(), olvex::state_done) << job.dump();
    // 3, because the empty entry between a and b is dropped.
    EXPECT_EQ(job.status.path_count, 3);
    // Wiped in code-unit order.
    const int64_t a = job.find(L"a ... OK"), b = job.find(L"b ... OK"), c = job.find(L"c ... OK");
    // The log lines name the file only. The order a < b < c shows the paths were sorted, not kept
    // as given.
    EXPECT_TRUE(a >= 0 && a < b && b < c) << job.dump();
    EXPECT_TRUE(job.has_block({L"ANALYZING PATHS...", L"", L"Multiple Items in " + folder, L""}));
}

TEST(EngineSetUp, AFileJobOfOnePathIsTitledByIt) {
    sandbox sb;
    write_bytes(sb.path(L"one"), "x");
    olvex::engine e;
    job_options o = job_of(olvex::job_files);
    o.simulate = 1;
    ASSERT_EQ(e.start_job(sb.path(L"one"), o, nul_separator), 0);
    EXPECT_EQ(e.job_title(true), sb.path(L"one"));
    // Resets the accepted but never-confirmed job.
    e.reset();
}

}  // namespace
