// A wipe counts as done only where its overwrite is proved to reach the old content: by what the
// file system is known to do, and by the file's own places before its first write and after its
// first pass. Files of marker texts are wiped on loop-mounted images that are scanned raw
// afterwards: where the job says done, nothing is left and nothing is warned of; where the
// content may stay, the file is still wiped and removed, the log says why and the job is not
// done OK.
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/posix/fuse_mirror.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

const std::string plain_marker = "OBLIVAR-PLAIN-2c71e0-";
const std::string clone_marker = "OBLIVAR-CLONE-8a04d3-";
const std::string freed_marker = "OBLIVAR-FREED-51f9b6-";
const std::string journal_marker = "OBLIVAR-JOURNAL-e3d58a-";
const std::string inline_marker = "OBLIVAR-INLINE-4b8e27-";
const std::string snapshot_marker = "OBLIVAR-SNAPSHOT-70b2c4-";
const std::string mirror_marker = "OBLIVAR-MIRROR-96ad1e-";

constexpr size_t file_bytes = 4 << 20;

// The warnings of the log that hold part.
size_t warnings_about(const job_runner& job, const std::wstring& part) {
    return static_cast<size_t>(std::count_if(job.log.begin(), job.log.end(), [&](const std::wstring& l) {
        return l.rfind(L"Warning: ", 0) == 0 && l.find(part) != std::wstring::npos;
    }));
}

size_t all_warnings(const job_runner& job) { return warnings_about(job, L""); }

// Wipes paths; expects the job done OK with no warning at all.
void expect_done_clean(const std::vector<std::wstring>& paths) {
    job_runner job;
    EXPECT_EQ(job.run(paths, job_of(olvex::job_files)), olvex::state_done) << job.dump();
    EXPECT_TRUE(job.has(L"FINISHED: All Done OK")) << job.dump();
    EXPECT_EQ(all_warnings(job), 0u) << job.dump();
    for (const std::wstring& p : paths) EXPECT_FALSE(path_exists(p));
}

// Wipes paths; expects each wiped and removed, its line WARN, the warning that holds reason told
// once, and the job partly done.
void expect_told(const std::vector<std::wstring>& paths, const std::wstring& reason) {
    job_runner job;
    EXPECT_EQ(job.run(paths, job_of(olvex::job_files)), olvex::state_partly_done) << job.dump();
    for (const std::wstring& p : paths) {
        EXPECT_TRUE(job.has(vandel::file_name_part(p, true) + L" ... WARN")) << job.dump();
        EXPECT_FALSE(path_exists(p));
    }
    EXPECT_EQ(warnings_about(job, reason), 1u) << job.dump();
    EXPECT_EQ(job.status.failed_count, 0);
    EXPECT_FALSE(job.mentions(L"All Done OK")) << job.dump();
}

TEST(overwrite_proof_image, xfs_tells_a_file_with_a_clone_and_wipes_its_own_files_clean) {
    sandbox sb;
    // mkfs.xfs makes nothing smaller than 300 MiB; it shares blocks between files by default.
    scoped_image_fs fs(sb, sb.path(L"xfs.img"), sb.path(L"mnt"), 300, "mkfs.xfs -q -f -m reflink=1", "xfs");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    const std::wstring plain = sb.path(L"mnt/plain.bin"), cloned = sb.path(L"mnt/cloned.bin"),
                       copy = sb.path(L"mnt/copy.bin"), freed = sb.path(L"mnt/freed.bin"),
                       gone = sb.path(L"mnt/gone.bin");
    write_bytes(plain, pattern_bytes(file_bytes, plain_marker));
    write_bytes(cloned, pattern_bytes(file_bytes, clone_marker));
    write_bytes(freed, pattern_bytes(file_bytes, freed_marker));
    ASSERT_TRUE(clone_file(cloned, copy));
    // A clone that is gone again shares nothing any more: its file is overwritten in place.
    ASSERT_TRUE(clone_file(freed, gone));
    sync_volume(fs.path());
    ASSERT_EQ(unlink(vandel::to_os_bytes(gone).c_str()), 0);
    // xfs frees an unlinked file's blocks in the background; until then they are still shared.
    settle_volume(fs.path());

    expect_done_clean({plain, freed});
    expect_told({cloned}, L"shares its blocks with another file or a snapshot (xfs)");
    EXPECT_EQ(read_bytes(copy), pattern_bytes(file_bytes, clone_marker));
    fs.release();
    const std::wstring image = sb.path(L"xfs.img");
    EXPECT_EQ(marker_bytes(image, plain_marker), 0u);
    EXPECT_EQ(marker_bytes(image, freed_marker), 0u);
    EXPECT_GE(marker_bytes(image, clone_marker), file_bytes / clone_marker.size() * clone_marker.size());
}

TEST(overwrite_proof_image, ext4_tells_content_its_journal_or_inode_keeps_and_wipes_an_ordered_file_clean) {
    struct layout {
        const char* what;
        std::string mkfs, options;
    };
    // A journal larger than the file, so that the wipe's own writes don't wrap it.
    const layout journaled[] = {
        {"mounted with data=journal", "mkfs.ext4 -q -F -J size=16", "data=journal"},
        // The mount line does not show a mode the superblock sets.
        {"data=journal by the superblock's default",
         "sh -c 'mkfs.ext4 -q -F -J size=16 \"$0\" && tune2fs -o journal_data \"$0\"'", ""},
    };
    for (const layout& l : journaled) {
        SCOPED_TRACE(l.what);
        sandbox sb;
        scoped_image_fs fs(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 96, l.mkfs, "ext4", l.options);
        if (!fs.mounted()) GTEST_SKIP() << fs.failure();
        const std::wstring file = sb.path(L"mnt/journaled.bin");
        write_bytes(file, pattern_bytes(file_bytes, journal_marker));
        sync_volume(fs.path());
        expect_told({file}, L"(ext4) writes the content of files through its journal");
        fs.release();
        EXPECT_GT(marker_bytes(sb.path(L"ext4.img"), journal_marker), 0u);
    }
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 96, "mkfs.ext4 -q -F -O inline_data", "ext4");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    const std::wstring plain = sb.path(L"mnt/plain.bin"), small = sb.path(L"mnt/small.txt");
    write_bytes(plain, pattern_bytes(file_bytes, plain_marker));
    // Kept inside its inode, whose copies the journal holds.
    write_bytes(small, pattern_bytes(100, inline_marker));
    sync_volume(fs.path());
    expect_done_clean({plain});
    expect_told({small}, L"The file system (ext4) keeps small files inside its metadata");
    fs.release();
    EXPECT_EQ(marker_bytes(sb.path(L"ext4.img"), plain_marker), 0u);
    EXPECT_GT(marker_bytes(sb.path(L"ext4.img"), inline_marker), 0u);
}

TEST(overwrite_proof_image, ext4_journals_a_file_by_its_attribute_only_without_delayed_allocation) {
    struct layout {
        const char* options;
        bool journaled;
    };
    // Set on the image before it is mounted: setting it needs a capability even root may lack.
    const std::string mkfs = "sh -c 'mkfs.ext4 -q -F -J size=16 \"$0\" && "
                             "debugfs -w -R \"write /dev/null attribute.bin\" \"$0\" && "
                             "debugfs -w -R \"set_inode_field attribute.bin flags 0x84000\" \"$0\"'";
    for (const layout& l : {layout{"", false}, layout{"nodelalloc", true}}) {
        SCOPED_TRACE(l.options);
        sandbox sb;
        scoped_image_fs fs(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 96, mkfs, "ext4", l.options);
        if (!fs.mounted()) GTEST_SKIP() << fs.failure();
        const std::wstring file = sb.path(L"mnt/attribute.bin");
        write_bytes(file, pattern_bytes(file_bytes, journal_marker));
        sync_volume(fs.path());
        if (l.journaled)
            expect_told({file}, L"(ext4) writes the content of files through its journal");
        else
            expect_done_clean({file});
        fs.release();
        const uint64_t left = marker_bytes(sb.path(L"ext4.img"), journal_marker);
        if (l.journaled)
            EXPECT_GT(left, 0u);
        else
            EXPECT_EQ(left, 0u);
    }
}

TEST(overwrite_proof_image, btrfs_tells_a_no_copy_on_write_file_that_a_deleted_snapshot_made_move) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"btrfs.img"), sb.path(L"mnt"), 256, "mkfs.btrfs -q -f", "btrfs");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    const std::wstring sub = sb.path(L"mnt/sub"), snap = sb.path(L"mnt/snap"), file = sb.path(L"mnt/sub/nocow.bin");
    ASSERT_TRUE(run_quietly("btrfs subvolume create " + shell_quoted(sub)));
    write_bytes(file, "");
    ASSERT_TRUE(change_attributes(file, FS_NOCOW_FL));
    write_bytes(file, pattern_bytes(file_bytes, snapshot_marker));
    sync_volume(fs.path());
    // Taken and deleted again, as snapshot tools do every hour: nothing is shared any more, yet
    // btrfs writes every extent older than the snapshot elsewhere once.
    ASSERT_TRUE(run_quietly("btrfs subvolume snapshot " + shell_quoted(sub) + " " + shell_quoted(snap)));
    ASSERT_TRUE(run_quietly("btrfs subvolume delete --commit-after " + shell_quoted(snap)));
    ASSERT_TRUE(run_quietly("btrfs subvolume sync " + shell_quoted(fs.path())));

    expect_told({file}, L"(btrfs) the first overwrite of a file went to new blocks");
    fs.release();
    EXPECT_GE(marker_bytes(sb.path(L"btrfs.img"), snapshot_marker),
              file_bytes / snapshot_marker.size() * snapshot_marker.size());
}

TEST(overwrite_proof_image, a_fuse_file_system_is_told_as_one_that_cannot_be_known) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 32, "mkfs.ext4 -q -F", "ext4");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    make_dirs(sb.path(L"mnt/data"));
    scoped_fuse_mirror mirror(sb, sb.path(L"mnt/data"), sb.path(L"mirror"));
    if (!mirror.mounted()) GTEST_SKIP() << "cannot mount a FUSE file system here (bindfs)";
    const std::wstring file = sb.path(L"mirror/passed.bin");
    write_bytes(file, pattern_bytes(1 << 20, mirror_marker));
    // Even where it passes every write through to a file system that writes in place, nothing
    // tells this program so.
    expect_told({file}, L"cannot know whether an overwrite on this volume's file system (fuse");
}

TEST(overwrite_proof_image, a_file_mounted_over_an_entry_is_judged_by_its_own_file_system) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"btrfs.img"), sb.path(L"mnt"), 256, "mkfs.btrfs -q -f", "btrfs");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    scoped_tmpfs folder(sb, sb.path(L"tmp"), 1024);
    if (!folder.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::wstring source = sb.path(L"mnt/cow.bin"), seen = sb.path(L"tmp/seen.bin");
    write_bytes(source, pattern_bytes(1 << 20, plain_marker));
    write_bytes(seen, "");
    scoped_bind bind(sb, source, seen);
    if (!bind.bound()) GTEST_SKIP() << "cannot bind-mount a file here";
    sync_volume(fs.path());

    // The mounted entry can't be removed, but its overwrite was done: what it left is told.
    job_runner job;
    job.run({seen}, job_of(olvex::job_files));
    EXPECT_EQ(warnings_about(job, L"This volume's file system (btrfs) writes an overwrite to new blocks"), 1u)
        << job.dump();
    EXPECT_FALSE(job.mentions(L"All Done OK")) << job.dump();
}

TEST(overwrite_proof_image, the_reason_is_told_when_the_first_file_it_holds_for_failed) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"btrfs.img"), sb.path(L"mnt"), 256, "mkfs.btrfs -q -f", "btrfs");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    const std::wstring stuck = sb.path(L"mnt/a-stuck.bin"), wiped = sb.path(L"mnt/b-wiped.bin");
    write_bytes(stuck, pattern_bytes(1 << 20, plain_marker));
    write_bytes(wiped, pattern_bytes(1 << 20, plain_marker));
    ASSERT_TRUE(change_attributes(stuck, FS_IMMUTABLE_FL));
    sync_volume(fs.path());

    job_runner job;
    job.run({stuck, wiped}, job_of(olvex::job_files));
    EXPECT_TRUE(job.has_block({L"b-wiped.bin ... WARN",
                               L"Warning: This volume's file system (btrfs) writes an overwrite to new blocks and frees "
                               L"the old ones untouched: the old content of the files wiped here may stay in its free "
                               L"space. Clean the volume's free space after this job; snapshots of the volume keep the "
                               L"old content too."}))
        << job.dump();
    EXPECT_EQ(job.status.failed_count, 1);
    EXPECT_TRUE(path_exists(stuck));
    EXPECT_TRUE(change_attributes(stuck, 0, FS_IMMUTABLE_FL));
}

}  // namespace
