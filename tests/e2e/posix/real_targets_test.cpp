// Linux only: olvex on this machine's own target provider, pointed only at what the test made:
// an ext4 image on the guarded loop device (a file wiped there leaves no trace in the image), a
// small tmpfs (free space) and the Trash of a HOME inside that tmpfs.
#include "tests/e2e/e2e.h"
#include "tests/e2e/posix/windows_olvex.h"
#include "tests/support/env.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "vandel/os_text.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace oblivar::test {
namespace {

using real_targets_test = e2e_test;

// True when path is the root of a tmpfs of at most max_bytes: nothing else may be filled.
bool is_small_tmpfs(const std::wstring& path, uint64_t max_bytes) {
    struct statfs s {};
    return statfs(vandel::to_os_bytes(path).c_str(), &s) == 0 && s.f_type == TMPFS_MAGIC &&
           static_cast<uint64_t>(s.f_blocks) * static_cast<uint64_t>(s.f_bsize) <= max_bytes;
}

TEST_F(real_targets_test, AFileWipedOnExt4LeavesNoTraceInTheImage) {
    const std::wstring image = sb.path(L"ext4.img");
    write_bytes(image, std::string(16 << 20, '\0'));
    const std::string mkfs = "mkfs.ext4 -q -F " + vandel::to_os_bytes(image) + " >/dev/null 2>&1";
    if (std::system(mkfs.c_str()) != 0) GTEST_SKIP() << "mkfs.ext4 is not available";
    const std::string marker = pattern_bytes(256 << 10, "SECRET-MARKER-7731:");
    {
        scoped_loop_device loop(sb, image);
        if (!loop.attached()) GTEST_SKIP() << "no loop device here";
        const std::wstring mnt = sb.path(L"mnt");
        make_dirs(mnt);
        if (mount(vandel::to_os_bytes(loop.device()).c_str(), vandel::to_os_bytes(mnt).c_str(), "ext4", 0, nullptr) != 0)
            GTEST_SKIP() << "the ext4 image can't be mounted here";
        write_bytes(mnt + L"/secret.txt", marker);
        sync();
        const program_result run = olvex({L"--wipe=file", L"-k", mnt + L"/secret.txt"});
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_FALSE(path_exists(mnt + L"/secret.txt"));
        umount2(vandel::to_os_bytes(mnt).c_str(), 0);
    }
    const std::string bytes = read_bytes(image);
    EXPECT_EQ(bytes.find("SECRET-MARKER-7731:"), std::string::npos) << "the marker survived in the image";
}

// A 16 MiB ext4 image (4 KiB blocks) on the guarded loop device, mounted at mnt/ in the sandbox
// with keep.txt on it; skip() says why where it can't be had.
class small_ext4 {
public:
    explicit small_ext4(const sandbox& sb) {
        const std::wstring image = sb.path(L"ext4.img");
        write_bytes(image, std::string(16 << 20, '\0'));
        const std::string mkfs = "mkfs.ext4 -q -F -b 4096 " + vandel::to_os_bytes(image) + " >/dev/null 2>&1";
        if (std::system(mkfs.c_str()) != 0) {
            skip_ = "mkfs.ext4 is not available";
            return;
        }
        loop_ = std::make_unique<scoped_loop_device>(sb, image);
        if (!loop_->attached()) {
            skip_ = "no loop device here";
            return;
        }
        mount_ = std::make_unique<scoped_mount>(sb, loop_->device(), sb.path(L"mnt"), "ext4");
        if (!mount_->mounted()) {
            skip_ = "the ext4 image can't be mounted here";
            return;
        }
        write_bytes(path() + L"/keep.txt", "keep");
        sb.require_inside(path());
    }
    const std::string& skip() const { return skip_; }
    const std::wstring& path() const { return mount_->path(); }

private:
    std::unique_ptr<scoped_loop_device> loop_;
    std::unique_ptr<scoped_mount> mount_;  // after the device: unmounted before it is detached
    std::string skip_;
};

void expect_unreachable_free_space_told(const program_result& run, const std::wstring& volume) {
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_TRUE(holds(run.output, L" of free space could not be overwritten: the file system keeps it back from this program."))
        << run.output;
    EXPECT_TRUE(holds(run.output, L"WARNING: Some tasks were not completely successful")) << run.output;
    EXPECT_FALSE(holds(run.output, L"All Done OK")) << run.output;
    EXPECT_EQ(list_tree(volume), (std::vector<std::wstring>{L"keep.txt", L"lost+found/"}));
}

// ext4 keeps clusters back from every writer: olvex says how much free space it could not
// overwrite and exits as for a job not completely successful.
TEST_F(real_targets_test, FreeSpaceOnExt4ThatCantBeReachedIsToldAndIsNoSuccess) {
    small_ext4 volume(sb);
    if (!volume.skip().empty()) GTEST_SKIP() << volume.skip();
    expect_unreachable_free_space_told(olvex({L"--wipe=fspc", L"-k", L"--scheme=zero", volume.path() + L"/"}),
                                       volume.path());
}

// The Windows build's olvex under Wine, with the image as drive E: in a copy of the build's own
// prefix (no drive but C: and E:). Wine's free-space figures leave out what ext4 keeps back from
// programs that are not root; the file system's own size query does not.
TEST_F(real_targets_test, FreeSpaceOnExt4ThatCantBeReachedIsToldByTheWindowsBuildUnderWine) {
    small_ext4 volume(sb);
    if (!volume.skip().empty()) GTEST_SKIP() << volume.skip();
    const windows_olvex windows(sb, io_);
    if (!windows.ready()) GTEST_SKIP() << windows.skip();
    ASSERT_TRUE(windows.share_as_e(volume.path()));
    const program_result run = windows.run({L"--wipe=fspc", L"-k", L"--scheme=zero", L"E:"});
    expect_unreachable_free_space_told(run, volume.path());
    EXPECT_TRUE(holds(run.output, wine_told)) << run.output;
}

const std::string full_marker = "OBLIVAR-FULL-VOLUME-3e9a51-";

// An 8 MiB ext4 image of 1 KiB blocks on the guarded loop device, mounted at mnt/ in the sandbox,
// with two small files of marker text, a.txt (1500 bytes) and b.txt (3000), and then filled up to
// the last block (as root, the reserve too); skip() says why where it can't be had.
class full_small_block_ext4 {
public:
    explicit full_small_block_ext4(const sandbox& sb)
        : fs_(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 8, "mkfs.ext4 -q -F -b 1024", "ext4"), image_(sb.path(L"ext4.img")) {
        if (!fs_.mounted()) {
            skip_ = fs_.failure();
            return;
        }
        sb.require_inside(path());
        write_bytes(path() + L"/a.txt", pattern_bytes(1500, full_marker));
        write_bytes(path() + L"/b.txt", pattern_bytes(3000, full_marker));
        const int fd = ::open(vandel::to_os_bytes(path() + L"/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const std::string block(1024, 'f');
        ssize_t n = 0;
        while (fd >= 0 && (n = write(fd, block.data(), block.size())) > 0) {
        }
        const bool full = fd >= 0 && n < 0 && errno == ENOSPC;
        if (!full || fsync(fd) != 0 || ::close(fd) != 0) skip_ = "the volume could not be filled";
    }
    const std::string& skip() const { return skip_; }
    std::wstring path() const { return fs_.path(); }
    // Unmounts it; returns the bytes of marker text its raw image still holds.
    uint64_t markers_left() {
        fs_.release();
        return marker_bytes(image_, full_marker);
    }

private:
    scoped_image_fs fs_;
    std::wstring image_;
    std::string skip_;
};

// The overwrite's length is rounded up to 4 KiB, past the last 1 KiB block of a small file: on a
// full volume that room is refused, and that is no failure. Both files are wiped and removed
// (under Wine, told as not proved there).
void expect_wiped_on_a_full_volume(const program_result& run, full_small_block_ext4& volume, bool under_wine) {
    const std::wstring end = under_wine ? L" ... WARN" : L" ... OK";
    EXPECT_TRUE(holds(run.output, L"a.txt" + end)) << run.output;
    EXPECT_TRUE(holds(run.output, L"b.txt" + end)) << run.output;
    if (under_wine) {
        expect_told_under_wine(run);
    } else {
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_TRUE(holds(run.output, L"All Done OK")) << run.output;
    }
    EXPECT_EQ(list_tree(volume.path()), (std::vector<std::wstring>{L"filler", L"lost+found/"}));
    EXPECT_EQ(volume.markers_left(), 0u);
}

TEST_F(real_targets_test, SmallFilesOnAFullVolumeOfSmallBlocksAreWipedAndRemoved) {
    full_small_block_ext4 volume(sb);
    if (!volume.skip().empty()) GTEST_SKIP() << volume.skip();
    expect_wiped_on_a_full_volume(
        olvex({L"--wipe=file", L"-k", L"--scheme=random", volume.path() + L"/a.txt", volume.path() + L"/b.txt"}), volume,
        false);
}

// The same with the Windows build under Wine, the image as drive E:, verification on (an
// unbuffered handle, whose writes span whole sectors).
TEST_F(real_targets_test, SmallFilesOnAFullVolumeOfSmallBlocksAreWipedByTheWindowsBuildUnderWine) {
    full_small_block_ext4 volume(sb);
    if (!volume.skip().empty()) GTEST_SKIP() << volume.skip();
    const windows_olvex windows(sb, io_);
    if (!windows.ready()) GTEST_SKIP() << windows.skip();
    ASSERT_TRUE(windows.share_as_e(volume.path()));
    expect_wiped_on_a_full_volume(
        windows.run({L"--wipe=file", L"-k", L"--scheme=random", L"--verify=last", L"E:\\a.txt", L"E:\\b.txt"}), volume,
        true);
}

TEST_F(real_targets_test, CleansTheFreeSpaceOfATmpfsAndEmptiesItsTrash) {
    scoped_tmpfs fs(sb, sb.path(L"fs"), 4096);
    if (!fs.mounted()) GTEST_SKIP() << "a tmpfs can't be mounted here";
    ASSERT_TRUE(is_small_tmpfs(fs.path(), 8 << 20));
    // The HOME, and so the Trash, of this run lie on the tmpfs.
    scoped_env home("HOME", fs.path() + L"/home");
    scoped_env data("XDG_DATA_HOME", fs.path() + L"/home/.local/share");
    make_file(L"fs/home/.local/share/Trash/files/gone.txt", 20000);
    make_file(L"fs/home/.local/share/Trash/info/gone.txt.trashinfo", 60);
    make_file(L"fs/keep.txt", 1000);
    const std::wstring root = fs.path() + L"/";

    const program_result clean = olvex({L"--wipe=fspc", L"-k", L"--empty-recycler", root});
    EXPECT_EQ(clean.exit_code, 0) << clean.output;
    EXPECT_FALSE(path_exists(sb.path(L"fs/home/.local/share/Trash/files/gone.txt")));
    EXPECT_TRUE(path_exists(sb.path(L"fs/keep.txt")));

    make_file(L"fs/home/.local/share/Trash/files/again.txt", 20000);
    const program_result bin = olvex({L"--wipe=rcyc", L"-k", root});
    EXPECT_EQ(bin.exit_code, 0) << bin.output;
    EXPECT_FALSE(path_exists(sb.path(L"fs/home/.local/share/Trash/files/again.txt")));
    EXPECT_TRUE(path_exists(sb.path(L"fs/keep.txt")));
}

// A volume job names a mount point, and a volume without a block device says so.
TEST_F(real_targets_test, AVolumeJobTakesOnlyAMountPointWithADevice) {
    scoped_tmpfs fs(sb, sb.path(L"fs"), 1024);
    if (!fs.mounted()) GTEST_SKIP() << "a tmpfs can't be mounted here";
    make_file(L"fs/sub/keep.txt", 1000);
    const program_result inside = olvex({L"--wipe=vol", L"-k", fs.path() + L"/sub"});
    EXPECT_EQ(inside.exit_code, 1) << inside.output;
    EXPECT_TRUE(holds(inside.output, L"Note. Volume path is invalid")) << inside.output;
    if (!root_is_a_listed_mount()) GTEST_SKIP() << "\"/\" is no listed mount here (a chroot): the system volume is unknown and every volume counts as the system's";
    const program_result memory = olvex({L"--wipe=vol", L"-k", fs.path()});
    EXPECT_EQ(memory.exit_code, 1) << memory.output;
    EXPECT_TRUE(holds(memory.output, L"no block device of its own")) << memory.output;
    EXPECT_TRUE(path_exists(sb.path(L"fs/sub/keep.txt")));
}

}  // namespace
}  // namespace oblivar::test
