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
#include "vandel/os_text.h"

#include <unistd.h>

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

// Wine names what a handle on "report.pdf " has open "report.pdf", whichever it is: a Linux link
// of that name to its neighbour is told by what it opens, never taken for a file of its own.
TEST_F(wine_word_test, ALinkNamedAsItsTargetIsReadBeforeItsEndIsNoFileOfItsOwn) {
    const windows_olvex windows(sb, io_);
    if (!windows.ready()) GTEST_SKIP() << windows.skip();
    make_dirs(sb.path(L"drive/t"));
    write_bytes(sb.path(L"drive/t/report.pdf"), pattern_bytes(5000, "OBLIVAR-KEEP-"));
    ASSERT_EQ(symlink("report.pdf", vandel::to_os_bytes(sb.path(L"drive/t/report.pdf ")).c_str()), 0);
    sb.require_inside(sb.path(L"drive"));
    ASSERT_TRUE(windows.share_as_e(sb.path(L"drive")));

    const program_result run = windows.run({L"--wipe=file", L"-k", L"--scheme=zero", L"\\\\?\\E:\\t\\report.pdf "});
    EXPECT_TRUE(holds(run.output, L"Warning: File is a symbolic link. Only the link will be removed.")) << run.output;
    EXPECT_EQ(read_bytes(sb.path(L"drive/t/report.pdf")), pattern_bytes(5000, "OBLIVAR-KEEP-")) << run.output;
}

const std::wstring bin_user = L"$Recycle.Bin/S-1-5-21-7/";
const std::string in_the_bin = "OBLIVAR-IN-THE-BIN-";
const std::string in_the_trash = "OBLIVAR-LINUX-TRASH-";

// Drive E: a tmpfs whose recycle bin is as Windows keeps it (one user's folder with a deleted
// file, its record and the folder's settings); the Linux Trash of this run's HOME, Wine's recycle
// bin, holds a file of its own.
class wine_bin_test : public e2e_test {
protected:
    void SetUp() override {
        e2e_test::SetUp();
        write_bytes(trash_.folder + L"/files/deleted.txt", pattern_bytes(20000, in_the_trash));
        write_bytes(trash_.folder + L"/info/deleted.txt.trashinfo",
                    "[Trash Info]\nPath=/home/user/deleted.txt\nDeletionDate=2024-05-01T10:00:00\n");
        in_trash_ = list_tree(trash_.folder);
        fs_ = std::make_unique<scoped_tmpfs>(sb, sb.path(L"fs"), 2048);
        if (!fs_->mounted()) GTEST_SKIP() << "a tmpfs can't be mounted here";
        sb.require_inside(fs_->path());
        make_dirs(fs_->path() + L"/" + bin_user);
        write_bytes(fs_->path() + L"/" + bin_user + L"$RAB12CD.txt", pattern_bytes(20000, in_the_bin));
        write_bytes(fs_->path() + L"/" + bin_user + L"$IAB12CD.txt", "record");
        write_bytes(fs_->path() + L"/" + bin_user + L"desktop.ini", "settings");
        windows_ = std::make_unique<windows_olvex>(sb, io_);
        if (!windows_->ready()) GTEST_SKIP() << windows_->skip();
        ASSERT_TRUE(windows_->share_as_e(fs_->path()));
    }
    // Expects the Linux Trash as it was.
    void expect_trash_untouched() {
        EXPECT_EQ(list_tree(trash_.folder), in_trash_);
        EXPECT_EQ(read_bytes(trash_.folder + L"/files/deleted.txt"), pattern_bytes(20000, in_the_trash));
    }

    const sandbox_trash trash_{sb};
    std::vector<std::wstring> in_trash_;
    std::unique_ptr<scoped_tmpfs> fs_;
    std::unique_ptr<windows_olvex> windows_;  // its Wine server ends before the tmpfs goes
};

TEST_F(wine_bin_test, CleaningFreeSpaceWithTheBinOptionLeavesTheLinuxTrashAndSaysSo) {
    const std::vector<std::wstring> on_the_drive = list_tree(fs_->path());
    const program_result run = windows_->run({L"--wipe=fspc", L"-k", L"-e", L"--scheme=zero", L"E:"});
    // The bin that was to be emptied stays: the job left something, beyond what Wine hides.
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_TRUE(holds(run.output, wine_told)) << run.output;
    EXPECT_TRUE(holds(run.output, partly_ending)) << run.output;
    EXPECT_TRUE(holds(run.output, L"Emptying Recycler ... FAIL\nERROR: Not available\nNote. Under Wine the system's "
                                  L"emptying of a recycle bin deletes the Linux Trash of the home folder, unwritten, "
                                  L"instead of this bin: it is not used, and the recycle bin was not emptied."))
        << run.output;
    expect_trash_untouched();
    // The drive's bin is as it was; the fill left nothing behind.
    EXPECT_EQ(list_tree(fs_->path()), on_the_drive);
    EXPECT_EQ(read_bytes(fs_->path() + L"/" + bin_user + L"$RAB12CD.txt"), pattern_bytes(20000, in_the_bin));
}

// The shell under Wine counts the Linux Trash for every drive: a drive's bin is judged by what it
// holds itself. Wiped, it holds nothing, so it is neither told as changed while the job ran nor
// as not emptied.
TEST_F(wine_bin_test, ADrivesBinIsJudgedByWhatItHoldsNotByTheLinuxTrash) {
    const program_result run = windows_->run({L"--wipe=rcyc", L"-k", L"--scheme=zero", L"E:"});
    expect_told_under_wine(run);
    EXPECT_TRUE(holds(run.output, L"$RAB12CD.txt ... WARN\n" + wine_told)) << run.output;
    EXPECT_FALSE(holds(run.output, L"Something was put in this recycle bin")) << run.output;
    EXPECT_FALSE(holds(run.output, L"... FAIL")) << run.output;
    EXPECT_TRUE(holds(run.output, L"Failed Items: 0\n")) << run.output;
    EXPECT_EQ(list_tree(fs_->path()), (std::vector<std::wstring>{L"$Recycle.Bin/", L"$Recycle.Bin/S-1-5-21-7/",
                                                                 L"$Recycle.Bin/S-1-5-21-7/desktop.ini"}));
    expect_trash_untouched();
}

}  // namespace
}  // namespace oblivar::test
