// Free-space and recycle-bin jobs with the system's own target provider, on a small tmpfs the
// test mounts and on a Trash in the sandbox (HOME and XDG_DATA_HOME point there).
#include "engine/drives.h"
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/env.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "tests/support/sandbox_trash.h"
#include "vandel/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace oblivar::test;

TEST(EngineFreeSpacePosix, FillsTheFreeSpaceAndLeavesOnlyWhatWasThere) {
    sandbox sb;
    scoped_tmpfs fs(sb, sb.path(L"fs"), 2048);
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    write_bytes(sb.path(L"fs/keep.txt"), "keep");
    // The volume's own bin (its top folder's .Trash-uid) is emptied first.
    const std::wstring trash = L"fs/.Trash-" + std::to_wstring(getuid());
    make_dirs(sb.path(trash + L"/files"));
    make_dirs(sb.path(trash + L"/info"));
    write_bytes(sb.path(trash + L"/files/old.txt"), "old");
    write_bytes(sb.path(trash + L"/info/old.txt.trashinfo"), "[Trash Info]\n");
    ASSERT_EQ(olvex::volume_root(fs.path()), fs.path() + L"/");

    olvex::job_options o = job_of(olvex::job_free_space);
    o.empty_recycler = 1;
    job_runner job;
    EXPECT_EQ(job.run({fs.path()}, o), olvex::state_done) << job.dump();
    EXPECT_EQ(list_tree(fs.path()), (std::vector<std::wstring>{L".Trash-" + std::to_wstring(getuid()) + L"/",
                                                               L".Trash-" + std::to_wstring(getuid()) + L"/files/",
                                                               L".Trash-" + std::to_wstring(getuid()) + L"/info/",
                                                               L"keep.txt"}));
    EXPECT_EQ(read_bytes(sb.path(L"fs/keep.txt")), "keep");
    EXPECT_GT(job.status.done_bytes, 1024 * 1024);
    EXPECT_TRUE(job.has(L"Emptying Recycler ... OK"));
    EXPECT_TRUE(job.has_block({L"Cleaning Free Space", L"", L"Finished OK"}));
    EXPECT_TRUE(job.has(L"Volumes: 1"));
}

TEST(EngineFreeSpacePosix, AFolderThatIsNotThereFailsTheAnalysis) {
    sandbox sb;
    job_runner job;
    EXPECT_EQ(job.run({sb.path(L"none")}, job_of(olvex::job_free_space)), olvex::state_failed) << job.dump();
    EXPECT_TRUE(job.has_block({L"ERROR: Path not found", L"Note. Volume path is invalid"}));
}

TEST(EngineRecycleBinPosix, WipesTheUsersTrash) {
    sandbox sb;
    const sandbox_trash sandbox_bin(sb);
    const std::wstring& trash = sandbox_bin.folder;
    // The bin of the sandbox's volume must be the sandbox's Trash, or nothing runs.
    const std::wstring bin = olvex::recycler_folder(sb.root());
    ASSERT_EQ(bin, trash + L"/");
    sb.require_inside(vandel::remove_trailing_separator(bin));

    job_runner job;
    EXPECT_EQ(job.run({sb.root()}, job_of(olvex::job_recycler)), olvex::state_done) << job.dump();
    EXPECT_TRUE(is_directory(trash));
    EXPECT_TRUE(list_tree(trash).empty());
    EXPECT_EQ(read_bytes(sb.path(L"other.txt")), "other");
    EXPECT_TRUE(job.has(L"Recycler: " + trash + L"/"));
    EXPECT_TRUE(job.has(L"a.txt ... OK"));
    EXPECT_TRUE(job.has(L"b.txt ... OK"));
    EXPECT_EQ(job.status.file_count, 4);
}

// A freedesktop Trash keeps no settings file of its own: a desktop.ini in it is one the user
// deleted, and is wiped like any file, with its record, and nothing of it is left on the medium
// once the bin is emptied. The Trash lies on an ext4 image (HOME and XDG_DATA_HOME point there).
TEST(EngineRecycleBinPosix, EveryDesktopIniInTheTrashIsTheUsersAndIsWipedClean) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 32, "mkfs.ext4 -q -F", "ext4");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    const scoped_env home("HOME", sb.path(L"mnt/home"));
    const scoped_env data("XDG_DATA_HOME", sb.path(L"mnt/home/.local/share"));
    const std::wstring trash = sb.path(L"mnt/home/.local/share/Trash");
    make_dirs(trash + L"/files/dir");
    make_dirs(trash + L"/info");
    const struct {
        const wchar_t* rel;
        std::string marker;
    } files[] = {
        {L"files/desktop.ini", "TRASHED-DESKTOP-INI:"},
        {L"info/desktop.ini.trashinfo", "ITS-RECORD:"},
        {L"files/dir/DeskTop.INI", "IN-A-TRASHED-FOLDER:"},
        {L"info/dir.trashinfo", "THE-FOLDERS-RECORD:"},
        {L"info/Desktop.ini", "A-STRAY-ONE-IN-INFO:"},
    };
    for (const auto& f : files) write_bytes(trash + L"/" + f.rel, pattern_bytes(8192, f.marker));
    sync_volume(fs.path());
    ASSERT_EQ(olvex::recycler_folder(fs.path()), trash + L"/");
    sb.require_inside(trash);

    job_runner job;
    EXPECT_EQ(job.run({fs.path()}, job_of(olvex::job_recycler)), olvex::state_done) << job.dump();
    for (const wchar_t* line : {L"desktop.ini ... OK", L"DeskTop.INI ... OK", L"Desktop.ini ... OK"})
        EXPECT_TRUE(job.has(line)) << job.dump();
    EXPECT_TRUE(list_tree(trash).empty() || list_tree(trash) == (std::vector<std::wstring>{L"files/", L"info/"}))
        << testing::PrintToString(list_tree(trash));
    fs.release();
    for (const auto& f : files)
        EXPECT_EQ(marker_bytes(sb.path(L"ext4.img"), f.marker), 0u) << f.marker << " is left on the image";
}

}  // namespace
