// What a file holds beside its content, on loop-mounted images scanned raw outside the journal
// after the job: its extended attributes (a small one kept in its inode, a large one in a block
// of its own) on ext4 (4 KiB blocks) and xfs, a removed folder's tag, the former names of files
// whose folder goes, and the name of a trashed file. An attribute that can't be overwritten keeps
// the file under its own name, and its line tells which and why; one whose old value may stay on
// xfs all the same is told on the file's line, and the job is no success.
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/env.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/posix/fuse_mirror.h"
#include "tests/support/posix/image_volume.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/xattr.h>
#include <vector>

namespace {

using namespace oblivar::test;

const std::string origin_marker = "OBLIVAR-ORIGIN-URL-7c31e0";          // 25 bytes: in the inode
const std::string referrer_marker = "OBLIVAR-REFERRER-URL-52ad9f-";     // 1.4 KB: a block of its own
const std::string tag_marker = "OBLIVAR-FOLDER-TAG-e8b264";
const std::string name_marker = "Medical_HIV_Result_d5f07a_";
const std::string trashed_marker = "Tax_Return_Trashed_94c1be_";
const std::string content_marker = "OBLIVAR-CONTENT-0b7d3e-";

class attributes_image : public ::testing::TestWithParam<image_layout> {};

TEST_P(attributes_image, of_a_file_and_its_folder_are_overwritten_before_they_go) {
    sandbox sb;
    image_volume volume(sb, GetParam());
    if (!volume.fs.mounted()) GTEST_SKIP() << volume.fs.failure();
    const std::wstring folder = sb.path(L"mnt/Downloads"), file = folder + L"/payslip.pdf";
    make_dirs(folder);
    write_bytes(file, pattern_bytes(64 << 10, content_marker));
    set_attribute(file, "user.xdg.origin.url", origin_marker);
    set_attribute(file, "user.xdg.referrer.url", pattern_bytes(1400, referrer_marker));
    set_attribute(folder, "user.xdg.tags", tag_marker);
    volume.settle();  // on the medium, in their home blocks, before the job
    sb.require_inside(folder);

    olvex::job_options options = job_of(olvex::job_files);
    options.scheme = 1;  // random: the values are overwritten with the last pass's bytes
    job_runner job;
    EXPECT_EQ(job.run({folder}, options), olvex::state_done) << job.dump();
    // Its line waits for its values, and says OK once they are seen on the medium.
    EXPECT_TRUE(job.has(L"payslip.pdf ... WAIT")) << job.dump();
    EXPECT_TRUE(job.has(file + L" ... OK")) << job.dump();
    EXPECT_FALSE(job.has(L"payslip.pdf ... OK")) << job.dump();
    EXPECT_FALSE(path_exists(folder));
    for (const std::string& marker : {origin_marker, referrer_marker, tag_marker, content_marker})
        EXPECT_EQ(volume.left_outside_journal(marker), 0u) << marker;
}

INSTANTIATE_TEST_SUITE_P(beside_content_image, attributes_image, ::testing::Values(ext4, xfs),
                         [](const ::testing::TestParamInfo<image_layout>& info) { return std::string(info.param.name); });

// A value is gone from the medium when the job says so, not only once the volume is let go: the
// image is read with the volume still mounted. On xfs the proof reads each value where xfs lays it:
// a value that ends with its own attribute's name, overwritten with zeros, is not taken for home
// while its old entry still lies in the inode; nor is a folder's own value, the folder empty.
TEST_P(attributes_image, are_gone_from_the_medium_when_the_job_says_ok) {
    sandbox sb;
    image_volume volume(sb, GetParam());
    if (!volume.fs.mounted()) GTEST_SKIP() << volume.fs.failure();
    const std::wstring file = sb.path(L"mnt/price.pdf"), folder = sb.path(L"mnt/Empty");
    const std::string label = "OBLIVAR-LABEL-41c7 secret label: price-tag";
    write_bytes(file, pattern_bytes(8 << 10, content_marker));
    set_attribute(file, "user.tag", label);
    make_dirs(folder);
    set_attribute(folder, "user.xdg.tags", tag_marker);
    volume.settle();
    sb.require_inside(file);
    sb.require_inside(folder);

    job_runner job;
    EXPECT_EQ(job.run({file, folder}, job_of(olvex::job_files)), olvex::state_done) << job.dump();
    EXPECT_FALSE(path_exists(file));
    EXPECT_FALSE(path_exists(folder));
    EXPECT_EQ(volume.left_now(label.substr(0, 18)), 0u);
    EXPECT_EQ(volume.left_now(tag_marker), 0u);
}

// ext4 shares one attribute block between files whose attributes are alike: where the overwrite made
// two files' values alike (the same names and lengths, a scheme of zeros), it would take the one
// block for both and free the other, unwritten, with the old values in it.
TEST(beside_content_image, values_made_alike_by_the_overwrite_leave_nothing_of_the_old_ones) {
    sandbox sb;
    image_volume volume(sb, ext4);
    if (!volume.fs.mounted()) GTEST_SKIP() << volume.fs.failure();
    std::vector<std::wstring> files;
    for (const wchar_t* name : {L"mnt/a.pdf", L"mnt/b.pdf", L"mnt/c.pdf"}) {
        files.push_back(sb.path(name));
        write_bytes(files.back(), content_marker);
        set_attribute(files.back(), "user.xdg.origin.url", pattern_bytes(1400, referrer_marker));
    }
    volume.settle();
    for (const std::wstring& file : files) sb.require_inside(file);

    job_runner job;
    EXPECT_EQ(job.run(files, job_of(olvex::job_files)), olvex::state_done) << job.dump();
    EXPECT_EQ(volume.left_outside_journal(referrer_marker), 0u);
}

// Where the file system writes a value anew elsewhere (xfs: one that fills blocks of its own;
// ext4 made with ea_inode: one that lies in an inode of its own, as a large one does, and one that
// no longer fits beside the others), the file or folder is wiped and
// removed all the same, and its line says what may stay: the job is no success.
TEST(beside_content_image, tells_an_attribute_whose_old_value_may_stay) {
    struct row {
        const char* what;
        image_layout layout;
        bool folder;
        std::vector<size_t> values;
        std::wstring why;
    };
    const image_layout ext4_large_values{"ext4", "mkfs.ext4 -q -F -b 4096 -O ea_inode", "ext4", 64};
    const std::wstring elsewhere = L"xfs wrote the new values elsewhere, and frees the blocks of the old ones unwritten.";
    const std::wstring own_inode = L"ext4 keeps a value too large for the room beside the others in an inode of its "
                                   L"own, which it replaces with a new one, freeing the old one unwritten.";
    const row rows[] = {
        {"xfs: a value in blocks of its own", xfs, false, {20000}, elsewhere},
        {"xfs: a folder's value in blocks of its own", xfs, true, {20000}, elsewhere},
        {"ext4: a value in an inode of its own", ext4_large_values, false, {20000}, own_inode},
        {"ext4: a folder's value in an inode of its own", ext4_large_values, true, {20000}, own_inode},
        // Each fits a block, but not the three together: the last goes to an inode of its own.
        {"ext4: values that outgrow their block", ext4_large_values, false, {1500, 1500, 1500}, own_inode},
        {"ext4: a folder's values that outgrow their block", ext4_large_values, true, {1500, 1500, 1500}, own_inode},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sandbox sb;
        image_volume volume(sb, r.layout);
        if (!volume.fs.mounted()) GTEST_SKIP() << volume.fs.failure();
        const std::wstring target = sb.path(r.folder ? L"mnt/Downloads" : L"mnt/download.pdf");
        if (r.folder)
            make_dirs(target);
        else
            write_bytes(target, pattern_bytes(8 << 10, content_marker));
        for (size_t i = 0; i < r.values.size(); ++i)
            set_attribute(target, "user.value" + std::to_string(i), pattern_bytes(r.values[i], referrer_marker));
        volume.settle();
        sb.require_inside(target);

        job_runner job;
        EXPECT_EQ(job.run({target}, job_of(olvex::job_files)), olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(job.has_block({r.folder ? target + L"/ ... WARN" : L"download.pdf ... WARN",
                                   L"Warning: Its extended attributes were overwritten, but their old values may "
                                   L"remain on the disk: " + r.why}))
            << job.dump();
        EXPECT_FALSE(path_exists(target));
        EXPECT_EQ(job.status.done_count + job.status.failed_count, 0);
        EXPECT_TRUE(job.status.unconfirmed) << "all of it was overwritten";
    }
}

TEST(beside_content_image, former_names_are_on_the_medium_before_their_folder_goes) {
    sandbox sb;
    image_volume volume(sb);
    if (!volume.fs.mounted()) GTEST_SKIP() << volume.fs.failure();
    const std::wstring folder = sb.path(L"mnt/records");
    make_dirs(folder + L"/scans");
    for (int i = 0; i < 3; ++i)
        write_bytes(folder + L"/" + vandel::from_os_bytes(name_marker + std::to_string(i) + ".pdf"), "x");
    write_bytes(folder + L"/scans/" + vandel::from_os_bytes(name_marker + "scan.pdf"), "x");
    // A folder's own name goes with the folder above it.
    make_dirs(folder + L"/" + vandel::from_os_bytes(name_marker + "folder"));
    // Only the name goes of a file whose content a name outside the job holds: that job is no
    // success, but the name is gone too.
    const std::wstring linked = sb.path(L"mnt/linked");
    make_dirs(linked);
    write_bytes(sb.path(L"mnt/kept.pdf"), "x");
    ASSERT_TRUE(make_hard_link(linked + L"/" + vandel::from_os_bytes(name_marker + "linked.pdf"), sb.path(L"mnt/kept.pdf")));
    volume.settle();
    sb.require_inside(folder);
    sb.require_inside(linked);

    job_runner job, linked_job;
    EXPECT_EQ(job.run({folder}, job_of(olvex::job_files)), olvex::state_done) << job.dump();
    EXPECT_EQ(linked_job.run({linked}, job_of(olvex::job_files)), olvex::state_partly_done) << linked_job.dump();
    EXPECT_FALSE(linked_job.status.unconfirmed) << "its content stays";
    EXPECT_FALSE(path_exists(folder));
    EXPECT_FALSE(path_exists(linked));
    EXPECT_EQ(volume.left_outside_journal(name_marker), 0u);
}

TEST(beside_content_image, a_trashed_files_name_is_on_the_medium_before_the_bin_lets_it_go) {
    sandbox sb;
    image_volume volume(sb);
    if (!volume.fs.mounted()) GTEST_SKIP() << volume.fs.failure();
    scoped_env home("HOME", sb.path(L"mnt/home"));
    scoped_env data("XDG_DATA_HOME", sb.path(L"mnt/home/.local/share"));
    const std::wstring trash = sb.path(L"mnt/home/.local/share/Trash");
    const std::wstring name = vandel::from_os_bytes(trashed_marker + ".pdf");
    make_dirs(trash + L"/files");
    make_dirs(trash + L"/info");
    write_bytes(trash + L"/files/" + name, "x");
    write_bytes(trash + L"/info/" + name + L".trashinfo",
                "[Trash Info]\nPath=/home/someone/" + trashed_marker + ".pdf\nDeletionDate=2024-05-01T10:00:00\n");
    volume.settle();
    sb.require_inside(trash);

    job_runner job;
    EXPECT_EQ(job.run({volume.fs.path()}, job_of(olvex::job_recycler)), olvex::state_done) << job.dump();
    EXPECT_EQ(list_tree(trash), std::vector<std::wstring>{}) << job.dump();  // the bin's folders go too
    EXPECT_EQ(volume.left_outside_journal(trashed_marker), 0u);
}

TEST(beside_content_image, a_file_whose_attribute_cant_be_overwritten_stays_under_its_own_name) {
    sandbox sb;
    make_dirs(sb.path(L"data"));
    const std::wstring source = sb.path(L"data/report.pdf");
    write_bytes(source, pattern_bytes(8 << 10, content_marker));
    if (setxattr(vandel::to_os_bytes(source).c_str(), "user.comment", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the sandbox's file system keeps no user attributes";
    // A mirror that shows the attributes but refuses to change them.
    scoped_fuse_mirror mirror(sb, sb.path(L"data"), sb.path(L"mirror"), "--xattr-ro");
    if (!mirror.mounted()) GTEST_SKIP() << "no FUSE mirror here";
    const std::wstring file = sb.path(L"mirror/report.pdf");
    sb.require_inside(file);

    job_runner job;
    EXPECT_EQ(job.run({file}, job_of(olvex::job_files)), olvex::state_failed) << job.dump();
    EXPECT_TRUE(job.has(L"report.pdf ... FAIL")) << job.dump();
    EXPECT_TRUE(job.has_block({L"ERROR: " + olvex::error_text(olvex::err_failed),
                               L"Note. Its extended attribute user.comment could not be overwritten (Permission "
                               L"denied), so it was left under its own name."}))
        << job.dump();
    EXPECT_TRUE(path_exists(file));
    EXPECT_EQ(job.status.failed_count, 1);
}

}  // namespace
