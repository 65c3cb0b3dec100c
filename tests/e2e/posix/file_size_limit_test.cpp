// Linux only: olvex cleans the free space of an ext4 image on the guarded loop device while the
// process may make no file larger than a few MiB, as FAT32 allows none of 4 GiB. A file at that
// limit ends one work file, not the cleaning: the raw image is then scanned for the text deleted
// before.
#include "tests/e2e/e2e.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/posix/volume_tools.h"
#include "vandel/os_text.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace oblivar::test {
namespace {

using file_size_limit_test = e2e_test;

const std::string marker = "OBLIVAR-LIMIT-5c1d08-";

// The size text of the log line that ends with tail ("483.1 MB"); empty when there is none.
std::wstring size_before(const std::string& output, const std::wstring& tail) {
    const size_t end = output.find(utf8(tail));
    if (end == std::string::npos) return L"";
    const size_t line = output.rfind('\n', end);
    std::string text = output.substr(line == std::string::npos ? 0 : line + 1, end - (line == std::string::npos ? 0 : line + 1));
    const size_t label = text.rfind(": ");
    if (label != std::string::npos) text.erase(0, label + 2);
    return vandel::from_os_bytes(text);
}

TEST_F(file_size_limit_test, FreeSpaceIsCleanedWholeUnderAFileSizeLimit) {
    const std::wstring prlimit = L"/usr/bin/prlimit";
    if (!path_exists(prlimit)) GTEST_SKIP() << "prlimit is not available";
    const std::wstring image = sb.path(L"ext4.img");
    {
        std::ofstream(vandel::to_os_bytes(image));  // sparse: only what is written takes room
    }
    sb.require_inside(image);
    ASSERT_EQ(truncate(vandel::to_os_bytes(image).c_str(), 512 << 20), 0);
    if (std::system(("mkfs.ext4 -q -F -b 4096 '" + vandel::to_os_bytes(image) + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "mkfs.ext4 is not available";
    uint64_t before = 0, held_clusters = 0;
    program_result run;
    std::vector<std::wstring> left;
    {
        scoped_loop_device loop(sb, image);
        if (!loop.attached()) GTEST_SKIP() << "no loop device here";
        scoped_mount mnt(sb, loop.device(), sb.path(L"mnt"), "ext4");
        if (!mnt.mounted()) GTEST_SKIP() << "the ext4 image can't be mounted here";
        sb.require_inside(mnt.path());
        std::ifstream("/sys/fs/ext4/" + vandel::to_os_bytes(loop.device().substr(5)) + "/reserved_clusters") >> held_clusters;
        write_bytes(mnt.path() + L"/keep.txt", "keep");
        const std::string text = pattern_bytes(100 << 20, marker);
        for (int i = 0; i < 4; ++i) write_bytes(mnt.path() + L"/deleted" + std::to_wstring(i) + L".txt", text);
        sync_volume(mnt.path());
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(unlink(vandel::to_os_bytes(mnt.path() + L"/deleted" + std::to_wstring(i) + L".txt").c_str()), 0);
        sync_volume(mnt.path());
        before = marker_bytes(image, marker);

        // olvex is started with SIGXFSZ as the system gives it: it must ignore the signal itself.
        run = run_program(prlimit, {L"--fsize=" + std::to_wstring(4 << 20), own_folder() + OLVEX_PROGRAM,
                                    L"--wipe=fspc", L"-k", L"--scheme=zero", mnt.path() + L"/"},
                          "", io_);
        left = list_tree(mnt.path());
    }
    const uint64_t after = marker_bytes(image, marker);
    const std::wstring kept_back =
        size_before(run.output, L" of free space could not be overwritten: the file system keeps it back from this program.");
    const std::wstring records =
        size_before(run.output, L" of free space held the work files' own records and may not have been overwritten.");

    EXPECT_GE(before, uint64_t{390} << 20);
    // Free space cleaned down to ext4's reserve, which the log tells, and no other reason.
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_GE(size_ceiling(kept_back), held_clusters * 4096) << run.output;
    EXPECT_LT(size_ceiling(kept_back), held_clusters * 4096 * 11 / 10 + 4096) << run.output;
    EXPECT_LE(size_ceiling(records), uint64_t{1} << 20) << run.output;  // the work files' folder and extents
    EXPECT_LE(after, size_ceiling(kept_back) + size_ceiling(records)) << run.output;
    // Every work file is gone again.
    EXPECT_EQ(left, (std::vector<std::wstring>{L"keep.txt", L"lost+found/"}));
}

}  // namespace
}  // namespace oblivar::test
