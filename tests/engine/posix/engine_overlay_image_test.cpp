// Files seen through an overlay, whose layers lie on a loop-mounted ext4 image scanned raw after
// the jobs. A file of a lower layer, or copied up from one, keeps its old content there whatever
// the wipe writes: the file is still wiped and removed, the log says so and the job is not done
// OK. A file made in the upper layer is wiped where it lies, with no warning.
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

const std::string lower_marker = "OBLIVAR-LOWER-c02b7d-";
const std::string upper_marker = "OBLIVAR-UPPER-7ab9e4-";

const std::wstring lower_warning =
    L"Warning: The file lies in a lower layer of an overlay, which the wipe can't change: the overlay only hides it "
    L"now, and its old content stays whole in that layer. Wipe it there, where the lower layer is yours to change.";

void sync_volume(const std::wstring& folder) {
    const int fd = open(vandel::to_os_bytes(folder).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    syncfs(fd);
    close(fd);
}

size_t count_lines(const job_runner& job, const std::wstring& line) {
    return static_cast<size_t>(std::count(job.log.begin(), job.log.end(), line));
}

TEST(overlay_image, overlay_tells_a_lower_layers_file_and_wipes_an_upper_layers_file_clean) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 32, "mkfs.ext4 -q -F", "ext4");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    for (const wchar_t* folder : {L"mnt/lower", L"mnt/upper", L"mnt/work"}) make_dirs(sb.path(folder));
    write_bytes(sb.path(L"mnt/lower/old.txt"), pattern_bytes(1 << 20, lower_marker));
    write_bytes(sb.path(L"mnt/lower/copied.txt"), pattern_bytes(1 << 20, lower_marker));
    scoped_overlay overlay(sb, sb.path(L"mnt/lower"), sb.path(L"mnt/upper"), sb.path(L"mnt/work"), sb.path(L"merged"));
    if (!overlay.mounted()) GTEST_SKIP() << "cannot mount an overlay here";
    const std::wstring made = sb.path(L"merged/made.txt"), old = sb.path(L"merged/old.txt"),
                       copied = sb.path(L"merged/copied.txt");
    write_bytes(made, pattern_bytes(1 << 20, upper_marker));
    // Written through the overlay once: copied up, while the lower layer keeps the first content.
    write_bytes(copied, pattern_bytes(1 << 20, lower_marker) + "tail");
    sync_volume(fs.path());

    {
        job_runner job;
        EXPECT_EQ(job.run({made}, job_of(olvex::job_files)), olvex::state_done) << job.dump();
        EXPECT_TRUE(job.has(L"FINISHED: All Done OK")) << job.dump();
    }
    {
        job_runner job;
        EXPECT_EQ(job.run({old, copied}, job_of(olvex::job_files)), olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(job.has_block({L"copied.txt ... WARN", lower_warning, L"", L"old.txt ... WARN"})) << job.dump();
        EXPECT_EQ(count_lines(job, lower_warning), 1u) << job.dump();
        EXPECT_FALSE(job.mentions(L"All Done OK")) << job.dump();
        EXPECT_EQ(job.status.failed_count, 0);
    }
    EXPECT_TRUE(list_tree(overlay.path()).empty());
    // The lower layer is as it was: the wipe could not change it.
    EXPECT_EQ(read_bytes(sb.path(L"mnt/lower/old.txt")), pattern_bytes(1 << 20, lower_marker));
    overlay.release();
    fs.release();
    const std::wstring image = sb.path(L"ext4.img");
    EXPECT_EQ(marker_bytes(image, upper_marker), 0u);
    EXPECT_GE(marker_bytes(image, lower_marker), 2 * ((1 << 20) / lower_marker.size()) * lower_marker.size());
}

}  // namespace
