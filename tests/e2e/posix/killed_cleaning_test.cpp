// Linux only: a cleaning of free space killed (SIGKILL) while it fills the volume, a tmpfs the test
// mounts itself, leaves its work folder there. The next cleaning of that volume finds it, removes
// it with its work files, says so, and overwrites their space with the rest of the free space.
#include "tests/e2e/e2e.h"
#include "tests/support/mount.h"
#include "tests/support/posix/volume_tools.h"
#include "vandel/files.h"

#include <csignal>
#include <vector>

namespace oblivar::test {
namespace {

using killed_cleaning_test = e2e_test;

// The work folder in volume that holds a work file with bytes in it; empty when there is none.
std::wstring filling_work_folder(const std::wstring& volume) {
    for (const std::wstring& entry : list_tree(volume)) {
        const size_t slash = entry.find(L'/');
        if (entry.compare(0, 6, L"olvex_") == 0 && slash != std::wstring::npos && slash + 1 < entry.size() &&
            vandel::file_size(volume + L"/" + entry) > 0)
            return volume + L"/" + entry.substr(0, slash + 1);
    }
    return std::wstring();
}

TEST_F(killed_cleaning_test, the_next_cleaning_removes_the_work_folder_a_killed_one_left) {
    scoped_tmpfs volume(sb, sb.path(L"vol"), 16 << 10);
    if (!volume.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    write_bytes(volume.path() + L"/keep.txt", "keep");
    const uint64_t free_before = all_free_bytes(volume.path());
    const std::wstring root = volume.path() + L"/";
    sb.require_inside(root);

    std::wstring left;
    {
        running_program killed(own_folder() + OLVEX_PROGRAM, {L"--wipe=fspc", L"-k", L"--scheme=gutm", root}, "", io_);
        ASSERT_TRUE(killed.started());
        while (left.empty() && !killed.ended()) left = filling_work_folder(volume.path());
        ASSERT_FALSE(left.empty()) << "the cleaning ended before it could be killed: " << killed.wait().output;
        ASSERT_EQ(kill(killed.process_id(), SIGKILL), 0);
        killed.wait();
    }
    ASSERT_TRUE(is_directory(left));
    ASSERT_LT(all_free_bytes(volume.path()), free_before);

    const program_result next = olvex({L"--wipe=fspc", L"-k", L"--scheme=zero", root});
    EXPECT_EQ(next.exit_code, 0) << next.output;
    EXPECT_TRUE(holds(next.output, L"Note. A work folder that an earlier cleaning of this volume left when it was "
                                   L"stopped before its end was removed, with its "))
        << next.output;
    EXPECT_TRUE(holds(next.output, L"Path: " + left)) << next.output;
    EXPECT_EQ(list_tree(volume.path()), std::vector<std::wstring>{L"keep.txt"});
    EXPECT_EQ(all_free_bytes(volume.path()), free_before);
}

}  // namespace
}  // namespace oblivar::test
