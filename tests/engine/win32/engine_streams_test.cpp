// The named data streams of a file and of a folder the job removes, reached through the stream
// listing that tests replace: Wine keeps none, and opens "name:stream" as a file of that name,
// which stands for the stream here. Each is wiped by the job's passes (its verification too) and
// removed before its file or folder goes; one that can't be gives the file 0x2000, and the file
// stays under its own name.
#include "engine/engine.h"
#include "engine/scheme.h"
#include "tests/engine/job_runner.h"
#include "tests/support/sandbox.h"
#include "vandel/file_extras.h"
#include "vandel/files.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace oblivar::test;

const std::string zone_marker = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://files.example/OBLIVAR-ZONE-61f0c2\r\n";

// Lists, for a file of a given name, the streams given for it.
class listed_streams : public vandel::stream_lister {
public:
    explicit listed_streams(std::map<std::wstring, std::vector<vandel::named_stream>> by_name)
        : by_name_(std::move(by_name)), previous_(vandel::set_stream_lister(this)) {}
    ~listed_streams() override { vandel::set_stream_lister(previous_); }

    bool list(const std::wstring& path, std::vector<vandel::named_stream>& out) override {
        const auto found = by_name_.find(vandel::file_name_part(path, true));
        if (found != by_name_.end()) out.insert(out.end(), found->second.begin(), found->second.end());
        return true;
    }

private:
    std::map<std::wstring, std::vector<vandel::named_stream>> by_name_;
    vandel::stream_lister* previous_;
};

TEST(named_streams, of_a_file_and_its_folder_are_wiped_by_the_passes_and_removed_before_they_go) {
    sandbox sb;
    // Apart: what stands for the file's stream lies beside it, outside the folder.
    const std::wstring file = sb.path(L"download.pdf"), folder = sb.path(L"Photos");
    const std::wstring file_stream = file + L":Zone.Identifier", folder_stream = folder + L":Thumbnail";
    make_dirs(folder);
    write_bytes(folder + L"\\photo.jpg", "x");
    write_bytes(file, pattern_bytes(10000, "OBLIVAR-CONTENT-"));
    write_bytes(file_stream, pattern_bytes(6000, zone_marker));
    write_bytes(folder_stream, pattern_bytes(5000, zone_marker));
    // Other names of what stands for the streams keep them in sight after they are gone.
    ASSERT_TRUE(make_hard_link(sb.path(L"file witness"), file_stream));
    ASSERT_TRUE(make_hard_link(sb.path(L"folder witness"), folder_stream));
    listed_streams lister({{L"download.pdf", {{L"Zone.Identifier", 6000}}}, {L"Photos", {{L"Thumbnail", 5000}}}});
    sb.require_inside(file);
    sb.require_inside(folder);

    olvex::job_options options = job_of(olvex::job_files);
    options.scheme = 0 | olvex::verify_last;
    job_runner job;
    job.run({file, folder}, options);
    EXPECT_FALSE(job.mentions(L"FAIL")) << job.dump();
    EXPECT_FALSE(path_exists(file));
    EXPECT_FALSE(path_exists(folder));
    EXPECT_FALSE(path_exists(file_stream));
    EXPECT_FALSE(path_exists(folder_stream));
    // Cut to nothing after their passes.
    EXPECT_EQ(read_bytes(sb.path(L"file witness")), "");
    EXPECT_EQ(read_bytes(sb.path(L"folder witness")), "");
    // Their bytes count from the analysis on, and were written and read back.
    EXPECT_EQ(job.status.total_bytes, 12288 + 8192 + 4096 + 8192);
    EXPECT_EQ(job.status.done_bytes, 2 * (12288 + 8192 + 4096 + 8192));
}

TEST(named_streams, one_that_cant_be_wiped_fails_its_file_which_stays_whole) {
    sandbox sb;
    const std::wstring file = sb.path(L"download.pdf");
    write_bytes(file, pattern_bytes(10000, "OBLIVAR-CONTENT-"));
    // Listed, but nothing opens it.
    listed_streams lister({{L"download.pdf", {{L"Thumbnail", 3000}}}});
    sb.require_inside(file);

    job_runner job;
    EXPECT_EQ(job.run({file}, job_of(olvex::job_files)), olvex::state_failed) << job.dump();
    EXPECT_TRUE(job.has_block({L"download.pdf ... FAIL", L"ERROR: Failed to remove ADS (alternate data stream)"}))
        << job.dump();
    EXPECT_TRUE(job.mentions(L"Its named data stream Thumbnail could not be overwritten")) << job.dump();
    EXPECT_EQ(read_bytes(file), pattern_bytes(10000, "OBLIVAR-CONTENT-"));
    EXPECT_EQ(job.status.failed_count, 1);
}

}  // namespace
