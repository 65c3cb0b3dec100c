// A file of more separate runs than the system tells in one answer (its extents come 64 at a
// time), on loop-mounted ext4 and xfs images: every run is overwritten, not only those of the
// first answer. The raw image is scanned outside the journal afterwards.
#include "engine/engine.h"
#include "engine/scheme.h"
#include "tests/engine/job_runner.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

const std::string marker = "OBLIVAR-RUN-5e2b";  // 16 bytes: 256 to a run

constexpr int run_count = 300;
constexpr uint64_t run_size = 4096;
constexpr uint64_t run_spacing = 4 * run_size;  // a hole of three blocks between two runs

// Writes run_count runs of markers, holes between them, into a new file at path, and puts them
// on the medium. Returns how many separate runs of data the file has then, by seeking.
int write_runs(const std::wstring& path) {
    const int fd = ::open(vandel::to_os_bytes(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    const std::string data = pattern_bytes(run_size, marker);
    // Its length first: xfs would give writes that extend a file room past them, joining the runs.
    bool ok = ftruncate(fd, static_cast<off_t>(run_count * run_spacing)) == 0;
    for (int i = 0; i < run_count && ok; ++i)
        ok = pwrite(fd, data.data(), data.size(), static_cast<off_t>(i * run_spacing)) ==
             static_cast<ssize_t>(data.size());
    ok = ok && fsync(fd) == 0;
    int runs = 0;
    for (off_t at = 0; ok;) {
        const off_t data_at = lseek(fd, at, SEEK_DATA);
        if (data_at < 0) break;
        at = lseek(fd, data_at, SEEK_HOLE);
        ok = at > data_at;
        ++runs;
    }
    ::close(fd);
    return ok ? runs : 0;
}

struct layout {
    const char* name;
    const char* mkfs;
    const char* type;
    uint64_t mib;
};

TEST(engine_many_runs_image, every_run_of_a_file_of_hundreds_is_overwritten) {
    const layout rows[] = {
        {"ext4", "mkfs.ext4 -q -F -b 4096", "ext4", 32},
        // mkfs.xfs makes nothing smaller than 300 MiB.
        {"xfs", "mkfs.xfs -q -f", "xfs", 300},
    };
    for (const layout& r : rows) {
        SCOPED_TRACE(r.name);
        sandbox sb;
        const std::wstring image = sb.path(L"volume.img");
        scoped_image_fs fs(sb, image, sb.path(L"mnt"), r.mib, r.mkfs, r.type);
        if (!fs.mounted()) GTEST_SKIP() << fs.failure();
        const std::wstring file = sb.path(L"mnt/mailbox.db");
        ASSERT_EQ(write_runs(file), run_count);
        ASSERT_GE(marker_bytes(image, marker), run_count * run_size);

        sb.require_inside(file);
        job_runner job;
        olvex::job_options options = job_of(olvex::job_files);
        options.scheme = 1 | olvex::verify_last;
        EXPECT_EQ(job.run({file}, options), olvex::state_done) << job.dump();
        EXPECT_TRUE(job.has(L"mailbox.db ... OK")) << job.dump();
        EXPECT_FALSE(path_exists(file));
        EXPECT_EQ(job.status.work_bytes,
                  olvex::scheme_pass_count(options.scheme) * run_count * static_cast<int64_t>(run_size));

        fs.release();
        const std::vector<byte_range> journal = journal_ranges(image);
        EXPECT_FALSE(journal.empty());
        EXPECT_EQ(marker_bytes(image, marker, journal), 0u);
    }
}

}  // namespace
