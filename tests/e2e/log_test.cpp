// Log files: the folder of --output or of the settings, an explicit file, the byte-order mark,
// NONE, a missing folder, runs in the same second; and the settings file a run migrates.
#include "tests/e2e/e2e.h"
#include "services/log_names.h"
#include "vandel/clock.h"
#include "vandel/folders.h"
#include "vandel/map_settings.h"

#include <algorithm>

namespace oblivar::test {
namespace {

using log_test = e2e_test;

// Keeps the names list_tree gives that start with "zy-" and end with ".log". A file such as "my
// job.log" or one in a subfolder is not counted. The names stay relative, so callers prefix the
// folder again.
std::vector<std::wstring> logs_in(const std::wstring& folder) {
    std::vector<std::wstring> found;
    for (const auto& name : list_tree(folder))
        if (name.compare(0, 3, L"zy-") == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, L".log") == 0)
            found.push_back(name);
    return found;
}

// Two runs log into one folder: the first plain, the second with --bom. Each must create a fresh
// file and leave every existing one alone.
TEST_F(log_test, OutputFolderGetsOneNewLogPerRunWithOrWithoutMark) {
    make_dirs(sb.path(L"logs"));
    make_file(L"x.txt", 10);
    // Logs of earlier runs hold every name of the next seconds: the new runs must choose others.
    const int64_t now = vandel::now_s();
    std::vector<std::wstring> earlier;
    // From one second before now to thirty seconds after, inclusive, that is 32 names, made with
    // the same naming function the program uses. A run started within that window can't take its
    // plain name.
    for (int64_t t = now - 1; t <= now + 30; ++t) {
        earlier.push_back(olvex::log_file_name(vandel::user_name(), t, false));
        write_bytes(sb.path(L"logs/" + earlier.back()), "EARLIER LOG\n");
    }
    const program_result first =
        olvex({L"--wipe=file", L"-k", L"--simulation", L"--output=" + sb.path(L"logs"), sb.path(L"x.txt")});
    const program_result second = olvex(
        {L"--wipe=file", L"-k", L"--simulation", L"--bom", L"--output=" + sb.path(L"logs"), sb.path(L"x.txt")});
    ASSERT_EQ(first.exit_code, done_exit_code()) << first.output;
    ASSERT_EQ(second.exit_code, done_exit_code()) << second.output;
    // None of the 32 earlier files may be overwritten or appended to.
    for (const auto& name : earlier) EXPECT_EQ(read_bytes(sb.path(L"logs/" + name)), "EARLIER LOG\n");
    std::vector<std::wstring> logs;
    // The new logs are those in the folder but not among the earlier names. Exactly two means each
    // run made one file.
    for (const auto& name : logs_in(sb.path(L"logs")))
        if (std::find(earlier.begin(), earlier.end(), name) == earlier.end()) logs.push_back(name);
    ASSERT_EQ(logs.size(), 2u);
    std::string with_mark, without_mark;
    for (const auto& name : logs) {
        EXPECT_NE(name.find(L"Z-"), std::wstring::npos) << utf8(name);  // "-1", "-2" before ".log"
        const std::string bytes = read_bytes(sb.path(L"logs/" + name));
        (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? with_mark : without_mark) = bytes;
    }
    // Both must exist: the file starting with the UTF-8 byte-order mark EF BB BF comes from the
    // --bom run, the other from the plain run.
    ASSERT_FALSE(with_mark.empty());
    ASSERT_FALSE(without_mark.empty());
    // The plain log holds the job header, and the marked log holds the job's successful ending, so
    // both runs wrote whole logs.
    EXPECT_NE(without_mark.find("JOB TYPE:   Wipe File Data"), std::string::npos);
    EXPECT_NE(with_mark.find(utf8(done_ending())), std::string::npos);
#ifdef _WIN32
    // Line ends in the log follow the platform: CRLF on Windows, no CR at all elsewhere.
    EXPECT_NE(without_mark.find("Analysis Complete\r\n"), std::string::npos);
#else
    EXPECT_EQ(without_mark.find('\r'), std::string::npos);
#endif
}

TEST_F(log_test, OutputMayNameTheFileItselfOrNone) {
    make_file(L"x.txt", 10);
    // A name with a blank and no "zy-" prefix: --output may name the log file itself, not only a
    // folder.
    const std::wstring file = sb.path(L"my job.log");
    EXPECT_EQ(olvex({L"--wipe=file", L"-k", L"--simulation", L"--output=" + file, sb.path(L"x.txt")}).exit_code,
              done_exit_code());
    EXPECT_NE(read_bytes(file).find("Wipe File Data"), std::string::npos);

    // "NoNe" in mixed case still turns logging off. The run must then show no warning, such as the
    // one printed when a log can't be opened.
    const program_result none =
        olvex({L"--wipe=file", L"-k", L"--simulation", L"--output=NoNe", sb.path(L"x.txt")});
    EXPECT_EQ(none.exit_code, done_exit_code());
    EXPECT_FALSE(holds(none.output, L"WARNING - ")) << none.output;
}

TEST_F(log_test, TheLogAskedForIsANewFileOrNothingIsWiped) {
    make_file(L"x.txt", 10);
    const std::string kept = read_bytes(sb.path(L"x.txt"));

    // A log that can't be made stops the job before it starts.
    const std::wstring missing = sb.path(L"no-such-folder/job.log");
    // The folder of the log doesn't exist. The run must exit 1 with exactly this error and the
    // note that nothing was wiped, and print nothing else.
    const program_result failed = olvex({L"--wipe=file", L"-k", L"--output=" + missing, sb.path(L"x.txt")});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.output, utf8(L"ERROR - Failed to create log file: " + missing + L"\nNothing was wiped.\n\n"));

    // An existing file, or a link in its place, is never emptied or written: an input error.
    const std::wstring old_log = sb.path(L"old.log"), victim = sb.path(L"victim.txt");
    write_bytes(old_log, "last week's log\n");
    write_bytes(victim, "someone else's file\n");
    // old.log is always tested; each link is added only when make_link succeeds, so the loop
    // covers one to three names.
    std::vector<std::wstring> taken{old_log};
    if (make_link(sb.path(L"planted.log"), victim, false)) taken.push_back(sb.path(L"planted.log"));
    if (make_link(sb.path(L"dangling.log"), sb.path(L"nowhere.txt"), false)) taken.push_back(sb.path(L"dangling.log"));
    for (const auto& name : taken) {
        // Each taken name is refused as an input error (exit 2) before any job starts.
        const program_result refused = olvex({L"--wipe=file", L"-k", L"--output=" + name, sb.path(L"x.txt")});
        EXPECT_EQ(refused.exit_code, 2) << refused.output;
        EXPECT_TRUE(holds(refused.output, L"\nInput error:\n\nThe log file exists already: " + name + L"\n\n"))
            << refused.output;
    }
    EXPECT_EQ(read_bytes(old_log), "last week's log\n");
    // The file behind the planted link keeps its text, so the program neither followed the link
    // nor truncated through it.
    EXPECT_EQ(read_bytes(victim), "someone else's file\n");
    // The dangling link's target was not created either, so opening the log did not follow the
    // link.
    EXPECT_FALSE(path_exists(sb.path(L"nowhere.txt")));
    // After all the refused runs, the wipe target is unchanged.
    EXPECT_EQ(read_bytes(sb.path(L"x.txt")), kept);
}

TEST_F(log_test, InputErrorsReachTheLogToo) {
    make_dirs(sb.path(L"logs"));
    // The path "x" is never made and the scheme is bad; the run still writes its input error into
    // the folder given by --output.
    EXPECT_EQ(olvex({L"--wipe=file", L"--scheme=x", L"--output=" + sb.path(L"logs"), sb.path(L"x")}).exit_code, 2);
    const auto logs = logs_in(sb.path(L"logs"));
    // Exactly one log appears, and it holds the same message the console report gives.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(read_bytes(sb.path(L"logs/" + logs[0])).find("Invalid wiping scheme value"), std::string::npos);
}

TEST_F(log_test, APortableCopyKeepsItsSettingsAndLogsBesideItself) {
    // A copy with a "zy-bin" folder is portable: settings.dat there, logs in zy-log beside it.
    const std::wstring program = copy_program(L"prog");
    make_dirs(sb.path(L"prog/zy-bin"));
    make_dirs(sb.path(L"prog/zy-log"));
    {
        // The settings are written in the binary form the program reads from zy-bin/settings.dat,
        // with LOG_USER turned off.
        vandel::map_settings<std::wstring> settings;
        settings.set_string(L"OLVEX_VERSION", L"5.2.0");
        settings.set_bool(L"LOG_USER", false);
        ASSERT_TRUE(settings.save_binary_file(sb.path(L"prog/zy-bin/settings.dat")));
    }
    make_file(L"x.txt", 10);
    const program_result run = run_program(program, {L"--wipe=file", L"-k", sb.path(L"x.txt")}, "", io_);
    EXPECT_EQ(run.exit_code, done_exit_code()) << run.output;
    const auto logs = logs_in(sb.path(L"prog/zy-log"));
    ASSERT_EQ(logs.size(), 1u);
    // The search starts after the "zy-" prefix: with LOG_USER false, the rest of the name has no
    // dash at all.
    EXPECT_EQ(logs[0].find(L'-', 3), std::wstring::npos) << "LOG_USER false: no user part";
    EXPECT_NE(read_bytes(sb.path(L"prog/zy-log/" + logs[0])).find(utf8(done_ending())), std::string::npos);
}

#ifndef _WIN32
// The per-user settings file of an installed copy: Linux reads it from $XDG_CONFIG_HOME, which
// the test launcher made private to this test.
TEST_F(log_test, SettingsOfAnOlderVersionAreMigratedAndTheirLogFolderUsed) {
    std::wstring config;
    // The app-data folder must lie in the sandbox or in a private test-tmp folder. Otherwise the
    // test stops before it writes any settings.
    ASSERT_TRUE(vandel::known_folder(vandel::folder_app_data, config));
    ASSERT_TRUE(sb.contains(config) || config.find(L"/test-tmp/") != std::wstring::npos) << utf8(config);
    make_dirs(config + L"Tarnhollow");
    const std::wstring file = config + L"Tarnhollow/Olvex Main.cfg";
    make_dirs(sb.path(L"logs"));
    {
        // Settings of the older version 5.1.9: some keys are kept by the migration and others
        // dropped, and LOG_LOCATION points at the sandbox.
        vandel::map_settings<std::wstring> old;
        old.set_string(L"OLVEX_VERSION", L"5.1.9");
        old.set_bool(L"SAVE_LOG", true);
        old.set_int(L"THEME", 3);
        old.set_string(L"LOG_LOCATION", sb.path(L"logs"));
        old.set_bool(L"LOG_USER", false);
        old.set_int(L"MAX_LOG_SIZE", 7);
        ASSERT_TRUE(old.save_binary_file(file));
    }
    make_file(L"x.txt", 10);
    EXPECT_EQ(olvex({L"--wipe=file", L"-k", sb.path(L"x.txt")}).exit_code, 0);

    vandel::map_settings<std::wstring> now;
    // After one run the file is rewritten: the version reads 5.2.0, SAVE_LOG and THEME report type
    // 0, and MAX_LOG_SIZE still reads 7.
    ASSERT_TRUE(now.load_file(file));
    EXPECT_EQ(now.get_string(L"OLVEX_VERSION", L""), L"5.2.0");
    EXPECT_EQ(now.type(L"SAVE_LOG"), 0);
    EXPECT_EQ(now.type(L"THEME"), 0);
    EXPECT_EQ(now.get_int(L"MAX_LOG_SIZE", 0, 0, 100), 7);
    // The run logged into the folder from LOG_LOCATION, under a name without a user part.
    const auto logs = logs_in(sb.path(L"logs"));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].find(L'-', 3), std::wstring::npos) << "LOG_USER false: no user part";
    // The settings' folder is no place for a file name: a missing one means no log.
    remove_tree(sb.path(L"logs"));
    make_file(L"y.txt", 10);
    // The run still finishes with exit 0, only warning that the log failed to open. The missing
    // folder is not made again.
    const program_result run = olvex({L"--wipe=file", L"-k", sb.path(L"y.txt")});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(holds(run.output, L"WARNING - Failed to open log file: ")) << run.output;
    EXPECT_FALSE(path_exists(sb.path(L"logs")));
    // The settings folder is removed so that no later run reads these settings.
    remove_tree(config + L"Tarnhollow");
}
#endif

}  // namespace
}  // namespace oblivar::test
