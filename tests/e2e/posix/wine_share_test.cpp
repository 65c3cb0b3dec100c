// Linux only: the Windows build's olvex under Wine, on a file it reaches by a UNC name. Wine maps
// \\server\share to a folder of the prefix's own (dosdevices/unc), so the test gives its sandbox a
// share name in a copy of the build's prefix, whose only drive is C:. Wine calls that volume
// "NTFS", as a server would; only the name the file was reached by says it is on the network. A
// file on C: is told too: Wine calls every Linux file system "NTFS".
#include "tests/e2e/e2e.h"
#include "tests/e2e/posix/windows_olvex.h"
#include "vandel/os_text.h"

#include <unistd.h>

namespace oblivar::test {
namespace {

using wine_share_test = e2e_test;

TEST_F(wine_share_test, AFileOnANetworkShareIsToldAsOnTheNetworkAndALocalOneAsUnderWine) {
    const windows_olvex windows(sb, io_);
    if (!windows.ready()) GTEST_SKIP() << windows.skip();
    const std::wstring prefix = windows.prefix();
    make_file(L"share/secret.txt", 64 << 10);
    make_dirs(prefix + L"/dosdevices/unc/localhost");
    ASSERT_EQ(symlink(vandel::to_os_bytes(sb.path(L"share")).c_str(),
                      vandel::to_os_bytes(prefix + L"/dosdevices/unc/localhost/share").c_str()),
              0);
    write_bytes(prefix + L"/drive_c/local.txt", pattern_bytes(64 << 10, "OBLIVAR-LOCAL-"));

    const program_result local = windows.run({L"--wipe=file", L"-k", L"C:\\local.txt"});
    expect_told_under_wine(local);
    EXPECT_TRUE(holds(local.output, L"local.txt ... WARN\n" + wine_told)) << local.output;
    EXPECT_FALSE(path_exists(prefix + L"/drive_c/local.txt"));

    const program_result shared = windows.run({L"--wipe=file", L"-k", L"\\\\localhost\\share\\secret.txt"});
    EXPECT_EQ(shared.exit_code, 1) << shared.output;
    EXPECT_TRUE(holds(shared.output, L"Warning: This program cannot know whether an overwrite on this volume's file "
                                     L"system (NTFS, on the network) reaches the old content"))
        << shared.output;
    EXPECT_TRUE(holds(shared.output, unconfirmed_ending)) << shared.output;
    EXPECT_FALSE(holds(shared.output, L"All Done OK")) << shared.output;
    // Wiped and removed all the same.
    EXPECT_FALSE(path_exists(sb.path(L"share/secret.txt")));
}

}  // namespace
}  // namespace oblivar::test
