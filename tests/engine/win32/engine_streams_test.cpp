// The named data streams of a file and of a folder the job removes, reached through the stream
// listing that tests replace (Wine keeps none). Each is opened through its own file's or folder's
// handle, never by a path, and only where what opened is that file's or folder's; one that can't
// be wiped and removed gives its file or folder 0x2000, which then stays under its own name.
// Under Wine a file's handle reaches no stream, and a folder's handle reaches the entry ":name"
// inside it, another file: each stands for a stream that is not its owner's own.
#include "engine/engine.h"
#include "engine/scheme.h"
#include "tests/engine/job_runner.h"
#include "tests/support/sandbox.h"
#include "tests/support/wine.h"
#include "vandel/file_extras.h"
#include "vandel/files.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace oblivar::test;

const std::string zone_marker = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://files.example/OBLIVAR-ZONE-61f0c2\r\n";

// Lists, for a file of a given name, the streams given for it; asked, it first does what the
// test gives for that name.
class listed_streams : public vandel::stream_lister {
public:
    explicit listed_streams(std::map<std::wstring, std::vector<vandel::named_stream>> by_name,
                            std::function<void(const std::wstring& path)> when_asked = {})
        : by_name_(std::move(by_name)),
          when_asked_(std::move(when_asked)),
          previous_(vandel::set_stream_lister(this)) {}
    ~listed_streams() override { vandel::set_stream_lister(previous_); }

    bool list(const std::wstring& path, std::vector<vandel::named_stream>& out) override {
        const auto found = by_name_.find(vandel::file_name_part(path, true));
        if (found == by_name_.end()) return true;
        if (when_asked_) when_asked_(path);
        out.insert(out.end(), found->second.begin(), found->second.end());
        return true;
    }

private:
    std::map<std::wstring, std::vector<vandel::named_stream>> by_name_;
    std::function<void(const std::wstring& path)> when_asked_;
    vandel::stream_lister* previous_;
};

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

// What the path of a file's stream names is not the file's stream: a job that reached streams by
// their paths would write and remove the file of that name beside it.
TEST(named_streams, a_files_stream_is_reached_through_the_file_never_by_its_path) {
    if (!running_under_wine()) GTEST_SKIP() << "stands in for streams as Wine reaches them";
    sandbox sb;
    const std::wstring file = sb.path(L"download.pdf"), beside = file + L":Zone.Identifier";
    write_bytes(file, pattern_bytes(10000, "OBLIVAR-CONTENT-"));
    write_bytes(beside, pattern_bytes(6000, zone_marker));
    listed_streams lister({{L"download.pdf", {{L"Zone.Identifier", 6000}}}});
    sb.require_inside(file);

    job_runner job;
    EXPECT_EQ(job.run({file}, job_of(olvex::job_files)), olvex::state_failed) << job.dump();
    EXPECT_TRUE(job.has_block({L"download.pdf ... FAIL", L"ERROR: Failed to remove ADS (alternate data stream)"}))
        << job.dump();
    EXPECT_EQ(read_bytes(file), pattern_bytes(10000, "OBLIVAR-CONTENT-"));
    EXPECT_EQ(read_bytes(beside), pattern_bytes(6000, zone_marker));
}

// Reached through the folder's own handle, its stream turns out to be another file: not one byte
// goes to it, it is not removed, and the folder stays with it. Nor is what the stream's path names
// beside the folder touched.
TEST(named_streams, a_folders_stream_that_is_another_file_is_neither_written_nor_removed) {
    if (!running_under_wine()) GTEST_SKIP() << "stands in for streams as Wine reaches them";
    sandbox sb;
    const std::wstring folder = sb.path(L"Photos"), inside = folder + L"\\:Thumbnail";
    const std::wstring beside = folder + L":Thumbnail";
    make_dirs(folder);
    write_bytes(folder + L"\\photo.jpg", "x");
    write_bytes(beside, pattern_bytes(5000, zone_marker));
    // Put in its place once the folder's entries are known, as another program would.
    listed_streams lister({{L"Photos", {{L"Thumbnail", 5000}}}}, [&](const std::wstring&) {
        if (!path_exists(inside)) write_bytes(inside, pattern_bytes(5000, zone_marker));
    });
    sb.require_inside(folder);

    olvex::job_options options = job_of(olvex::job_files);
    options.scheme = 0 | olvex::verify_last;
    job_runner job;
    EXPECT_EQ(job.run({folder}, options), olvex::state_partly_done) << job.dump();
    EXPECT_TRUE(job.mentions(L"Its named data stream Thumbnail could not be overwritten: what opened under its "
                             L"name is not its own"))
        << job.dump();
    EXPECT_TRUE(job.mentions(L"photo.jpg ... OK")) << job.dump();
    EXPECT_FALSE(path_exists(folder + L"\\photo.jpg"));
    EXPECT_EQ(read_bytes(inside), pattern_bytes(5000, zone_marker));
    EXPECT_EQ(read_bytes(beside), pattern_bytes(5000, zone_marker));
}

}  // namespace
