// Linux only: the Windows build's olvex under Wine takes nothing on Wine's word. Wine names a
// btrfs volume "NTFS", whose rule would call an overwrite in place: the wipe is told as not
// proved, and the image shows why. Wine's shell counts and empties the Linux Trash of the home
// folder, unwritten, whatever drive's recycle bin it is asked about: it is never asked.
#include "tests/e2e/e2e.h"
#include "tests/e2e/posix/windows_olvex.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox_trash.h"

#include <memory>

namespace oblivar::test {
namespace {

using wine_word_test = e2e_test;

TEST_F(wine_word_test, AFileWipedOnABtrfsDriveIsToldAndIsNoSuccess) {
    const std::wstring image = sb.path(L"btrfs.img");
    scoped_image_fs fs(sb, image, sb.path(L"mnt"), 256, "mkfs.btrfs -q -f", "btrfs");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    sb.require_inside(fs.path());
    auto windows = std::make_unique<windows_olvex>(sb, io_);
    if (!windows->ready()) GTEST_SKIP() << windows->skip();
    ASSERT_TRUE(windows->share_as_e(fs.path()));
    const std::string marker = "OBLIVAR-BTRFS-UNDER-WINE-5c1e0b-";
    write_bytes(fs.path() + L"/secret.txt", pattern_bytes(1 << 20, marker));
    sync_volume(fs.path());

    const program_result run =
        windows->run({L"--wipe=file", L"-k", L"--scheme=zero", L"--verify=last", L"E:\\secret.txt"});
    expect_told_under_wine(run);
    EXPECT_TRUE(holds(run.output, L"secret.txt ... WARN\n" + wine_told)) << run.output;
    EXPECT_FALSE(path_exists(fs.path() + L"/secret.txt"));
    windows.reset();  // its Wine server gone first, nothing holds the volume
    fs.release();
    // What the line told of: btrfs wrote the overwrite to new blocks, the old ones stay.
    EXPECT_GT(marker_bytes(image, marker), 0u);
}

// A drive's recycle bin as Windows keeps it: one user's folder with a deleted file, its record
// and the folder's settings.
const std::wstring bin_user = L"$Recycle.Bin/S-1-5-21-7/";
const std::string in_the_bin = "OBLIVAR-IN-THE-BIN-";
void make_drive_bin(const std::wstring& root) {
    make_dirs(root + L"/" + bin_user);
    write_bytes(root + L"/" + bin_user + L"$RAB12CD.txt", pattern_bytes(20000, in_the_bin));
    write_bytes(root + L"/" + bin_user + L"$IAB12CD.txt", "record");
    write_bytes(root + L"/" + bin_user + L"desktop.ini", "settings");
}

// The Linux Trash of this run's HOME (Wine's recycle bin) holds a file of its own.
void fill_linux_trash(const sandbox_trash& trash) {
    write_bytes(trash.folder + L"/files/deleted.txt", pattern_bytes(20000, "OBLIVAR-LINUX-TRASH-"));
    write_bytes(trash.folder + L"/info/deleted.txt.trashinfo",
                "[Trash Info]\nPath=/home/user/deleted.txt\nDeletionDate=2024-05-01T10:00:00\n");
}

const std::wstring not_emptied = L"Note. Under Wine the system's emptying of a recycle bin deletes the Linux Trash of "
                                 L"the home folder, unwritten, instead of this bin: it is not used, and the recycle "
                                 L"bin was not emptied.";

TEST_F(wine_word_test, CleaningFreeSpaceWithTheBinOptionLeavesTheLinuxTrashAndSaysSo) {
    const sandbox_trash trash(sb);  // this run's HOME, and so Wine's Linux Trash, in the sandbox
    fill_linux_trash(trash);
    const std::vector<std::wstring> in_trash = list_tree(trash.folder);
    scoped_tmpfs fs(sb, sb.path(L"fs"), 2048);
    if (!fs.mounted()) GTEST_SKIP() << "a tmpfs can't be mounted here";
    sb.require_inside(fs.path());
    make_drive_bin(fs.path());
    const std::vector<std::wstring> on_the_drive = list_tree(fs.path());
    const windows_olvex windows(sb, io_);
    if (!windows.ready()) GTEST_SKIP() << windows.skip();
    ASSERT_TRUE(windows.share_as_e(fs.path()));

    const program_result run = windows.run({L"--wipe=fspc", L"-k", L"-e", L"--scheme=zero", L"E:"});
    expect_told_under_wine(run);
    EXPECT_TRUE(holds(run.output, L"Emptying Recycler ... FAIL\nERROR: Not available\n" + not_emptied)) << run.output;
    EXPECT_EQ(list_tree(trash.folder), in_trash);
    EXPECT_EQ(read_bytes(trash.folder + L"/files/deleted.txt"), pattern_bytes(20000, "OBLIVAR-LINUX-TRASH-"));
    // The drive's bin is as it was; the fill left nothing behind.
    EXPECT_EQ(list_tree(fs.path()), on_the_drive);
    EXPECT_EQ(read_bytes(fs.path() + L"/" + bin_user + L"$RAB12CD.txt"), pattern_bytes(20000, in_the_bin));
}

// The shell under Wine counts the Linux Trash for every drive: a drive's bin is judged by what it
// holds itself. Wiped, it holds nothing, so it is neither told as changed while the job ran nor
// as not emptied.
TEST_F(wine_word_test, ADrivesBinIsJudgedByWhatItHoldsNotByTheLinuxTrash) {
    const sandbox_trash trash(sb);
    fill_linux_trash(trash);
    const std::vector<std::wstring> in_trash = list_tree(trash.folder);
    scoped_tmpfs fs(sb, sb.path(L"fs"), 2048);
    if (!fs.mounted()) GTEST_SKIP() << "a tmpfs can't be mounted here";
    sb.require_inside(fs.path());
    make_drive_bin(fs.path());
    const windows_olvex windows(sb, io_);
    if (!windows.ready()) GTEST_SKIP() << windows.skip();
    ASSERT_TRUE(windows.share_as_e(fs.path()));

    const program_result run = windows.run({L"--wipe=rcyc", L"-k", L"--scheme=zero", L"E:"});
    expect_told_under_wine(run);
    EXPECT_TRUE(holds(run.output, L"$RAB12CD.txt ... WARN\n" + wine_told)) << run.output;
    EXPECT_FALSE(holds(run.output, L"Something was put in this recycle bin")) << run.output;
    EXPECT_FALSE(holds(run.output, L"... FAIL")) << run.output;
    EXPECT_TRUE(holds(run.output, L"Failed Items: 0\n")) << run.output;
    EXPECT_EQ(list_tree(fs.path()),
              (std::vector<std::wstring>{L"$Recycle.Bin/", L"$Recycle.Bin/S-1-5-21-7/", L"$Recycle.Bin/S-1-5-21-7/desktop.ini"}));
    EXPECT_EQ(list_tree(trash.folder), in_trash);
}

}  // namespace
}  // namespace oblivar::test
