// A plain user's folder that its owner made read-only: its entries are renamed and removed, by the
// folder handles and the path functions alike, and the folder keeps its mode, also where the
// removal fails.
#include "tests/support/posix/plain_user.h"
#include "vandel/files.h"
#include "vandel/folder_handle.h"

#include <gtest/gtest.h>

namespace {

using namespace oblivar::test;

using ReadOnlyFolder = sandbox_test;

TEST_F(ReadOnlyFolder, EntriesGoAndTheFolderKeepsItsMode) {
    plain_user user(sb, L"u");
    if (!user.unavailable().empty()) GTEST_SKIP() << user.unavailable();
    make_dirs(user.path(L"ro/sub"));
    make_dirs(user.path(L"ro/full"));
    for (const wchar_t* rel : {L"ro/a", L"ro/b", L"ro/kept", L"ro/full/x"}) write_bytes(user.path(rel), "x");
    user.hand_over();
    set_mode(user.path(L"ro"), 0555);
    sb.require_inside(user.path(L"ro/a"));
    // One bit of the exit code for each step that went otherwise than it should.
    const int wrong = user.run([] {
        vandel::folder_handle ro;
        if (!ro.open(plain_user::seen(L"ro"))) return 64;
        int bits = 0;
        if (!ro.rename(L"a", L"renamed")) bits |= 1;
        if (!ro.remove(L"renamed", false)) bits |= 2;
        if (!ro.remove(L"sub", true)) bits |= 4;
        if (ro.remove(L"full", true)) bits |= 8;  // not empty: stays
        if (!vandel::delete_tree(plain_user::seen(L"ro/b"), false)) bits |= 16;
        if (!vandel::take_left_unprotected().empty()) bits |= 32;
        return bits;
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(list_tree(user.path(L"ro")), (std::vector<std::wstring>{L"full/", L"full/x", L"kept"}));
    EXPECT_EQ(mode_of(user.path(L"ro")), 0555);
}

}  // namespace
