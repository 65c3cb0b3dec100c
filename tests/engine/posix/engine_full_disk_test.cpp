// Files with holes, larger than their volume. Where the file system tells where a file's data lies
// (a tmpfs: SEEK_DATA, no extents), only that is written and the volume never fills. Where it tells
// nothing of it (a FUSE file system), the passes go over the whole length and fill the volume: the
// log says so rather than blaming the medium, and tells the room it could not give back.
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/mount.h"
#include "tests/support/posix/fuse_mirror.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "vandel/files.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

// Makes a file of 4 MiB at path that holds only its first bytes.
void make_sparse(const std::wstring& path) {
    write_bytes(path, "head");
    ASSERT_EQ(truncate(vandel::to_os_bytes(path).c_str(), 4 << 20), 0);
}

TEST(EngineFullDisk, ASparseFileLargerThanTheVolumeIsWipedInWhatItHolds) {
    sandbox sb;
    scoped_tmpfs fs(sb, sb.path(L"fs"), 256);
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    ASSERT_NO_FATAL_FAILURE(make_sparse(sb.path(L"fs/sparse")));
    const uint64_t before = all_free_bytes(fs.path());
    struct stat st {};
    ASSERT_EQ(stat(vandel::to_os_bytes(sb.path(L"fs/sparse")).c_str(), &st), 0);

    sb.require_inside(sb.path(L"fs/sparse"));
    job_runner job;
    EXPECT_EQ(job.run({sb.path(L"fs/sparse")}, job_of(olvex::job_files)), olvex::state_done) << job.dump();
    EXPECT_TRUE(job.has(L"sparse ... OK")) << job.dump();
    EXPECT_FALSE(job.mentions(L"Disk full")) << job.dump();
    EXPECT_FALSE(path_exists(sb.path(L"fs/sparse")));
    EXPECT_EQ(all_free_bytes(fs.path()), before + static_cast<uint64_t>(st.st_blocks) * 512);
}

TEST(EngineFullDisk, ASparseFileWhoseHolesCantBeToldFillsTheVolumeAndSaysSo) {
    sandbox sb;
    scoped_tmpfs fs(sb, sb.path(L"fs"), 256);
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    scoped_fuse_mirror mirror(sb, fs.path(), sb.path(L"mirror"));
    if (!mirror.mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
    ASSERT_NO_FATAL_FAILURE(make_sparse(sb.path(L"mirror/sparse")));

    sb.require_inside(sb.path(L"mirror/sparse"));
    job_runner job;
    EXPECT_EQ(job.run({sb.path(L"mirror/sparse")}, job_of(olvex::job_files)), olvex::state_failed) << job.dump();
    EXPECT_TRUE(job.has(L"sparse ... FAIL")) << job.dump();
    EXPECT_TRUE(job.mentions(L"Warning: Disk full - ")) << job.dump();
    EXPECT_FALSE(job.mentions(L"Bad i/o")) << job.dump();
    EXPECT_TRUE(job.has_block({L"ERROR: Too many write io errors",
                               L"Note. The disk is full. The room its overwrite took could not be given back (this "
                               L"file system can't free part of a file): the volume stays as full until the file goes."}))
        << job.dump();
    // A file whose overwrite failed stays, under its own name.
    EXPECT_TRUE(path_exists(sb.path(L"mirror/sparse")));
}

}  // namespace
