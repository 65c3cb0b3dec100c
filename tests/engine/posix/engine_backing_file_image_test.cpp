// A volume kept in a file: ext4 on a loop device whose backing file lies on another volume of the
// sandbox (a loop-mounted image or a tmpfs). Whatever is written to such a volume is written into
// that file, so an overwrite reaches the old content only where the file's own volume overwrites
// it in place. The raw images are scanned after the jobs: where a job says done nothing is left
// on the image that holds the file; where the old content may stay, the job says why and is not
// done OK.
#include "engine/engine.h"
#include "engine/posix/linux_targets.h"
#include "tests/engine/job_runner.h"
#include "tests/support/image_scan.h"
#include "tests/support/image_targets.h"
#include "tests/support/mount.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"
#include "vandel/posix/reach_looks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <memory>
#include <unistd.h>

namespace {

using namespace oblivar::test;

const std::string marker = "OBLIVAR-BELOW-6d0f93-";
constexpr size_t file_bytes = 1 << 20;

// The warning for a volume kept in a file on btrfs.
std::wstring on_btrfs_warning(const std::wstring& image) {
    return L"Warning: This volume is kept in a file (" + image +
           L") on a file system (btrfs) that writes an overwrite of it to new blocks: the old content of what was "
           L"wiped here may stay in that file's old blocks, outside this volume. Clean the free space of the volume "
           L"that holds that file after this job; snapshots and copies of that file keep the old content too.";
}

size_t warnings(const job_runner& job) {
    return static_cast<size_t>(std::count_if(job.log.begin(), job.log.end(),
                                             [](const std::wstring& l) { return l.rfind(L"Warning: ", 0) == 0; }));
}

// The volume that holds the image files: a file system on an image of the sandbox (type and mkfs
// as scoped_image_fs takes them), or a tmpfs (type "tmpfs").
struct outer_volume {
    std::unique_ptr<scoped_image_fs> fs;
    std::unique_ptr<scoped_tmpfs> tmpfs;
    std::string failure;

    outer_volume(const sandbox& sb, const std::string& type, const std::string& mkfs, uint64_t mib) {
        if (type == "tmpfs") {
            tmpfs = std::make_unique<scoped_tmpfs>(sb, sb.path(L"outer"), static_cast<int>(mib << 10));
            if (!tmpfs->mounted()) failure = "cannot mount a tmpfs here";
        } else {
            fs = std::make_unique<scoped_image_fs>(sb, sb.path(L"outer.img"), sb.path(L"outer"), mib, mkfs, type);
            if (!fs->mounted()) failure = fs->failure();
        }
    }
    bool mounted() const { return failure.empty(); }
};

// An ext4 volume of mib MiB kept in the image file at image (on another volume of the sandbox),
// mounted at folder.
std::unique_ptr<scoped_image_fs> ext4_in_file(const sandbox& sb, const std::wstring& image, const std::wstring& folder,
                                              uint64_t mib, std::string& failure) {
    auto fs = std::make_unique<scoped_image_fs>(sb, image, folder, mib, "mkfs.ext4 -q -F", "ext4");
    if (!fs->mounted()) failure = fs->failure();
    return fs;
}

// The machine's own target provider, seeing only the loop device of volume and the volume on it,
// mounted at folder; in use while it lives.
struct loop_volume_only {
    olvex::posix::linux_targets targets;
    scoped_target_provider use{targets};

    static olvex::posix::linux_scope scope_of(const scoped_image_fs& volume, const std::wstring& folder) {
        olvex::posix::linux_scope scope;
        scope.disks = std::vector<std::wstring>{volume.device().substr(5)};
        scope.mounts = std::vector<std::wstring>{folder};
        return scope;
    }
    loop_volume_only(const scoped_image_fs& volume, const std::wstring& folder) : targets(scope_of(volume, folder)) {}
};

struct layout {
    const char* name;
    std::string type, mkfs;  // the volume that holds the file
    uint64_t mib;
    bool nested;  // the file holds another ext4 volume in a file, which holds the one wiped on
    bool told;
};

std::string describe(const testing::TestParamInfo<layout>& i) { return i.param.name; }
void PrintTo(const layout& l, std::ostream* os) { *os << l.name; }

class volume_in_a_file : public testing::TestWithParam<layout> {};

TEST_P(volume_in_a_file, a_file_wipe_is_as_in_place_as_the_file_that_holds_the_volume) {
    const layout& l = GetParam();
    sandbox sb;
    outer_volume outer(sb, l.type, l.mkfs, l.mib);
    if (!outer.mounted()) GTEST_SKIP() << outer.failure;
    std::string failure;
    const std::wstring holding = sb.path(L"outer/volume.img");
    auto middle = ext4_in_file(sb, holding, sb.path(L"middle"), l.nested ? 64 : 32, failure);
    if (!failure.empty()) GTEST_SKIP() << failure;
    std::unique_ptr<scoped_image_fs> inner;
    std::wstring wiped_on = sb.path(L"middle");
    if (l.nested) {
        inner = ext4_in_file(sb, sb.path(L"middle/volume.img"), sb.path(L"inner"), 24, failure);
        if (!failure.empty()) GTEST_SKIP() << failure;
        wiped_on = sb.path(L"inner");
    }
    const std::wstring file = wiped_on + L"/secret.bin";
    write_bytes(file, pattern_bytes(file_bytes, marker));
    sync_volume(wiped_on);
    if (inner) sync_volume(sb.path(L"middle"));
    sync_volume(sb.path(L"outer"));
    ASSERT_GE(marker_bytes(holding, marker), file_bytes / marker.size() * marker.size());

    job_runner job;
    const int32_t state = job.run({file}, job_of(olvex::job_files));
    EXPECT_FALSE(path_exists(file));
    if (l.told) {
        EXPECT_EQ(state, olvex::state_partly_done) << job.dump();
        // Nested, the file on btrfs is named: the one between only writes in place into it.
        EXPECT_TRUE(job.has_block({L"secret.bin ... WARN", on_btrfs_warning(holding)})) << job.dump();
        EXPECT_FALSE(job.mentions(L"All Done OK")) << job.dump();
    } else {
        EXPECT_EQ(state, olvex::state_done) << job.dump();
        EXPECT_TRUE(job.has(L"FINISHED: All Done OK")) << job.dump();
        EXPECT_EQ(warnings(job), 0u) << job.dump();
    }
    inner.reset();
    middle->release();
    // Inside its own volume the overwrite reached the content, whatever its file's volume kept.
    EXPECT_EQ(marker_bytes(holding, marker), 0u);
    if (!outer.fs) return;  // a tmpfs has no image to scan
    outer.fs->release();
    const uint64_t left = marker_bytes(sb.path(L"outer.img"), marker);
    if (l.told)
        EXPECT_GE(left, file_bytes / marker.size() * marker.size());
    else
        EXPECT_EQ(left, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    holding_volumes, volume_in_a_file,
    testing::Values(layout{"on_btrfs", "btrfs", "mkfs.btrfs -q -f", 256, false, true},
                    layout{"in_a_file_on_ext4_on_btrfs", "btrfs", "mkfs.btrfs -q -f", 256, true, true},
                    layout{"on_ext4", "ext4", "mkfs.ext4 -q -F", 64, false, false},
                    // mkfs.xfs makes nothing smaller than 300 MiB; it shares blocks between files.
                    layout{"on_xfs", "xfs", "mkfs.xfs -q -f -m reflink=1", 300, false, false},
                    layout{"on_tmpfs", "tmpfs", "", 64, false, false}),
    describe);

TEST(volume_in_a_file, a_file_that_may_not_be_the_one_the_loop_device_writes_to_is_told) {
    struct row {
        const char* what;
        bool deleted;  // else another file is bound over its name
    };
    for (const row& r : {row{"deleted", true}, row{"another file over its name", false}}) {
        SCOPED_TRACE(r.what);
        sandbox sb;
        std::string failure;
        const std::wstring image = sb.path(L"volume.img"), other = sb.path(L"other.img");
        auto fs = ext4_in_file(sb, image, sb.path(L"mnt"), 32, failure);
        if (!failure.empty()) GTEST_SKIP() << failure;
        const std::wstring file = sb.path(L"mnt/secret.bin");
        write_bytes(file, pattern_bytes(file_bytes, marker));
        std::unique_ptr<scoped_bind> bind;
        if (r.deleted) {
            ASSERT_EQ(unlink(vandel::to_os_bytes(image).c_str()), 0);
        } else {
            write_bytes(other, std::string(32 << 20, '\0'));
            bind = std::make_unique<scoped_bind>(sb, other, image);
            if (!bind->bound()) GTEST_SKIP() << "cannot bind-mount a file here";
        }

        job_runner job;
        EXPECT_EQ(job.run({file}, job_of(olvex::job_files)), olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(job.has(L"secret.bin ... WARN")) << job.dump();
        EXPECT_TRUE(job.mentions(L"Warning: This volume is kept in a file (" + image)) << job.dump();
        EXPECT_TRUE(job.mentions(L"that this program can't look at (deleted, replaced by another or not readable)"))
            << job.dump();
    }
}

// A device-mapper map between the volume and the loop device is judged by what lies below it.
TEST(volume_in_a_file, ext4_on_a_linear_map_over_a_loop_device_over_a_file_on_btrfs_is_told) {
    if (!run_quietly("dmsetup version")) GTEST_SKIP() << "no device mapper here: dmsetup can't reach the kernel's";
    sandbox sb;
    outer_volume outer(sb, "btrfs", "mkfs.btrfs -q -f", 256);
    if (!outer.mounted()) GTEST_SKIP() << outer.failure;
    const std::wstring image = sb.path(L"outer/volume.img");
    write_bytes(image, std::string(32 << 20, '\0'));
    scoped_loop_device loop(sb, image);
    if (!loop.attached()) GTEST_SKIP() << "cannot attach a loop device here";
    const std::string map = "oblivar-test-" + std::to_string(getpid());
    ASSERT_TRUE(run_quietly("dmsetup create " + map + " --table '0 65536 linear " + vandel::to_os_bytes(loop.device()) +
                            " 0'"));
    struct map_removal {
        std::string map;
        ~map_removal() { run_quietly("dmsetup remove " + map); }
    } removal{map};
    const std::wstring mnt = sb.path(L"mnt");
    make_dirs(mnt);
    ASSERT_TRUE(run_quietly("mkfs.ext4 -q -F /dev/mapper/" + map));
    ASSERT_TRUE(run_quietly("mount /dev/mapper/" + map + " " + shell_quoted(mnt)));
    struct unmount {
        std::wstring mnt;
        ~unmount() { run_quietly("umount " + shell_quoted(mnt)); }
    } unmounting{mnt};
    const std::wstring file = mnt + L"/secret.bin";
    write_bytes(file, pattern_bytes(file_bytes, marker));
    sync_volume(mnt);

    job_runner job;
    EXPECT_EQ(job.run({file}, job_of(olvex::job_files)), olvex::state_partly_done) << job.dump();
    EXPECT_TRUE(job.has_block({L"secret.bin ... WARN", on_btrfs_warning(image)})) << job.dump();
    EXPECT_FALSE(job.mentions(L"All Done OK")) << job.dump();
}

// What lies below is looked at once for the whole job; a block the volume freed since (its backing
// file's hole) is no overwrite gone elsewhere, as when the volume discards the blocks of a file it
// deletes.
TEST(volume_in_a_file, a_hole_punched_in_the_backing_file_mid_job_is_no_move) {
    sandbox sb;
    outer_volume outer(sb, "ext4", "mkfs.ext4 -q -F", 64);
    if (!outer.mounted()) GTEST_SKIP() << outer.failure;
    std::string failure;
    const std::wstring image = sb.path(L"outer/volume.img");
    auto volume = ext4_in_file(sb, image, sb.path(L"mnt"), 32, failure);
    if (!failure.empty()) GTEST_SKIP() << failure;
    const std::wstring a = sb.path(L"mnt/a.bin"), b = sb.path(L"mnt/b.bin");
    write_bytes(a, pattern_bytes(file_bytes, marker));
    write_bytes(b, pattern_bytes(file_bytes, marker));
    sync_volume(sb.path(L"mnt"));
    // Where a's content lies in the volume, and so in its backing file.
    std::vector<vandel::posix::extent_record> extents;
    const int file = open(vandel::to_os_bytes(a).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_TRUE(vandel::posix::read_extents(file, extents));
    close(file);
    ASSERT_FALSE(extents.empty());

    // Once a is gone, its old blocks become a hole of the backing file.
    holding_clock clock([&] { return !path_exists(a); });
    job_runner job;
    const holding_clock::letting_go go{clock};
    ASSERT_NO_FATAL_FAILURE(start_held(job, {a, b}, job_of(olvex::job_files), clock));
    sb.require_inside(image);
    const int backing = open(vandel::to_os_bytes(image).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(backing, 0);
    for (const vandel::posix::extent_record& e : extents)
        EXPECT_EQ(fallocate(backing, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(e.physical),
                            static_cast<off_t>(e.length)),
                  0);
    close(backing);
    clock.release();

    EXPECT_EQ(job.wait_end(), olvex::state_done) << job.dump();
    EXPECT_TRUE(job.has(L"FINISHED: All Done OK")) << job.dump();
    EXPECT_EQ(warnings(job), 0u) << job.dump();
    EXPECT_FALSE(path_exists(b));
    volume->release();
    outer.fs->release();
    EXPECT_EQ(marker_bytes(sb.path(L"outer.img"), marker), 0u);
}

// A deleted file of markers on ext4 kept in a file on btrfs, at mnt.
struct deleted_on_btrfs {
    sandbox& sb;
    outer_volume outer{sb, "btrfs", "mkfs.btrfs -q -f", 256};
    std::string failure = outer.failure;
    std::unique_ptr<scoped_image_fs> volume;
    const std::wstring image = sb.path(L"outer/volume.img");

    explicit deleted_on_btrfs(sandbox& s) : sb(s) {
        if (!failure.empty()) return;
        volume = ext4_in_file(sb, image, sb.path(L"mnt"), 32, failure);
        if (!failure.empty()) return;
        const std::wstring file = sb.path(L"mnt/deleted.bin");
        write_bytes(file, pattern_bytes(file_bytes, marker));
        sync_volume(sb.path(L"mnt"));
        sb.require_inside(file);
        unlink(vandel::to_os_bytes(file).c_str());
        sync_volume(sb.path(L"mnt"));
        sync_volume(sb.path(L"outer"));
    }
};

TEST(volume_in_a_file, cleaning_the_free_space_of_a_volume_kept_in_a_file_on_btrfs_is_told) {
    sandbox sb;
    deleted_on_btrfs d(sb);
    if (!d.failure.empty()) GTEST_SKIP() << d.failure;
    ASSERT_GT(marker_bytes(d.image, marker), 0u);

    job_runner job;
    EXPECT_EQ(job.run({sb.path(L"mnt/")}, job_of(olvex::job_free_space)), olvex::state_partly_done) << job.dump();
    EXPECT_TRUE(job.has_block({on_btrfs_warning(d.image), L"Finished"})) << job.dump();
    EXPECT_FALSE(job.mentions(L"All Done OK")) << job.dump();
    d.volume->release();
    d.outer.fs->release();
    EXPECT_GT(marker_bytes(sb.path(L"outer.img"), marker), 0u);
}

TEST(volume_in_a_file, a_volume_and_a_device_job_on_a_loop_device_over_a_file_on_btrfs_are_told) {
    if (!root_is_a_listed_mount()) GTEST_SKIP() << "\"/\" is no listed mount here: every volume counts as the system's";
    sandbox sb;
    deleted_on_btrfs d(sb);
    if (!d.failure.empty()) GTEST_SKIP() << d.failure;
    const loop_volume_only targets(*d.volume, sb.path(L"mnt"));
    const std::wstring root = sb.path(L"mnt/");
    const uint64_t before = marker_bytes(d.image, marker);
    ASSERT_GT(before, 0u);

    {
        // A simulation tells what the real job would leave, and writes nothing.
        job_runner job;
        olvex::job_options options = job_of(olvex::job_volumes);
        options.simulate = true;
        EXPECT_EQ(job.run({root}, options), olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(job.has_block({L"Wiping Volume", L"", on_btrfs_warning(d.image), L"Finished"})) << job.dump();
        EXPECT_EQ(marker_bytes(d.image, marker), before);
    }
    {
        job_runner job;
        EXPECT_EQ(job.run({root}, job_of(olvex::job_volumes)), olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(job.has_block({on_btrfs_warning(d.image), L"Finished"})) << job.dump();
        EXPECT_EQ(job.status.failed_count, 0) << job.dump();
    }
    // The whole volume was overwritten; btrfs kept its old blocks.
    sync_volume(sb.path(L"outer"));
    EXPECT_EQ(marker_bytes(d.image, marker), 0u);
    EXPECT_GT(marker_bytes(sb.path(L"outer.img"), marker), 0u);
    {
        job_runner job;
        EXPECT_EQ(job.run({L"0"}, job_of(olvex::job_devices)), olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(job.has_block({on_btrfs_warning(d.image), L"Finished"})) << job.dump();
    }
}

// ext4 kept in a no-copy-on-write file on btrfs, which its rules say is overwritten in place: a
// file of markers on it (deleted again for a free-space or volume job). With history, a snapshot
// of the file's subvolume was taken and deleted again before the job: nothing is shared any more,
// yet btrfs writes each old extent of the file elsewhere once.
// ext4 kept in a no-copy-on-write file in its own subvolume of btrfs, at mnt.
struct nocow_on_btrfs {
    sandbox& sb;
    outer_volume outer{sb, "btrfs", "mkfs.btrfs -q -f", 256};
    std::string failure = outer.failure;
    std::unique_ptr<scoped_image_fs> volume;
    const std::wstring sub = sb.path(L"outer/sub"), image = sb.path(L"outer/sub/volume.img");

    explicit nocow_on_btrfs(sandbox& s) : sb(s) {
        if (!failure.empty()) return;
        // On a btrfs of its own making, neither may fail: the test fails, not skips.
        const bool made = run_quietly("btrfs subvolume create " + shell_quoted(sub)) &&
                          (write_bytes(image, ""), change_attributes(image, FS_NOCOW_FL));
        if (!made) {
            ADD_FAILURE() << "no no-copy-on-write file in a subvolume of the sandbox's btrfs";
            failure = "set-up failed";
            return;
        }
        volume = ext4_in_file(sb, image, sb.path(L"mnt"), 32, failure);
    }
};

struct nocow_row {
    const char* name;
    int32_t job_type;
    bool history;
};

std::string describe_row(const testing::TestParamInfo<nocow_row>& i) { return i.param.name; }
void PrintTo(const nocow_row& r, std::ostream* os) { *os << r.name; }

class volume_in_a_nocow_file : public testing::TestWithParam<nocow_row> {};

TEST_P(volume_in_a_nocow_file, is_told_where_the_first_pass_moved_the_file_that_holds_it) {
    const nocow_row& r = GetParam();
    if (r.job_type == olvex::job_volumes && !root_is_a_listed_mount())
        GTEST_SKIP() << "\"/\" is no listed mount here: every volume counts as the system's";
    sandbox sb;
    nocow_on_btrfs at(sb);
    if (!at.failure.empty()) GTEST_SKIP() << at.failure;
    outer_volume& outer = at.outer;
    auto& volume = at.volume;
    const std::wstring &sub = at.sub, &image = at.image;
    const std::wstring file = sb.path(L"mnt/secret.bin");
    write_bytes(file, pattern_bytes(file_bytes, marker));
    sync_volume(sb.path(L"mnt"));
    if (r.job_type != olvex::job_files) {
        sb.require_inside(file);
        ASSERT_EQ(unlink(vandel::to_os_bytes(file).c_str()), 0);
        sync_volume(sb.path(L"mnt"));
    }
    sync_volume(sb.path(L"outer"));
    if (r.history) {
        const std::wstring snap = sb.path(L"outer/snap");
        ASSERT_TRUE(run_quietly("btrfs subvolume snapshot " + shell_quoted(sub) + " " + shell_quoted(snap)));
        ASSERT_TRUE(run_quietly("btrfs subvolume delete --commit-after " + shell_quoted(snap)));
        ASSERT_TRUE(run_quietly("btrfs subvolume sync " + shell_quoted(sb.path(L"outer"))));
    }
    std::unique_ptr<loop_volume_only> targets;
    if (r.job_type == olvex::job_volumes) targets = std::make_unique<loop_volume_only>(*volume, sb.path(L"mnt"));

    job_runner job;
    const int32_t state = job.run({r.job_type == olvex::job_files ? file : sb.path(L"mnt/")}, job_of(r.job_type));
    const std::wstring warning =
        L"Warning: This volume is kept in a file (" + image +
        L") on a file system (btrfs) that wrote the first overwrite of it to new blocks instead of over its old "
        L"content (as after a snapshot): the old content of what was wiped here may stay in that file's old blocks, "
        L"outside this volume. Clean the free space of the volume that holds that file after this job; snapshots "
        L"and copies of that file keep the old content too.";
    if (r.history) {
        EXPECT_EQ(state, olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(r.job_type == olvex::job_files ? job.has_block({L"secret.bin ... WARN", warning})
                                                   : job.has_block({warning, L"Finished"}))
            << job.dump();
    } else {
        EXPECT_EQ(state, olvex::state_done) << job.dump();
        EXPECT_TRUE(job.has(L"FINISHED: All Done OK")) << job.dump();
        EXPECT_EQ(warnings(job), 0u) << job.dump();
    }
    targets.reset();
    volume->release();
    if (r.job_type != olvex::job_free_space) {
        EXPECT_EQ(marker_bytes(image, marker), 0u);
    }
    outer.fs->release();
    const uint64_t left = marker_bytes(sb.path(L"outer.img"), marker);
    if (!r.history)
        EXPECT_EQ(left, 0u);
    else if (r.job_type == olvex::job_files)
        EXPECT_GE(left, file_bytes / marker.size() * marker.size());
    else
        EXPECT_GT(left, 0u);
}

// Looked at once for the whole job, the file that holds the volume is still compared after each
// first pass: a snapshot taken and deleted mid-job moves the next file's old content.
TEST(volume_in_a_nocow_file, a_snapshot_taken_mid_job_is_told) {
    sandbox sb;
    nocow_on_btrfs at(sb);
    if (!at.failure.empty()) GTEST_SKIP() << at.failure;
    const std::wstring& sub = at.sub;
    const std::wstring a = sb.path(L"mnt/a.bin"), b = sb.path(L"mnt/b.bin");
    write_bytes(a, pattern_bytes(file_bytes, marker));
    write_bytes(b, pattern_bytes(file_bytes, marker));
    sync_volume(sb.path(L"mnt"));
    sync_volume(sb.path(L"outer"));

    holding_clock clock([&] { return !path_exists(a); });
    job_runner job;
    const holding_clock::letting_go go{clock};
    ASSERT_NO_FATAL_FAILURE(start_held(job, {a, b}, job_of(olvex::job_files), clock));
    const std::wstring snap = sb.path(L"outer/snap");
    EXPECT_TRUE(run_quietly("btrfs subvolume snapshot " + shell_quoted(sub) + " " + shell_quoted(snap)));
    EXPECT_TRUE(run_quietly("btrfs subvolume delete --commit-after " + shell_quoted(snap)));
    EXPECT_TRUE(run_quietly("btrfs subvolume sync " + shell_quoted(sb.path(L"outer"))));
    clock.release();

    EXPECT_EQ(job.wait_end(), olvex::state_partly_done) << job.dump();
    EXPECT_TRUE(job.has(L"a.bin ... OK")) << job.dump();
    EXPECT_TRUE(job.has(L"b.bin ... WARN")) << job.dump();
    EXPECT_TRUE(job.mentions(L"that wrote the first overwrite of it to new blocks")) << job.dump();
}

INSTANTIATE_TEST_SUITE_P(jobs, volume_in_a_nocow_file,
                         testing::Values(nocow_row{"file_wipe_after_a_snapshot", olvex::job_files, true},
                                         nocow_row{"file_wipe_without_snapshots", olvex::job_files, false},
                                         nocow_row{"free_space_after_a_snapshot", olvex::job_free_space, true},
                                         nocow_row{"volume_after_a_snapshot", olvex::job_volumes, true}),
                         describe_row);

}  // namespace
