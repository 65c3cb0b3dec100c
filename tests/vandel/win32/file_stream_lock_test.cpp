// A range another handle has locked: the stream's transfers that touch it are refused as in use.
#include "vandel/file_stream.h"

#include "tests/support/sandbox.h"
#include "tests/support/wine.h"
#include "vandel/win32/windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace oblivar::test;
using vandel::file_stream;

TEST(FileStreamLock, ATransferIntoARangeAnotherHandleLockedIsInUse) {
    if (running_under_wine()) GTEST_SKIP() << "Wine lets reads and writes pass another handle's locked range";
    sandbox sb;
    const std::wstring f = sb.path(L"f");
    write_bytes(f, std::string(16384, 'x'));
    sb.require_inside(f);
    // Both handles share read and write, so the stream below can open the file and only the lock
    // stops its transfers.
    vandel::win32::scoped_handle other(CreateFileW(f.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(other);
    OVERLAPPED at{};
    at.Offset = 8192;
    // Exclusively locks bytes 8192 to 12287 and fails at once instead of waiting.
    ASSERT_TRUE(LockFileEx(other.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 4096, 0, &at));

    file_stream s(f, vandel::open_read_write | vandel::open_share_read_write);
    ASSERT_TRUE(s.is_open());
    std::string block(4096, 'z');
    ASSERT_TRUE(s.seek(8192, file_stream::from_start));
    // Because the write moved nothing, the read that follows starts at 8192 too.
    EXPECT_EQ(s.write(block.data(), 4096), 0);
    EXPECT_TRUE(s.in_use());
    EXPECT_EQ(s.read(block.data(), 4096), 0);
    EXPECT_TRUE(s.in_use());
    ASSERT_TRUE(s.seek(0, file_stream::from_start));
    // Bytes 0 to 4095 lie outside the lock. The full write clears the earlier refusal.
    EXPECT_EQ(s.write(block.data(), 4096), 4096);
    EXPECT_FALSE(s.in_use());

    EXPECT_TRUE(UnlockFileEx(other.get(), 0, 4096, 0, &at));
    other.reset();
    s.close();
    // Only the first 4096 bytes changed: 4096 of 'z' plus 12288 of 'x' make the original 16384.
    EXPECT_EQ(read_bytes(f), std::string(4096, 'z') + std::string(12288, 'x'));
}

}  // namespace
