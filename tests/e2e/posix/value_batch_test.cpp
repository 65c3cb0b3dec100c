// olvex under a low limit of open files, on a folder of many files with attribute values (ext4 on
// an image of the sandbox, scanned raw outside its journal afterwards): it holds no more of them
// open at once than the limit leaves room for, putting each batch on the medium before it takes
// more, and the job ends as if there were no limit.
#include "tests/e2e/e2e.h"
#include "tests/support/posix/image_volume.h"

#include <unistd.h>

namespace oblivar::test {
namespace {

class value_batch_test : public e2e_test {};

TEST_F(value_batch_test, ManyFilesWithValuesGoUnderALowLimitOfOpenFiles) {
    // Sets the limit for the program it starts, the hard one too: olvex raises its own to it.
    const std::wstring prlimit = L"/usr/bin/prlimit";
    if (access(utf8(prlimit).c_str(), X_OK) != 0) GTEST_SKIP() << "no prlimit here";
    image_volume volume(sb);
    if (!volume.fs.mounted()) GTEST_SKIP() << volume.fs.failure();
    const std::wstring folder = sb.path(L"mnt/Downloads");
    make_dirs(folder);
    // Far more than a quarter of the limit, and more than the limit itself.
    const int count = 150;
    const std::string tag = "OBLIVAR-TAG-", url = "OBLIVAR-URL-";
    for (int i = 0; i < count; ++i) {
        const std::wstring file = folder + L"/download" + std::to_wstring(i) + L".pdf";
        write_bytes(file, "content");
        set_attribute(file, "user.xdg.tags", tag + std::to_string(i));
        // A block of its own, of a length no other file's has (ext4 shares blocks that are alike).
        const size_t size = 1400 + 8 * static_cast<size_t>(i);
        set_attribute(file, "user.xdg.origin.url", pattern_bytes(size, url + std::to_string(i) + "-"));
    }
    volume.settle();
    sb.require_inside(folder);

    const program_result run = run_program(
        prlimit, {L"--nofile=64:64", L"--", own_folder() + OLVEX_PROGRAM, L"--wipe=file", L"--skip-confirm", folder}, "",
        io_);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(holds(run.output, L"FINISHED: All Done OK")) << run.output;
    EXPECT_TRUE(holds(run.output, L"Items Completed: " + std::to_wstring(count + 1) + L"\n")) << run.output;
    EXPECT_FALSE(holds(run.output, L"Warning")) << run.output;
    EXPECT_FALSE(holds(run.output, L"Directory not empty")) << run.output;
    // Each batch's values are told of as they are settled; the files' lines that follow name their
    // folder again.
    const size_t batches = count_of(run.output, L"CHECKING ATTRIBUTE VALUES ON THE DISK...");
    EXPECT_GT(batches, 1u) << run.output;
    EXPECT_EQ(count_of(run.output, L"WIPING FILES IN: "), batches) << run.output;
    EXPECT_FALSE(path_exists(folder));
    for (const std::string& marker : {tag, url}) EXPECT_EQ(volume.left_outside_journal(marker), 0u) << marker;
}

}  // namespace
}  // namespace oblivar::test
