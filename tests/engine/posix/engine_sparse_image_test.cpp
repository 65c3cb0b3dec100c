// Files whose length says more than they hold, on an ext4 image the test mounts on the guarded
// loop device: a sparse file far larger than the volume (as a virtual machine's disk image or a
// database keeps it), and a file whose range was zeroed by fallocate, whose blocks still hold its
// old bytes although it reads as zeros. The raw image is scanned afterwards.
#include "engine/engine.h"
#include "engine/scheme.h"
#include "tests/engine/job_runner.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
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

const std::string marker = "OBLIVAR-SPARSE-HELD-51c7e0-";

uint64_t taken_bytes(const std::wstring& path) {
    struct stat st {};
    return stat(vandel::to_os_bytes(path).c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

// Writes bytes at each offset of the file at path (made when missing), and puts them on the medium.
bool write_at(const std::wstring& path, const std::string& bytes, std::initializer_list<uint64_t> offsets) {
    const int fd = ::open(vandel::to_os_bytes(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (uint64_t at : offsets)
        ok = ok && pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(bytes.size());
    ok = ok && fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// The size the analysis gave the job ("Approx Size: 36.0 KB"): the most it may stand for.
uint64_t analysed_size(const job_runner& job) {
    const std::wstring head = L"Approx Size: ";
    for (const std::wstring& line : job.log)
        if (line.compare(0, head.size(), head) == 0) return size_ceiling(line.substr(head.size()));
    return 0;
}

// A job over a file of far more than its volume's size, with data at three places: it writes what
// the file holds, not its holes, so it neither fills the volume nor fails for want of room.
TEST(engine_sparse_image, a_file_far_larger_than_its_volume_is_wiped_in_what_it_holds) {
    const struct {
        const char* name;
        uint32_t scheme;
    } rows[] = {
        {"one pass", 0},
        {"its last pass verified", 1 | olvex::verify_last},
    };
    const uint64_t gib = uint64_t(1) << 30;
    const std::string data = pattern_bytes(12 << 10, marker);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        sandbox sb;
        scoped_image_fs fs(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 256, "mkfs.ext4 -q -F -b 4096", "ext4");
        if (!fs.mounted()) GTEST_SKIP() << fs.failure();
        const std::wstring file = sb.path(L"mnt/vm.img");
        ASSERT_TRUE(write_at(file, data, {0, 5 * gib, 20 * gib}));
        const uint64_t free_before = all_free_bytes(fs.path());
        const uint64_t held = taken_bytes(file);
        ASSERT_LT(held, 1u << 20);

        sb.require_inside(file);
        job_runner job;
        olvex::job_options options = job_of(olvex::job_files);
        options.scheme = r.scheme;
        EXPECT_EQ(job.run({file}, options), olvex::state_done) << job.dump();
        EXPECT_TRUE(job.has(L"vm.img ... OK")) << job.dump();
        EXPECT_FALSE(path_exists(file));
        // The job is as large as what the file holds, from its analysis on: each pass wrote its
        // three runs.
        EXPECT_GE(analysed_size(job), 3 * data.size()) << job.dump();
        EXPECT_LT(analysed_size(job), 4 * data.size()) << job.dump();
        EXPECT_EQ(job.status.work_bytes, olvex::scheme_pass_count(r.scheme) * 3 * static_cast<int64_t>(data.size()))
            << job.dump();
        EXPECT_EQ(all_free_bytes(fs.path()), free_before + held);

        fs.release();
        EXPECT_EQ(marker_bytes(sb.path(L"ext4.img"), marker), 0u);
    }
}

// A range zeroed by fallocate reads as zeros, but only its extents say so: its blocks still hold
// what the file held there, and the wipe reaches them.
TEST(engine_sparse_image, a_range_zeroed_by_fallocate_has_its_old_bytes_overwritten) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 32, "mkfs.ext4 -q -F -b 4096", "ext4");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    const std::wstring file = sb.path(L"mnt/table.db");
    const std::string data = pattern_bytes(1 << 20, marker);
    ASSERT_TRUE(write_at(file, data, {0}));
    {
        const int fd = ::open(vandel::to_os_bytes(file).c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const bool zeroed = fallocate(fd, FALLOC_FL_ZERO_RANGE, 0, static_cast<off_t>(data.size())) == 0 && fsync(fd) == 0;
        ::close(fd);
        if (!zeroed) GTEST_SKIP() << "this ext4 can't zero a range";
    }
    // Not read through the file: pages of the range in the cache would show it as data to
    // SEEK_DATA, which passes over it as a hole otherwise.
    sync_volume(fs.path());
    ASSERT_GT(marker_bytes(sb.path(L"ext4.img"), marker), 0u) << "the zeroed range no longer holds the old bytes";

    sb.require_inside(file);
    job_runner job;
    EXPECT_EQ(job.run({file}, job_of(olvex::job_files)), olvex::state_done) << job.dump();
    EXPECT_TRUE(job.has(L"table.db ... OK")) << job.dump();
    EXPECT_FALSE(path_exists(file));

    fs.release();
    EXPECT_EQ(marker_bytes(sb.path(L"ext4.img"), marker), 0u);
}

}  // namespace
