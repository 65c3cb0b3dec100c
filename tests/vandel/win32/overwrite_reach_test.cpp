// Where an overwrite lands, as find_overwrite_reach finds it for files on the local C: drive.
#include "tests/support/sandbox.h"
#include "vandel/folder_handle.h"
#include "vandel/overwrite_reach.h"
#include "vandel/win32/windows.h"

#include <winioctl.h>

namespace oblivar::test {
namespace {

using overwrite_reach_test = sandbox_test;

// Big enough that NTFS gives it clusters of its own.
const std::string content = pattern_bytes(64 << 10, "OBLIVAR-REACH-");

vandel::overwrite_reach_info reach_of(const sandbox& sb, const std::wstring& name) {
    vandel::folder_handle folder;
    EXPECT_TRUE(folder.open(sb.root()));
    return vandel::find_overwrite_reach(folder, name);
}

// No false alarm: a file of its own clusters on a local NTFS volume is overwritten where it lies.
TEST_F(overwrite_reach_test, a_plain_file_on_a_local_volume_is_overwritten_in_place) {
    write_bytes(sb.path(L"plain.bin"), content);
    const vandel::overwrite_reach_info got = reach_of(sb, L"plain.bin");
    EXPECT_EQ(got.reach, vandel::overwrite_reach::in_place) << static_cast<int>(got.reach);
    EXPECT_EQ(got.file_system, L"NTFS");
}

TEST_F(overwrite_reach_test, a_sparse_file_is_written_elsewhere) {
    const std::wstring path = sb.path(L"sparse.bin");
    write_bytes(path, content);
    {
        const vandel::win32::scoped_handle file(
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        DWORD got = 0;
        ASSERT_TRUE(file && DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr));
    }
    if (!(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_SPARSE_FILE))
        GTEST_SKIP() << "the system takes the sparse mark but does not report it (Wine)";
    EXPECT_EQ(reach_of(sb, L"sparse.bin").reach, vandel::overwrite_reach::elsewhere);
}

}  // namespace
}  // namespace oblivar::test
