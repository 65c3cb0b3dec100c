// Files on file systems where an overwrite may miss the old content: btrfs (copy-on-write unless
// a file is no-copy-on-write, small files inside its metadata).
// Files of marker texts are wiped on a loop-mounted image; the raw image is scanned afterwards.
// Where the content was reached none of it is left and the job is done; where it may not have
// been, the file is still wiped and removed, the log says so and the job is not done OK.
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

const std::string nocow_marker = "OBLIVAR-NOCOW-41d2c8-";
const std::string cow_marker = "OBLIVAR-COW-93be07-";
const std::string small_marker = "OBLIVAR-SMALL-5e6a1f-";
const std::string shared_marker = "OBLIVAR-SHARED-d81f3a-";

const std::wstring elsewhere_warning =
    L"Warning: This volume's file system (btrfs) writes an overwrite to new blocks and frees the old ones untouched: "
    L"the old content of the files wiped here may stay in its free space. Clean the volume's free space after this "
    L"job; snapshots of the volume keep the old content too.";
const std::wstring metadata_warning =
    L"Warning: The file system (btrfs) keeps small files inside its metadata, where an overwrite does not reach all of "
    L"the old content: it may stay in the volume's metadata (its journal, its free metadata space), which cleaning "
    L"free space may not reach; snapshots of the volume keep it too.";
const std::wstring shared_warning =
    L"Warning: The file shares its blocks with another file or a snapshot (btrfs): an overwrite goes to new blocks "
    L"and the old content stays where it is shared. Delete the snapshots or copies that hold it, then clean the "
    L"volume's free space.";
const std::wstring stray_note =
    L"Note. btrfs can write a few stray bytes of memory into its own metadata as it logs a flushed file, bytes of a "
    L"file written shortly before among them; no overwrite or free-space cleaning reaches them.";

// Creates an empty file with the no-copy-on-write attribute (it holds only for a file's first
// write); false where the file system refuses it.
bool make_no_cow_file(const std::wstring& path) {
    write_bytes(path, "");
    return change_attributes(path, FS_NOCOW_FL);
}

TEST(overwrite_reach_image, btrfs_tells_what_an_overwrite_leaves_and_wipes_a_no_copy_on_write_file_clean) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"btrfs.img"), sb.path(L"mnt"), 256, "mkfs.btrfs -q -f", "btrfs");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    const std::wstring nocow = sb.path(L"mnt/nocow.bin"), cow1 = sb.path(L"mnt/cow1.bin"),
                       cow2 = sb.path(L"mnt/cow2.bin"), small = sb.path(L"mnt/small.txt"),
                       shared = sb.path(L"mnt/shared.bin"), clone = sb.path(L"mnt/clone.bin");
    ASSERT_TRUE(make_no_cow_file(nocow));
    write_bytes(nocow, pattern_bytes(8 << 20, nocow_marker));
    // No-copy-on-write too, but its blocks are shared with a clone.
    ASSERT_TRUE(make_no_cow_file(shared));
    ASSERT_TRUE(make_no_cow_file(clone));
    write_bytes(shared, pattern_bytes(1 << 20, shared_marker));
    ASSERT_TRUE(clone_file(shared, clone));
    write_bytes(cow1, pattern_bytes(8 << 20, cow_marker));
    write_bytes(cow2, pattern_bytes(1 << 20, cow_marker));
    write_bytes(small, pattern_bytes(1500, small_marker));  // btrfs keeps up to 2 KiB inline
    sync_volume(fs.path());

    {
        // A no-copy-on-write file of its own extents is overwritten where it lies.
        job_runner job;
        EXPECT_EQ(job.run({nocow}, job_of(olvex::job_files)), olvex::state_done) << job.dump();
        EXPECT_TRUE(job.has_block({L"nocow.bin ... OK", stray_note})) << job.dump();
        EXPECT_TRUE(job.has(L"FINISHED: All Done OK")) << job.dump();
        EXPECT_FALSE(path_exists(nocow));
    }
    {
        // A simulation tells what the real wipe would leave, and changes nothing.
        job_runner job;
        olvex::job_options options = job_of(olvex::job_files);
        options.simulate = true;
        EXPECT_EQ(job.run({cow1}, options), olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(job.has_block({L"cow1.bin ... WARN", elsewhere_warning})) << job.dump();
        EXPECT_EQ(read_bytes(cow1), pattern_bytes(8 << 20, cow_marker));
    }
    {
        // Copy-on-write files and a small inline file are wiped and removed, each line ends WARN,
        // each reason is told once for the volume, and the job is not done OK.
        job_runner job;
        EXPECT_EQ(job.run({cow1, cow2, small}, job_of(olvex::job_files)), olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(job.has_block({L"cow1.bin ... WARN", elsewhere_warning, L"", L"cow2.bin ... WARN", L"",
                                   L"small.txt ... WARN", metadata_warning}))
            << job.dump();
        EXPECT_EQ(job.count(elsewhere_warning), 1u) << job.dump();
        EXPECT_FALSE(job.mentions(L"All Done OK")) << job.dump();
        EXPECT_EQ(job.status.failed_count, 0);
        EXPECT_EQ(job.status.done_count, 3);
        EXPECT_TRUE(job.status.unconfirmed);
        EXPECT_TRUE(job.has(L"WARNING: Everything chosen was overwritten, but whether its old content is gone can't be "
                            L"told here"))
            << job.dump();
        EXPECT_EQ(list_tree(fs.path()), (std::vector<std::wstring>{L"clone.bin", L"shared.bin"}));
    }
    {
        job_runner job;
        EXPECT_EQ(job.run({shared}, job_of(olvex::job_files)), olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(job.has_block({L"shared.bin ... WARN", shared_warning})) << job.dump();
        EXPECT_EQ(read_bytes(clone), pattern_bytes(1 << 20, shared_marker));
    }
    fs.release();
    const std::wstring image = sb.path(L"btrfs.img");
    EXPECT_EQ(marker_bytes(image, nocow_marker), 0u);
    // What the log warned of: btrfs wrote the copy-on-write files' overwrites elsewhere.
    EXPECT_GT(marker_bytes(image, cow_marker), 0u);
}

}  // namespace
