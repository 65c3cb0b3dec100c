// Linux only: the Windows build's olvex under Wine, on a file it reaches by a UNC name. Wine maps
// \\server\share to a folder of the prefix's own (dosdevices/unc), so the test gives its sandbox a
// share name in a copy of the build's prefix, whose only drive is C:. Wine calls that volume
// "NTFS", as a server would; only the name the file was reached by says it is on the network.
#include "tests/e2e/e2e.h"
#include "tests/support/env.h"
#include "vandel/os_text.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace oblivar::test {
namespace {

using wine_share_test = e2e_test;

// Ends the Wine server of the prefix in WINEPREFIX, and whatever still runs in it.
struct wine_server_stop {
    ~wine_server_stop() { std::system("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1"); }
};

TEST_F(wine_share_test, AFileOnANetworkShareIsToldAndALocalOneIsNot) {
    const std::wstring windows = WINDOWS_BUILD, wine = L"/usr/lib/wine/wine64";
    if (!path_exists(windows + L"/console/olvex.exe") || !path_exists(windows + L"/wineprefix/.oblivar-ready") ||
        !path_exists(wine))
        GTEST_SKIP() << "no Windows build with its Wine prefix here";
    const std::wstring prefix = sb.path(L"wineprefix");
    ASSERT_EQ(run_program(L"/bin/cp", {L"-a", windows + L"/wineprefix", prefix}, "", io_).exit_code, 0);
    ASSERT_EQ(run_program(L"/bin/cp", {windows + L"/console/olvex.exe", prefix + L"/drive_c/"}, "", io_).exit_code, 0);
    for (const auto& drive : std::filesystem::directory_iterator(vandel::to_os_bytes(prefix + L"/dosdevices")))
        if (drive.path().filename() != "c:") std::filesystem::remove(drive.path());
    make_file(L"share/secret.txt", 64 << 10);
    make_dirs(prefix + L"/dosdevices/unc/localhost");
    ASSERT_EQ(symlink(vandel::to_os_bytes(sb.path(L"share")).c_str(),
                      vandel::to_os_bytes(prefix + L"/dosdevices/unc/localhost/share").c_str()),
              0);
    write_bytes(prefix + L"/drive_c/local.txt", pattern_bytes(64 << 10, "OBLIVAR-LOCAL-"));
    scoped_env wine_prefix("WINEPREFIX", prefix);
    scoped_env wine_debug("WINEDEBUG", std::wstring(L"-all"));
    const wine_server_stop stop;

    const program_result local = run_program(wine, {L"C:\\olvex.exe", L"--wipe=file", L"-k", L"C:\\local.txt"}, "", io_);
    EXPECT_EQ(local.exit_code, 0) << local.output;
    EXPECT_TRUE(holds(local.output, L"All Done OK")) << local.output;
    EXPECT_FALSE(holds(local.output, L"Warning:")) << local.output;
    EXPECT_FALSE(path_exists(prefix + L"/drive_c/local.txt"));

    const program_result shared =
        run_program(wine, {L"C:\\olvex.exe", L"--wipe=file", L"-k", L"\\\\localhost\\share\\secret.txt"}, "", io_);
    EXPECT_EQ(shared.exit_code, 1) << shared.output;
    EXPECT_TRUE(holds(shared.output, L"Warning: This program cannot know whether an overwrite on this volume's file "
                                     L"system (NTFS, on the network) reaches the old content"))
        << shared.output;
    EXPECT_TRUE(holds(shared.output, L"WARNING: Some tasks were not completely successful")) << shared.output;
    EXPECT_FALSE(holds(shared.output, L"All Done OK")) << shared.output;
    // Wiped and removed all the same.
    EXPECT_FALSE(path_exists(sb.path(L"share/secret.txt")));
}

}  // namespace
}  // namespace oblivar::test
