// File and folder jobs on sandbox trees: schemes and verification, folders left or removed,
// wildcards, age and date limits, simulation, verbose logs, and the jobs that fail.
#include "tests/e2e/e2e.h"
#include "tests/support/env.h"
#include "vandel/file_stream.h"

#include <ctime>

#ifdef _WIN32
#include "vandel/win32/windows.h"
#else
#include "tests/support/posix/running_copy.h"
#include "vandel/os_text.h"

#include <sys/stat.h>
#endif

namespace oblivar::test {
namespace {

using file_jobs_test = e2e_test;

// list_tree gives entries relative to the root, with folders ending in "/". The fixture's "io/"
// folder is left out, so an empty result means the job removed everything it was given.
std::vector<std::wstring> remaining(const sandbox& sb) {
    std::vector<std::wstring> left;
    for (const auto& p : list_tree(sb.root()))
        if (p.compare(0, 3, L"io/") != 0) left.push_back(p);
    return left;
}

TEST_F(file_jobs_test, EverySchemeAndVerificationWipesTheWholeTree) {
    const wchar_t* const schemes[] = {L"zero", L"ran",  L"gost", L"dod",     L"vrn",
                                      L"vrn+", L"vrn++", L"vsitr", L"schneier", L"gutm"};
    const wchar_t* const names[] = {L"Zero Overwrite", L"Random Data", L"GOST R 50739-95", L"DOD 5220.22-M",
                                    L"VORNA",          L"VORNA+",      L"VORNA++",         L"VSITR",
                                    L"Schneier",       L"Gutmann"};
    const wchar_t* const verify[] = {L"none", L"first", L"last", L"both"};
    const wchar_t* const verify_names[] = {L"None", L"First", L"Last", L"Two Pass"};
    // Ten schemes take verify[i % 4] in turn, so each verification mode runs with two or three
    // schemes. Each loop makes a new tree, since the last one was wiped.
    for (int i = 0; i < 10; ++i) {
        const std::wstring tree = make_tree();
        const program_result run = olvex({L"--wipe=file", L"--skip-confirm", std::wstring(L"--scheme=") + schemes[i],
                                          std::wstring(L"--verify=") + verify[i % 4], tree});
        expect_done(run);
        EXPECT_TRUE(holds(run.output, std::wstring(L"Scheme: ") + names[i])) << run.output;
        EXPECT_TRUE(holds(run.output, std::wstring(L"Verification Pass: ") + verify_names[i % 4])) << run.output;
        // The job's output must open with a line feed and then the dashes, nothing before them.
        EXPECT_EQ(run.output.find("\n-----"), 0u) << "skip-confirm prints one line feed first";
        EXPECT_EQ(remaining(sb), std::vector<std::wstring>{}) << utf8(schemes[i]);
    }
}

TEST_F(file_jobs_test, LeaveDirsKeepsTheFolders) {
    const std::wstring tree = make_tree();
    // "-k" is the short skip-confirm. Only the four folders may remain, the empty one included.
    const program_result run = olvex({L"-k", L"--leave-dirs", L"--wipe=files", tree});
    EXPECT_EQ(run.exit_code, done_exit_code()) << run.output;
    EXPECT_EQ(remaining(sb), (std::vector<std::wstring>{L"t/", L"t/empty/", L"t/sub/", L"t/sub/deeper/"}));
}

TEST_F(file_jobs_test, WildcardsSelectByName) {
    const std::wstring tree = make_tree();
    const std::wstring sep(1, native_separator());
    // "*.txt" in t/ takes a.txt but not sub/deeper/d.txt, and "?.bin" takes e.bin while b.dat
    // stays.
    const program_result run = olvex({L"--wipe=file", L"--skip-confirm", tree + sep + L"*.txt",
                                      tree + sep + L"sub" + sep + L"deeper" + sep + L"?.bin"});
    EXPECT_EQ(run.exit_code, done_exit_code()) << run.output;
    EXPECT_FALSE(path_exists(sb.path(L"t/a.txt")));
    EXPECT_FALSE(path_exists(sb.path(L"t/sub/deeper/e.bin")));
    EXPECT_TRUE(path_exists(sb.path(L"t/b.dat")));
    EXPECT_TRUE(path_exists(sb.path(L"t/sub/deeper/d.txt")));
}

TEST_F(file_jobs_test, ModificationTimeLimitsWipeOnlyOlderFiles) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    struct row {
        std::wstring limit;
        bool old_wiped, recent_wiped;
    } rows[] = {
        {L"30days", true, false},
        {L"30-days", true, false},
        {L"1y", false, false},
        {L"2017-05-01", false, false},
        {L"20300101", true, true},
        {L"2020/01/01T12:00Z", false, false},
    };
    // Files are about 200 days and one hour old. "30days" takes only the old one, while "1y" and
    // both 2017 and 2020 dates take neither. "20300101" takes both, since they were written before
    // it.
    for (const auto& r : rows) {
        make_file(L"m/old.txt", 100);
        make_file(L"m/recent.txt", 100);
        // Set after writing, since make_file gives each file the current time on every row.
        set_write_time(sb.path(L"m/old.txt"), now - 200 * 86400);  // about 2025 or later: after 2020
        set_write_time(sb.path(L"m/recent.txt"), now - 3600);
        const program_result run =
            olvex({L"--wipe=file", L"--skip-confirm", L"--leave-dirs", L"--mod-time=" + r.limit, sb.path(L"m")});
        // done_exit_code(false) is 0 even under Wine, for rows where nothing was written.
        EXPECT_EQ(run.exit_code, done_exit_code(r.old_wiped || r.recent_wiped)) << utf8(r.limit) << run.output;
        EXPECT_EQ(path_exists(sb.path(L"m/old.txt")), !r.old_wiped) << utf8(r.limit);
        EXPECT_EQ(path_exists(sb.path(L"m/recent.txt")), !r.recent_wiped) << utf8(r.limit);
    }
}

TEST_F(file_jobs_test, SimulationChangesNothing) {
    const std::wstring tree = make_tree();
    const auto before = remaining(sb);
    const program_result run = olvex({L"--wipe=file", L"--skip-confirm", L"--simulation", tree});
    EXPECT_EQ(run.exit_code, done_exit_code()) << run.output;
    EXPECT_TRUE(holds(run.output, L"TEST SIMULATION ONLY\nReal data will not be removed\n")) << run.output;
    EXPECT_EQ(remaining(sb), before);
    // Simulation must leave not just the names but the bytes: c.txt still holds its 70000 marker
    // bytes.
    EXPECT_EQ(read_bytes(sb.path(L"t/sub/c.txt")), pattern_bytes(70000, "OBLIVAR-MARKER-"));
}

TEST_F(file_jobs_test, VerboseNamesEveryFile) {
    const std::wstring tree = make_tree();
    const program_result quiet = olvex({L"--wipe=file", L"--skip-confirm", L"--simulation", tree});
    const program_result verbose = olvex({L"--wipe=file", L"--skip-confirm", L"--simulation", L"--verbose", tree});
    // Only the verbose run names single files; the quiet run still reports the folder it works in.
    for (const wchar_t* name : {L"t/a.txt", L"t/sub/deeper/d.txt"}) {
        EXPECT_TRUE(holds(verbose.output, sb.path(name))) << verbose.output;
        EXPECT_FALSE(holds(quiet.output, sb.path(name))) << quiet.output;
    }
    EXPECT_TRUE(holds(quiet.output, L"WIPING FILES IN: ")) << quiet.output;
}

TEST_F(file_jobs_test, TreesDeeperThanAnyPathAreWipedWhole) {
    // POSIX: beyond PATH_MAX; Windows: beyond MAX_PATH (Wine hands the host whole paths).
    const int levels = native_separator() == L'/' ? 45 : 8;
    make_dirs(sb.path(L"deep"));
    make_deep_tree(sb.path(L"deep"), std::wstring(100, L'd'), levels, "deep secret");
    const program_result run = olvex({L"--wipe=file", L"--skip-confirm", sb.path(L"deep")});
    expect_done(run);
    EXPECT_FALSE(path_exists(sb.path(L"deep")));
}

TEST_F(file_jobs_test, AWildcardThatMatchesNothingIsNoSuccess) {
    const std::wstring tree = make_tree();
    const program_result run = olvex({L"--wipe=file", L"--skip-confirm", tree + native_separator() + L"*.none"});
    // A wildcard that matches nothing ends in exit 1 with a note, not in success, and the tree is
    // left as it was.
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_TRUE(holds(run.output, L"Note. Nothing matches the wildcard.")) << run.output;
    EXPECT_FALSE(holds(run.output, L"All Done OK")) << run.output;
    EXPECT_TRUE(path_exists(sb.path(L"t/a.txt")));
}

TEST_F(file_jobs_test, PathsGivenTwiceOrInsideAGivenFolderAreWipedOnce) {
    const std::wstring tree = make_tree();
    // The second tree, t/a.txt and t/sub are the 3 dropped. The message must appear exactly once.
    const program_result run =
        olvex({L"--wipe=file", L"--skip-confirm", tree, sb.path(L"t/a.txt"), tree, sb.path(L"t/sub")});
    expect_done(run);
    EXPECT_EQ(count_of(run.output, L"Paths given twice or inside another given folder are taken once (3 dropped)"), 1u)
        << run.output;
    EXPECT_EQ(remaining(sb), std::vector<std::wstring>{});
}

TEST_F(file_jobs_test, TheRootFolderOfTheSystemVolumeIsNoFilesJob) {
    // The driver makes a folder of the sandbox the system volume's root.
    const std::wstring tree = make_tree();
    const std::wstring root = tree + native_separator();
    const program_result run = olvex_images({L"--volume=" + root + L"|-|SYS|1|-|-", L"--system-volume=" + root},
                                            {L"--wipe=file", L"--skip-confirm", tree});
    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_TRUE(holds(run.output, L"Wiping the root folder of the system volume is prohibited")) << run.output;
    EXPECT_TRUE(path_exists(sb.path(L"t/a.txt")));
}

// As rm refuses them: "." and ".." name no entry that could be renamed and removed. They were
// once dropped as lying inside themselves, and the job then took every recycle bin instead.
TEST_F(file_jobs_test, APathEndingInDotsIsAnInputError) {
    const std::wstring tree = make_tree();
    make_file(L"data/Trash/files/kept.txt", 100);
    // XDG_DATA_HOME points into the sandbox, so kept.txt surviving shows no recycle bin was taken
    // instead.
    scoped_env data("XDG_DATA_HOME", sb.path(L"data"));
    const std::wstring sep(1, native_separator());
    // Both a trailing "." and a "." followed by a separator are refused with exit 2.
    for (const std::wstring& path : {tree + sep + L".", sb.path(L"t/sub") + sep + L"." + sep}) {
        const program_result run = olvex({L"--wipe=file", L"--skip-confirm", path});
        EXPECT_EQ(run.exit_code, 2) << run.output;
        EXPECT_TRUE(holds(run.output, L"A path may not end in \".\" or \"..\": name the folder itself")) << run.output;
    }
    EXPECT_TRUE(path_exists(sb.path(L"t/sub/c.txt")));
    EXPECT_TRUE(path_exists(sb.path(L"data/Trash/files/kept.txt")));
}

TEST_F(file_jobs_test, AMissingPathFails) {
    const program_result run = olvex({L"--wipe=file", L"--skip-confirm", sb.path(L"nothing-here")});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_TRUE(holds(run.output, L"FAILED: The operation failed")) << run.output;
}

// A path is the one named. On Linux "report.pdf " is another name than "report.pdf": nothing is
// wiped and the job fails as for any missing path (Windows drops a blank at a name's end itself,
// so there it names the file). A separator at the end names a folder: a file so named is refused
// with a line that names it.
TEST_F(file_jobs_test, APathIsTheOneNamed) {
    make_file(L"vol/report.pdf", 3000);
    make_file(L"notes", 2000);
    const std::wstring report = sb.path(L"vol/report.pdf"), notes = sb.path(L"notes");
#ifndef _WIN32
    // A set mode lets the test check later that the failed attempt left the permissions as they
    // were.
    ASSERT_EQ(chmod(vandel::to_os_bytes(report).c_str(), 0640), 0);
#endif
    const program_result blank = olvex({L"--wipe=file", L"-k", report + L" "});
#ifdef _WIN32
    EXPECT_EQ(blank.exit_code, done_exit_code()) << blank.output;
    EXPECT_FALSE(path_exists(report));
#else
    EXPECT_EQ(blank.exit_code, 1) << blank.output;
    EXPECT_TRUE(holds(blank.output, L"ERROR: Path not found\nPath: " + report + L" \n")) << blank.output;
    EXPECT_TRUE(holds(blank.output, L"FAILED: The operation failed")) << blank.output;
    EXPECT_EQ(read_bytes(report), pattern_bytes(3000, "OBLIVAR-MARKER-"));
    struct stat st {};
    ASSERT_EQ(stat(vandel::to_os_bytes(report).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif

    // A trailing separator after a file's name: the job fails, names that exact path and leaves
    // the file's bytes whole.
    const program_result slash = olvex({L"--wipe=file", L"-k", notes + native_separator()});
    EXPECT_EQ(slash.exit_code, 1) << slash.output;
    EXPECT_TRUE(holds(slash.output, L"Path: " + notes + native_separator() + L"\n")) << slash.output;
    EXPECT_TRUE(holds(slash.output, L"FAILED: The operation failed")) << slash.output;
    EXPECT_EQ(read_bytes(notes), pattern_bytes(2000, "OBLIVAR-MARKER-"));
}

TEST_F(file_jobs_test, APartlyDoneJobExitsWithFailureAndAbortOnErrorStops) {
    // The prefixes 1- and 2- are there so the held file comes first, which lets --abort-on-error
    // show that the job stopped before the free one.
    make_file(L"p/1-held.txt", 5000);
    make_file(L"p/2-free.txt", 5000);
    // Held open without sharing, the file can't be wiped.
    vandel::file_stream held(sb.path(L"p/1-held.txt"), vandel::open_read_write | vandel::open_share_none);
    ASSERT_TRUE(held.is_open());

    const program_result stop =
        olvex({L"--wipe=file", L"--skip-confirm", L"--abort-on-error", L"--verbose", sb.path(L"p")});
    EXPECT_EQ(stop.exit_code, 1) << stop.output;
    EXPECT_TRUE(path_exists(sb.path(L"p/2-free.txt"))) << stop.output;

    // Without abort, the free file is wiped and the held one stays, so the job exits 1 with the
    // partly-done warning.
    const program_result partly = olvex({L"--wipe=file", L"--skip-confirm", sb.path(L"p")});
    EXPECT_EQ(partly.exit_code, 1) << partly.output;
    EXPECT_TRUE(holds(partly.output, L"WARNING: Some tasks were not completely successful")) << partly.output;
    EXPECT_FALSE(path_exists(sb.path(L"p/2-free.txt")));
    EXPECT_TRUE(path_exists(sb.path(L"p/1-held.txt")));
    held.close();
    // After the handle closes, the held file still holds its original bytes.
    EXPECT_EQ(read_bytes(sb.path(L"p/1-held.txt")), pattern_bytes(5000, "OBLIVAR-MARKER-"));
}

// A file the system says is in use fails with the busy reason and is left whole: on Linux a
// running program's file, on Windows one another program holds open without sharing.
TEST_F(file_jobs_test, AFileInUseFailsBusyAndStaysWhole) {
    make_dirs(sb.path(L"p"));
#ifdef _WIN32
    const std::wstring name = L"held.txt";
    const std::wstring target = sb.path(L"p/" + name);
    const std::string bytes = "held";
    write_bytes(target, bytes);
    vandel::win32::scoped_handle holder(
        CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
#else
    const std::wstring name = L"program";
    const std::wstring target = sb.path(L"p/" + name);
    running_copy holder(sb, target);
    // On POSIX the busy file is a copy of a running program; the test skips where the sandbox
    // cannot run one.
    if (!holder.running()) GTEST_SKIP() << "no program can be run from the sandbox here";
    const std::string bytes = holder.bytes();
#endif
    const program_result run = olvex({L"--wipe=file", L"--skip-confirm", target});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_TRUE(holds(run.output, name + L" ... FAIL\nERROR: Busy error\nNote. It is in use by another program or by "
                                         L"the system.\n"))
        << run.output;
    // The reason must be busy, not access denied, and the file's bytes must be unchanged
    // afterwards.
    EXPECT_FALSE(holds(run.output, L"Access denied")) << run.output;
#ifdef _WIN32
    // The handle shares nothing, so it is released before the test reads the file back.
    holder.reset();
#endif
    EXPECT_EQ(read_bytes(target), bytes);
}

}  // namespace
}  // namespace oblivar::test
