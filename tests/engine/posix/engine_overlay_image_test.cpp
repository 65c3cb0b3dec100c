// Files seen through an overlay, whose layers lie on a loop-mounted ext4 image scanned raw after
// the jobs. A file of a lower layer, or copied up from one, keeps its old content there whatever
// the wipe writes: the file is still wiped and removed, the log says so and the job is not done
// OK, even where the copy-up left no mark on the file, or its marks can't be read (by a root of a
// user namespace, which has no right to the trusted ones). A file made in the upper layer is
// wiped where it lies, with no warning.
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/child.h"
#include "tests/support/env.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace oblivar::test;

const std::string lower_marker = "OBLIVAR-LOWER-c02b7d-";
const std::string upper_marker = "OBLIVAR-UPPER-7ab9e4-";

const std::wstring lower_warning =
    L"Warning: The file lies in a lower layer of an overlay, or may be a copy of a file there: the wipe can't change "
    L"that layer, where the old content stays whole (the overlay only hides it now). Wipe it there, where the lower "
    L"layer is yours to change.";

void hard_link(const std::wstring& from, const std::wstring& to) {
    ASSERT_EQ(link(vandel::to_os_bytes(from).c_str(), vandel::to_os_bytes(to).c_str()), 0);
}

void rename_path(const std::wstring& from, const std::wstring& to) {
    ASSERT_EQ(std::rename(vandel::to_os_bytes(from).c_str(), vandel::to_os_bytes(to).c_str()), 0);
}

// As touch does: the times set to now, which copies a lower file up.
void touch(const std::wstring& path) {
    ASSERT_EQ(utimensat(AT_FDCWD, vandel::to_os_bytes(path).c_str(), nullptr, 0), 0);
}

// Wipes the file at path in a job of its own (with other_name, another name of it that sorts
// after it): told as a lower layer's, or wiped clean.
void wipe_and_judge(const std::wstring& path, bool told, const std::wstring& other_name = {}) {
    job_runner job;
    const std::wstring name = path.substr(path.rfind(L'/') + 1);
    std::vector<std::wstring> paths{path};
    if (!other_name.empty()) paths.push_back(other_name);
    if (told) {
        EXPECT_EQ(job.run(paths, job_of(olvex::job_files)), olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(job.has_block({name + L" ... WARN", lower_warning})) << job.dump();
    } else {
        EXPECT_EQ(job.run(paths, job_of(olvex::job_files)), olvex::state_done) << job.dump();
        EXPECT_TRUE(job.has_block({name + L" ... OK"})) << job.dump();
        EXPECT_TRUE(job.has(L"FINISHED: All Done OK")) << job.dump();
        EXPECT_FALSE(job.mentions(L"Warning")) << job.dump();
    }
    EXPECT_EQ(job.status.failed_count, 0);
    for (const std::wstring& p : paths) EXPECT_FALSE(path_exists(p));
}

constexpr int child_ok = 10, no_user_namespace = 77;

// As `unshare -U -r` does: this process becomes root of a user namespace of its own, with every
// capability there and none in the first one; its own user and group 0 stay 0 outside.
bool enter_user_namespace_as_root() {
    const auto write_text = [](const char* path, const std::string& text) {
        const int fd = open(path, O_WRONLY | O_CLOEXEC);
        const bool done = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) close(fd);
        return done;
    };
    return unshare(CLONE_NEWUSER) == 0 && write_text("/proc/self/setgroups", "deny") &&
           write_text("/proc/self/uid_map", "0 0 1") && write_text("/proc/self/gid_map", "0 0 1");
}

TEST(overlay_image_child, wipes_as_root_of_a_user_namespace) {
    if (!is_child_test())
        GTEST_SKIP() << "runs as a child of overlay_image.a_copy_up_is_told_whatever_marks_it_left_and_a_file_made_"
                        "beside_it_is_wiped_clean";
    if (!enter_user_namespace_as_root()) std::exit(no_user_namespace);
    wipe_and_judge(*get_env("OBLIVAR_OVERLAY_WIPED"), get_env("OBLIVAR_OVERLAY_TOLD") == std::wstring(L"1"));
    std::exit(::testing::Test::HasFailure() ? 1 : child_ok);
}

TEST(overlay_image, overlay_tells_a_lower_layers_file_and_wipes_an_upper_layers_file_clean) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 32, "mkfs.ext4 -q -F", "ext4");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    for (const wchar_t* folder : {L"mnt/lower", L"mnt/upper", L"mnt/work"}) make_dirs(sb.path(folder));
    write_bytes(sb.path(L"mnt/lower/old.txt"), pattern_bytes(1 << 20, lower_marker));
    write_bytes(sb.path(L"mnt/lower/copied.txt"), pattern_bytes(1 << 20, lower_marker));
    scoped_overlay overlay(sb, sb.path(L"mnt/lower"), sb.path(L"mnt/upper"), sb.path(L"mnt/work"), sb.path(L"merged"));
    if (!overlay.mounted()) GTEST_SKIP() << "cannot mount an overlay here";
    const std::wstring made = sb.path(L"merged/made.txt"), old = sb.path(L"merged/old.txt"),
                       copied = sb.path(L"merged/copied.txt");
    write_bytes(made, pattern_bytes(1 << 20, upper_marker));
    // Written through the overlay once: copied up, while the lower layer keeps the first content.
    write_bytes(copied, pattern_bytes(1 << 20, lower_marker) + "tail");
    sync_volume(fs.path());

    {
        job_runner job;
        EXPECT_EQ(job.run({made}, job_of(olvex::job_files)), olvex::state_done) << job.dump();
        EXPECT_TRUE(job.has(L"FINISHED: All Done OK")) << job.dump();
    }
    {
        job_runner job;
        EXPECT_EQ(job.run({old, copied}, job_of(olvex::job_files)), olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(job.has_block({L"copied.txt ... WARN", lower_warning, L"", L"old.txt ... WARN"})) << job.dump();
        EXPECT_EQ(job.count(lower_warning), 1u) << job.dump();
        EXPECT_FALSE(job.mentions(L"All Done OK")) << job.dump();
        EXPECT_EQ(job.status.failed_count, 0);
    }
    EXPECT_TRUE(list_tree(overlay.path()).empty());
    // The lower layer is as it was: the wipe could not change it.
    EXPECT_EQ(read_bytes(sb.path(L"mnt/lower/old.txt")), pattern_bytes(1 << 20, lower_marker));
    overlay.release();
    fs.release();
    const std::wstring image = sb.path(L"ext4.img");
    EXPECT_EQ(marker_bytes(image, upper_marker), 0u);
    EXPECT_GE(marker_bytes(image, lower_marker), 2 * ((1 << 20) / lower_marker.size()) * lower_marker.size());
}

// Each case lays out a lower layer of its own, mounts its overlay, changes it through the merged
// view and wipes one file there; its own marker text is counted on the raw image at the end. Some
// change the lower layer through an earlier overlay first (whose upper layer then lies over it as
// a second lower layer), some wipe as root of a user namespace, and some also wipe a file made
// beside, in a folder where no lower file was copied up.
TEST(overlay_image, a_copy_up_is_told_whatever_marks_it_left_and_a_file_made_beside_it_is_wiped_clean) {
    struct layout {
        const std::wstring& lower;
        const std::wstring& merged;
        const std::string& content;
    };
    struct row {
        const char* what;
        std::string options;
        overlay_api api;
        std::function<void(const layout&)> lay;     // in the lower layer, before the mount
        std::function<void(const layout&)> change;  // through the merged view
        std::wstring wiped;                         // in the merged view
        bool told;
        // Through an earlier overlay after the lay: its upper layer then lies over the lower one.
        std::function<void(const layout&)> earlier = {};
        bool from_a_user_namespace = false;
        std::wstring beside = {};  // made in the merged view after the change, wiped in a job of its own
        std::wstring other_name = {};  // another name of the wiped file, given to its job too
    };
    // A lower file, alone or with a second link in the lower layer (then its copy-up has no
    // origin mark), written or renamed through the merged view.
    const auto one_file = [](const layout& l) {
        make_dirs(l.lower + L"/folder");
        write_bytes(l.lower + L"/folder/file.txt", l.content);
    };
    const auto linked_file = [one_file](const layout& l) {
        one_file(l);
        hard_link(l.lower + L"/folder/file.txt", l.lower + L"/link.txt");
    };
    const auto write_file = [](const layout& l) { write_bytes(l.merged + L"/folder/file.txt", l.content + "tail"); };
    const auto rename_file = [](const layout& l) {
        rename_path(l.merged + L"/folder/file.txt", l.merged + L"/folder/renamed.txt");
    };
    const row rows[] = {
        // No lower file has its new name: only the copy-up's origin mark tells.
        {"a lower file renamed", "", overlay_api::mount_call, one_file, rename_file, L"folder/renamed.txt", true},
        {"userxattr (the marks are user.overlay.*): a lower file renamed", "userxattr", overlay_api::mount_call,
         one_file, rename_file, L"folder/renamed.txt", true},
        {"a hard-linked lower file written", "", overlay_api::mount_call, linked_file, write_file, L"folder/file.txt",
         true},
        {"a hard-linked lower file renamed: no mark, no lower file of its name, the whiteout of the old", "",
         overlay_api::mount_call, linked_file, rename_file, L"folder/renamed.txt", true},
        // Both names in the job (a name outside it would keep the content unwritten): the new one,
        // which no lower file has, is reached first and written.
        {"a hard-linked lower file given a second name in the merged view", "", overlay_api::mount_call, linked_file,
         [](const layout& l) { hard_link(l.merged + L"/folder/file.txt", l.merged + L"/folder/again.txt"); },
         L"folder/again.txt", true, {}, false, {}, L"folder/file.txt"},
        {"a hard-linked lower file written in a folder renamed with a redirect", "redirect_dir=on",
         overlay_api::mount_call, linked_file,
         [](const layout& l) {
             rename_path(l.merged + L"/folder", l.merged + L"/renamed");
             write_bytes(l.merged + L"/renamed/file.txt", l.content + "tail");
         },
         L"renamed/file.txt", true},
        {"mounted through the new mount API (lowerdir+=): a hard-linked lower file written", "",
         overlay_api::new_api, linked_file, write_file, L"folder/file.txt", true},
        {"made in the merged view beside copy-ups, a renamed one's whiteout and a hard-linked lower file", "",
         overlay_api::mount_call,
         [](const layout& l) {
             for (const wchar_t* name : {L"/copied.txt", L"/moved.txt", L"/linked.txt"})
                 write_bytes(l.lower + name, "other content");
             hard_link(l.lower + L"/linked.txt", l.lower + L"/link.txt");
         },
         [](const layout& l) {
             write_bytes(l.merged + L"/copied.txt", "changed");
             rename_path(l.merged + L"/moved.txt", l.merged + L"/renamed.txt");
             write_bytes(l.merged + L"/made.txt", l.content);
         },
         L"made.txt", false},
        {"made beside a renamed hard-linked copy-up, with the index on (which gives that one its origin mark)",
         "index=on", overlay_api::mount_call,
         [](const layout& l) {
             make_dirs(l.lower + L"/folder");
             write_bytes(l.lower + L"/folder/file.txt", "other content");
             hard_link(l.lower + L"/folder/file.txt", l.lower + L"/link.txt");
         },
         [rename_file](const layout& l) {
             rename_file(l);
             write_bytes(l.merged + L"/folder/made.txt", l.content);
         },
         L"folder/made.txt", false},
        // Root of a user namespace holds every capability there and none in the first one: to it the
        // trusted marks read as missing, and prove nothing; a userxattr overlay's marks it reads.
        {"a lower file renamed, wiped by root of a user namespace", "", overlay_api::mount_call, one_file, rename_file,
         L"folder/renamed.txt", true, {}, true, L"made.txt"},
        {"userxattr: made in the merged view beside a renamed lower file, wiped by root of a user namespace",
         "userxattr", overlay_api::mount_call,
         [](const layout& l) {
             make_dirs(l.lower + L"/folder");
             write_bytes(l.lower + L"/folder/file.txt", "other content");
         },
         [rename_file](const layout& l) {
             rename_file(l);
             write_bytes(l.merged + L"/made.txt", l.content);
         },
         L"made.txt", false, {}, true},
        // With the index off the copy-up has no mark, and the whiteout of its old name is gone.
        {"a hard-linked lower file touched and renamed, then a new file made under its old name", "index=off",
         overlay_api::mount_call, linked_file,
         [rename_file](const layout& l) {
             touch(l.merged + L"/folder/file.txt");
             rename_file(l);
             write_bytes(l.merged + L"/folder/file.txt", "new");
         },
         L"folder/renamed.txt", true, {}, false, L"made.txt"},
        // The renamed folder's redirect mark lies in the earlier upper layer, now a lower one.
        {"a hard-linked lower file written in a folder renamed through an earlier overlay", "redirect_dir=on",
         overlay_api::mount_call, linked_file,
         [](const layout& l) { write_bytes(l.merged + L"/renamed/file.txt", l.content + "tail"); }, L"renamed/file.txt",
         true, [](const layout& l) { rename_path(l.merged + L"/folder", l.merged + L"/renamed"); }, false, L"made.txt"},
    };
    constexpr size_t size = 1 << 20;
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 64, "mkfs.ext4 -q -F", "ext4");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    std::vector<std::string> markers, beside_markers;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const row& r = rows[i];
        SCOPED_TRACE(r.what);
        const std::wstring at = sb.path(L"mnt/" + std::to_wstring(i)), merged = sb.path(L"merged" + std::to_wstring(i));
        const std::wstring lower = at + L"/lower";
        markers.push_back("OBLIVAR-OVERLAY-" + std::to_string(i) + "-e5a90c-");
        beside_markers.push_back("OBLIVAR-BESIDE-" + std::to_string(i) + "-4d17b3-");
        const std::string content = pattern_bytes(size, markers.back());
        for (const wchar_t* folder : {L"/lower", L"/upper", L"/work"}) make_dirs(at + folder);
        r.lay({lower, merged, content});
        std::wstring layers = lower;
        if (r.earlier) {
            const std::wstring earlier = at + L"/earlier", earlier_merged = merged + L"-earlier";
            for (const wchar_t* folder : {L"/earlier", L"/earlier-work"}) make_dirs(at + folder);
            scoped_overlay first(sb, lower, earlier, at + L"/earlier-work", earlier_merged, r.options, r.api);
            if (!first.mounted()) GTEST_SKIP() << "cannot mount an overlay here (" << r.options << ")";
            r.earlier({lower, earlier_merged, content});
            layers = earlier + L":" + lower;
        }
        scoped_overlay overlay(sb, layers, at + L"/upper", at + L"/work", merged, r.options, r.api);
        if (!overlay.mounted()) GTEST_SKIP() << "cannot mount an overlay here (" << r.options << ")";
        r.change({lower, merged, content});
        if (!r.beside.empty()) write_bytes(merged + L"/" + r.beside, pattern_bytes(size, beside_markers.back()));
        sync_volume(fs.path());

        if (r.from_a_user_namespace) {
            scoped_env wiped("OBLIVAR_OVERLAY_WIPED", merged + L"/" + r.wiped);
            scoped_env told("OBLIVAR_OVERLAY_TOLD", std::wstring(r.told ? L"1" : L"0"));
            const int code = run_child_test("overlay_image_child.wipes_as_root_of_a_user_namespace");
            if (code == no_user_namespace) GTEST_SKIP() << "cannot make a user namespace here";
            EXPECT_EQ(code, child_ok);
        } else {
            wipe_and_judge(merged + L"/" + r.wiped, r.told,
                           r.other_name.empty() ? r.other_name : merged + L"/" + r.other_name);
        }
        if (!r.beside.empty()) wipe_and_judge(merged + L"/" + r.beside, false);
    }
    fs.release();
    const std::wstring image = sb.path(L"ext4.img");
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Where told, the lower layer still holds the whole content; elsewhere none of it is left.
        const uint64_t left = marker_bytes(image, markers[i]);
        if (rows[i].told)
            EXPECT_GE(left, size / markers[i].size() * markers[i].size()) << rows[i].what;
        else
            EXPECT_EQ(left, 0u) << rows[i].what;
        if (!rows[i].beside.empty()) {
            EXPECT_EQ(marker_bytes(image, beside_markers[i]), 0u) << rows[i].what;
        }
    }
}

}  // namespace
