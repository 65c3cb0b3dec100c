// Whose a file or folder is.
#include "vandel/ownership.h"

#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using namespace oblivar::test;

class Ownership : public sandbox_test {};

// What this process made is its own; what another user owns, or what is not open, is not.
TEST_F(Ownership, WhatThisProcessMadeIsItsOwn) {
    const std::wstring f = sb.path(L"f");
    write_bytes(f, "x");
    vandel::file_stream s;
    EXPECT_FALSE(vandel::owned_by_process(s));
    ASSERT_TRUE(s.open(f, vandel::open_read));
    EXPECT_TRUE(vandel::owned_by_process(s));
    vandel::folder_handle folder;
    EXPECT_FALSE(vandel::owned_by_process(folder));
    ASSERT_TRUE(folder.open(sb.root()));
    EXPECT_TRUE(vandel::owned_by_process(folder));
#ifndef _WIN32
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_EQ(fchown(s.handle(), 4343, 4343), 0);
    EXPECT_FALSE(vandel::owned_by_process(s));
    ASSERT_EQ(fchown(folder.native(), 4343, 4343), 0);
    EXPECT_FALSE(vandel::owned_by_process(folder));
#endif
}

}  // namespace
