// Linux only: the Windows build's olvex under Wine on volumes of the sandbox shared as drives, two
// by two. On each a file has two names, and the files of a pair have one file number. The system's
// own word on which volume holds a file tells them apart, so neither is taken for a name of the
// other: each chosen name goes, and each file keeps its content for its name outside the job.
#include "tests/e2e/e2e.h"
#include "tests/e2e/posix/windows_olvex.h"
#include "tests/support/mount.h"
#include "tests/support/posix/volume_tools.h"
#include "vandel/os_text.h"

#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace oblivar::test {
namespace {

using wine_volumes_test = e2e_test;

const std::wstring left_whole = L"Warning: Its content was not overwritten: the file has other names (hard links) "
                                L"outside the job, which still hold it. Only this name was removed.";

uint64_t inode_of(const std::wstring& path) {
    struct stat st {};
    return lstat(vandel::to_os_bytes(path).c_str(), &st) == 0 ? st.st_ino : 0;
}

// Wine names a drive's volume by its letter, and a file by its final path, which it tells only up to
// MAX_PATH units: past that, by the name it opened it by. Two file systems on images with the files
// in their roots, and two memory file systems with the files deeper than that.
TEST_F(wine_volumes_test, FilesOfOneNumberOnTwoDrivesAreToldApart) {
    std::unique_ptr<scoped_image_fs> images[2];
    std::unique_ptr<scoped_tmpfs> memories[2];
    const wchar_t letters[] = {L'e', L'f', L'g', L'h'};
    const std::wstring deep = std::wstring(100, L'd') + L"/" + std::wstring(100, L'd') + L"/" + std::wstring(100, L'd');
    std::wstring drives[4], roots[4];  // what each drive shares, and the folder of its files
    std::string contents[4];
    for (int d = 0; d < 4; ++d) {
        const std::wstring name(1, letters[d]);
        if (d < 2) {
            images[d] = std::make_unique<scoped_image_fs>(sb, sb.path(name + L".img"), sb.path(name), 16,
                                                          "mkfs.ext4 -q -F -b 4096", "ext4");
            if (!images[d]->mounted()) GTEST_SKIP() << images[d]->failure();
            drives[d] = images[d]->path();
        } else {
            memories[d - 2] = std::make_unique<scoped_tmpfs>(sb, sb.path(name), 1024);
            if (!memories[d - 2]->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
            drives[d] = memories[d - 2]->path();
        }
        sb.require_inside(drives[d]);
        roots[d] = d < 2 ? drives[d] : drives[d] + L"/" + deep;
        make_dirs(roots[d]);
        contents[d] = pattern_bytes(64 << 10, "OBLIVAR-ON-" + std::string(1, static_cast<char>('E' + d)) + "-");
        write_bytes(roots[d] + L"/x", contents[d]);
        ASSERT_TRUE(make_hard_link(roots[d] + L"/y", roots[d] + L"/x"));
        sync_volume(roots[d]);
    }
    ASSERT_EQ(inode_of(roots[0] + L"/x"), inode_of(roots[1] + L"/x"));
    ASSERT_EQ(inode_of(roots[2] + L"/x"), inode_of(roots[3] + L"/x"));
    // Ended before the drives are unmounted.
    const windows_olvex windows(sb, io_);
    if (!windows.ready()) GTEST_SKIP() << windows.skip();
    for (int d = 0; d < 4; ++d) ASSERT_TRUE(windows.share_as(letters[d], drives[d]));

    // x on E: and G:, y on F: and H: chosen; the other names are outside the job.
    std::wstring below = deep;
    std::replace(below.begin(), below.end(), L'/', L'\\');
    const program_result run = windows.run({L"--wipe=file", L"-k", L"--scheme=zero", L"E:\\x", L"F:\\y",
                                            L"G:\\" + below + L"\\x", L"H:\\" + below + L"\\y"});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_EQ(count_of(run.output, L"Warning: File has other names (hard links) outside the job"), 4u) << run.output;
    EXPECT_EQ(count_of(run.output, L"x ... WARN\n" + left_whole), 2u) << run.output;
    EXPECT_EQ(count_of(run.output, L"y ... WARN\n" + left_whole), 2u) << run.output;
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(std::string(1, static_cast<char>('E' + d)) + ":");
        const bool x_chosen = d % 2 == 0;
        EXPECT_FALSE(path_exists(roots[d] + (x_chosen ? L"/x" : L"/y")));
        EXPECT_EQ(read_bytes(roots[d] + (x_chosen ? L"/y" : L"/x")), contents[d]);
    }
}

}  // namespace
}  // namespace oblivar::test
