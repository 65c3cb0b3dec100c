// A file of an overlay bound over a name elsewhere is judged by its own mount: by its path from
// the overlay's root, not from the folder it is seen in.
#include "tests/support/child.h"
#include "tests/support/env.h"
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"
#include "vandel/folder_handle.h"
#include "vandel/overwrite_reach.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

TEST(overlay_reach, a_file_bound_over_a_name_elsewhere_is_judged_by_its_overlay) {
    sandbox sb;
    scoped_tmpfs layers(sb, sb.path(L"layers"), 1024);
    scoped_tmpfs other(sb, sb.path(L"other"), 64);
    if (!layers.mounted() || !other.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    for (const wchar_t* folder : {L"layers/lower", L"layers/upper", L"layers/work"}) make_dirs(sb.path(folder));
    write_bytes(sb.path(L"layers/lower/old.txt"), "lower");
    scoped_overlay overlay(sb, sb.path(L"layers/lower"), sb.path(L"layers/upper"), sb.path(L"layers/work"),
                           sb.path(L"merged"));
    if (!overlay.mounted()) GTEST_SKIP() << "cannot mount an overlay here";
    write_bytes(sb.path(L"merged/made.txt"), "upper");
    struct row {
        const wchar_t* name;
        vandel::overwrite_reach expected;
        const wchar_t* file_system;
    };
    const row rows[] = {
        {L"made.txt", vandel::overwrite_reach::in_place, L"tmpfs"},
        {L"old.txt", vandel::overwrite_reach::lower_layer, L"overlay"},
    };
    vandel::folder_handle folder;
    ASSERT_TRUE(folder.open(other.path()));
    for (const row& r : rows) {
        write_bytes(other.path() + L"/" + r.name, "");
        scoped_bind bind(sb, overlay.path() + L"/" + r.name, other.path() + L"/" + r.name);
        ASSERT_TRUE(bind.bound());
        const vandel::overwrite_reach_info got = vandel::find_overwrite_reach(folder, r.name);
        EXPECT_EQ(got.reach, r.expected) << r.name;
        EXPECT_EQ(got.file_system, r.file_system) << r.name;
    }
}

// Without the right to read the trusted.* attributes that hold a copy-up's marks (CAP_SYS_ADMIN),
// a file made in the upper layer can't be told from one copied up: it counts as a lower layer's.
TEST(overlay_reach, marks_that_cant_be_read_prove_nothing) {
    sandbox sb;
    scoped_tmpfs layers(sb, sb.path(L"layers"), 1024);
    if (!layers.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    for (const wchar_t* folder : {L"layers/lower", L"layers/upper", L"layers/work"}) make_dirs(sb.path(folder));
    scoped_overlay overlay(sb, sb.path(L"layers/lower"), sb.path(L"layers/upper"), sb.path(L"layers/work"),
                           sb.path(L"merged"));
    if (!overlay.mounted()) GTEST_SKIP() << "cannot mount an overlay here";
    write_bytes(sb.path(L"merged/made.txt"), "upper");
    scoped_env folder("OBLIVAR_OVERLAY_FOLDER", overlay.path());
    EXPECT_EQ(run_child_test("overlay_reach_child.without_the_right_to_read_trusted_marks"), 0);
}

TEST(overlay_reach_child, without_the_right_to_read_trusted_marks) {
    if (!is_child_test()) GTEST_SKIP() << "run by marks_that_cant_be_read_prove_nothing";
    vandel::folder_handle folder;
    ASSERT_TRUE(folder.open(*get_env("OBLIVAR_OVERLAY_FOLDER")));
    EXPECT_EQ(vandel::find_overwrite_reach(folder, L"made.txt").reach, vandel::overwrite_reach::in_place);
    // CAP_SYS_ADMIN left out of the effective set: this process only.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    data[CAP_SYS_ADMIN / 32].effective &= ~(1u << (CAP_SYS_ADMIN % 32));
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
    EXPECT_EQ(vandel::find_overwrite_reach(folder, L"made.txt").reach, vandel::overwrite_reach::lower_layer);
}

}  // namespace
