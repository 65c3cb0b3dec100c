// The Trash of a HOME in the sandbox, on a loop-mounted ext4 image that is scanned raw after the
// job: a trashed folder that goes takes its record with it, wiped; one that stays keeps its
// record whole.
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/env.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace oblivar::test;

const std::string gone_marker = "OBLIVAR-GONE-RECORD-3f19c2-";
const std::string kept_marker = "OBLIVAR-KEPT-RECORD-8d27e4-";
const std::string content_marker = "OBLIVAR-TRASHED-a6e013-";

std::string record_text(const std::string& marker) {
    return "[Trash Info]\nPath=/home/someone/" + marker + "\nDeletionDate=2024-05-01T10:00:00\n";
}

TEST(bin_records_image, a_trashed_folder_under_a_time_limit_takes_its_record_or_keeps_it) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 32, "mkfs.ext4 -q -F", "ext4");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    scoped_env home("HOME", sb.path(L"mnt/home"));
    scoped_env data("XDG_DATA_HOME", sb.path(L"mnt/home/.local/share"));
    const std::wstring trash = sb.path(L"mnt/home/.local/share/Trash");
    make_dirs(trash + L"/files/old");
    make_dirs(trash + L"/files/mixed");
    make_dirs(trash + L"/info");
    // old/ holds only files older than the limit and was deleted lately: it goes, with its record.
    write_bytes(trash + L"/files/old/a.txt", pattern_bytes(64 << 10, content_marker));
    write_bytes(trash + L"/info/old.trashinfo", record_text(gone_marker));
    // mixed/ keeps a newer file: it stays, and its record, however old, with it.
    write_bytes(trash + L"/files/mixed/old.txt", pattern_bytes(64 << 10, content_marker));
    write_bytes(trash + L"/files/mixed/new.txt", "new");
    write_bytes(trash + L"/info/mixed.trashinfo", record_text(kept_marker));
    for (const wchar_t* rel : {L"/files/old/a.txt", L"/files/mixed/old.txt", L"/info/mixed.trashinfo"})
        set_write_time(trash + rel, 1000000000);
    for (const wchar_t* rel : {L"/files/mixed/new.txt", L"/info/old.trashinfo"})
        set_write_time(trash + rel, 1600000000);
    sync();  // on the medium before the job: what it leaves there is what the wipe left
    sb.require_inside(trash);

    olvex::job_options o = job_of(olvex::job_recycler);
    o.modified_before = 1500000000;
    job_runner job;
    EXPECT_EQ(job.run({fs.path()}, o), olvex::state_done) << job.dump();
    EXPECT_EQ(list_tree(trash), (std::vector<std::wstring>{L"files/", L"files/mixed/", L"files/mixed/new.txt", L"info/",
                                                           L"info/mixed.trashinfo"}))
        << job.dump();
    fs.release();
    EXPECT_EQ(marker_bytes(sb.path(L"ext4.img"), gone_marker), 0u);
    EXPECT_EQ(marker_bytes(sb.path(L"ext4.img"), content_marker), 0u);
    EXPECT_EQ(marker_bytes(sb.path(L"ext4.img"), kept_marker), kept_marker.size());
}

}  // namespace
