// How overwritten attribute values reach the medium before their files and folders are let go,
// on loop-mounted images scanned raw outside the journal or log after the job: a folder's own
// values where it holds no file, the values of each of two volumes, those of the files an abort
// came after, and where they can't be shown there (xfs that did not write them home in time,
// btrfs that writes them elsewhere) the item is told and no success.
//
// Each file's values differ in length from every other's: ext4 shares attribute blocks that
// became alike, which would be another matter than the one each test is about.
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/manual_clock.h"
#include "tests/support/posix/image_volume.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "vandel/files.h"

#include <gtest/gtest.h>

#include <linux/fs.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace oblivar::test;

const std::wstring values_warning =
    L"Warning: Its extended attributes were overwritten, but their old values may remain on the disk: ";

// The marker of file i of a volume: a short value in the inode, a long one in a block of its own.
std::string short_marker(const std::string& volume, int i) {
    return "OBLIVAR-TAG-" + volume + "-" + std::to_string(i) + "-";
}
std::string long_marker(const std::string& volume, int i) {
    return "OBLIVAR-URL-" + volume + "-" + std::to_string(i) + "-";
}

// Writes count files into folder (made where missing), each with a short and a long value.
std::vector<std::wstring> files_with_values(const std::wstring& folder, const std::string& volume, int count) {
    make_dirs(folder);
    std::vector<std::wstring> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(folder + L"/download" + std::to_wstring(i) + L".pdf");
        write_bytes(files.back(), "content");
        set_attribute(files.back(), "user.xdg.tags", short_marker(volume, i));
        const size_t size = 1400 + 16 * static_cast<size_t>(i);
        set_attribute(files.back(), "user.xdg.origin.url", pattern_bytes(size, long_marker(volume, i)));
    }
    return files;
}

// Unmounts the volume and expects none of the values of its files to be left on its medium.
void expect_values_gone(image_volume& volume, const std::string& name, int count) {
    for (int i = 0; i < count; ++i)
        for (const std::string& marker : {short_marker(name, i), long_marker(name, i)})
            EXPECT_EQ(volume.left_outside_journal(marker), 0u) << marker;
}

// Writes the file mnt/payslip.pdf of the sandbox, with one value; where in_place, without the file
// system's copy-on-write. Returns its path.
std::wstring file_with_value(const sandbox& sb, const std::string& value, bool in_place) {
    const std::wstring file = sb.path(L"mnt/payslip.pdf");
    write_bytes(file, "");
    if (in_place) {
        EXPECT_TRUE(change_attributes(file, FS_NOCOW_FL));
    }
    write_bytes(file, pattern_bytes(64 << 10, "OBLIVAR-CONTENT-"));
    set_attribute(file, "user.xdg.origin.url", value);
    sb.require_inside(file);
    return file;
}

// Expects a job that ended in state to have told that the old values of file's attributes may
// remain on the disk, and so to be no success: the file gone, counted neither done nor failed.
void expect_told_not_done(const job_runner& job, int32_t state, const std::wstring& file) {
    EXPECT_EQ(state, olvex::state_partly_done) << job.dump();
    EXPECT_TRUE(job.status.unconfirmed);
    EXPECT_EQ(job.status.done_count + job.status.failed_count, 0);
    EXPECT_FALSE(path_exists(file));
    EXPECT_TRUE(job.mentions(values_warning)) << job.dump();
    EXPECT_FALSE(job.mentions(L"All Done OK")) << job.dump();
}

class settled_values : public ::testing::TestWithParam<image_layout> {};

// Nothing inside it is held and synced before it goes: its own values have to be.
TEST_P(settled_values, of_a_folder_that_holds_no_file_reach_the_medium) {
    sandbox sb;
    image_volume volume(sb, GetParam());
    if (!volume.fs.mounted()) GTEST_SKIP() << volume.fs.failure();
    const std::wstring folder = sb.path(L"mnt/Tax 2023");
    make_dirs(folder);
    set_attribute(folder, "user.xdg.tags", short_marker("folder", 0));
    set_attribute(folder, "user.xdg.comment", pattern_bytes(1400, long_marker("folder", 0)));
    volume.settle();
    sb.require_inside(folder);

    job_runner job;
    EXPECT_EQ(job.run({folder}, job_of(olvex::job_files)), olvex::state_done) << job.dump();
    EXPECT_FALSE(job.status.unconfirmed);
    EXPECT_EQ(job.status.done_count, 1);
    EXPECT_FALSE(job.mentions(L"Warning")) << job.dump();
    EXPECT_FALSE(path_exists(folder));
    expect_values_gone(volume, "folder", 1);
}

INSTANTIATE_TEST_SUITE_P(value_settle_image, settled_values, ::testing::Values(ext4, xfs),
                         [](const ::testing::TestParamInfo<image_layout>& info) { return std::string(info.param.name); });

// Each volume's values reach its own medium: a sync of one volume, before its folder goes or as
// the job ends, puts nothing of another's there.
TEST(value_settle_image, each_of_two_volumes_has_its_values_on_its_medium) {
    struct row {
        const char* what;
        bool folder_first;  // the first volume's files in a folder, which goes after them
    };
    for (const row r : {row{"a folder's volume synced before it goes", true}, row{"files of both volumes", false}}) {
        SCOPED_TRACE(r.what);
        sandbox sb;
        image_volume first(sb, ext4, L"first", L"first"), second(sb, ext4, L"second", L"second");
        if (!first.fs.mounted()) GTEST_SKIP() << first.fs.failure();
        if (!second.fs.mounted()) GTEST_SKIP() << second.fs.failure();
        const int count = 4;
        std::vector<std::wstring> paths = files_with_values(sb.path(L"first/records"), "first", count);
        if (r.folder_first) paths = {sb.path(L"first/records")};
        for (const std::wstring& file : files_with_values(sb.path(L"second/records"), "second", count))
            paths.push_back(file);
        first.settle();
        second.settle();
        for (const std::wstring& p : paths) sb.require_inside(p);

        job_runner job;
        EXPECT_EQ(job.run(paths, job_of(olvex::job_files)), olvex::state_done) << job.dump();
        EXPECT_FALSE(job.mentions(L"Warning")) << job.dump();
        for (const std::wstring& p : paths) EXPECT_FALSE(path_exists(p));
        expect_values_gone(first, "first", count);
        expect_values_gone(second, "second", count);
    }
}

// An abort ends the job between two files: those completed before it are in the record, and so
// none of their values may stay on the medium.
TEST(value_settle_image, the_files_completed_before_an_abort_keep_none_of_their_values) {
    sandbox sb;
    image_volume volume(sb);
    if (!volume.fs.mounted()) GTEST_SKIP() << volume.fs.failure();
    const int count = 10, completed = 7;
    const std::vector<std::wstring> files = files_with_values(sb.path(L"mnt/Downloads"), "volume", count);
    volume.settle();
    sb.require_inside(sb.path(L"mnt/Downloads"));
    {
        holding_clock clock([&] { return !path_exists(files[completed - 1]); });
        job_runner job;
        const holding_clock::letting_go go{clock};
        ASSERT_NO_FATAL_FAILURE(start_held(job, {sb.path(L"mnt/Downloads")}, job_of(olvex::job_files), clock));
        EXPECT_EQ(job.engine.abort(), 0);
        clock.release();
        EXPECT_EQ(job.wait_end(), olvex::state_aborted) << job.dump();
        EXPECT_EQ(job.status.done_count, completed) << job.dump();
        EXPECT_FALSE(job.mentions(L"Warning")) << job.dump();
    }  // whatever the job still held is let go here
    for (int i = 0; i < count; ++i) EXPECT_EQ(path_exists(files[static_cast<size_t>(i)]), i >= completed) << i;
    expect_values_gone(volume, "volume", completed);
}

// A clock whose every sleep outlasts any wait: the job looks for its values home once after
// its sync, and once more as its time is up, a moment later.
class time_up_clock : public manual_clock {
public:
    void sleep_ms(int32_t ms) override {
        manual_clock::sleep_ms(ms);
        advance(3600 * 1000);
    }
};

// xfs's sync writes its log only, and xfs writes the values home when it chooses: where the job's
// time is up first, the file is told and not counted done.
TEST(value_settle_image, values_not_seen_home_in_time_are_told_and_the_file_is_not_done) {
    sandbox sb;
    image_volume volume(sb, xfs);
    if (!volume.fs.mounted()) GTEST_SKIP() << volume.fs.failure();
    const std::wstring file = file_with_value(sb, short_marker("xfs", 0), false);
    volume.settle();

    time_up_clock clock;
    job_runner job;
    const int32_t state = job.run({file}, job_of(olvex::job_files));
    // The old value still lies in its home: so the new one was not there when the job looked.
    if (volume.left_outside_journal(short_marker("xfs", 0)) == 0)
        GTEST_SKIP() << "xfs wrote the values home before the job's time was up";
    expect_told_not_done(job, state, file);
    // Its line waited for its values; the line that ends the wait for them warns.
    EXPECT_TRUE(job.has(vandel::file_name_part(file, true) + L" ... WAIT")) << job.dump();
    bool told = false;
    for (size_t i = 0; i + 1 < job.log.size(); ++i)
        told = told || (job.log[i] == file + L" ... WARN" && job.log[i + 1].rfind(values_warning, 0) == 0);
    EXPECT_TRUE(told) << job.dump();
    EXPECT_FALSE(job.has(file + L" ... OK")) << job.dump();
}

// btrfs writes a changed value into new blocks whatever the file's own blocks do: a file written
// in place (no copy-on-write) is told all the same, and is no success.
TEST(value_settle_image, btrfs_tells_the_values_of_a_file_written_in_place) {
    sandbox sb;
    image_volume volume(sb, btrfs);
    if (!volume.fs.mounted()) GTEST_SKIP() << volume.fs.failure();
    const std::wstring file = file_with_value(sb, short_marker("btrfs", 0), true);
    sync_volume(volume.fs.path());

    job_runner job;
    expect_told_not_done(job, job.run({file}, job_of(olvex::job_files)), file);
    EXPECT_TRUE(job.mentions(values_warning + L"btrfs ")) << job.dump();
}

}  // namespace
