#pragma once
// Linux only: the Windows build's olvex under Wine, in a copy of the build's own prefix inside the
// sandbox whose only drive is C: (olvex.exe lies in its root); the test adds what else it shares.
// Under Wine it takes nothing on Wine's word (expect_told_under_wine): what it left is read on the
// medium.
#include "tests/e2e/e2e.h"
#include "tests/support/env.h"
#include "vandel/os_text.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace oblivar::test {

class windows_olvex {
public:
    // Copies the prefix into sb's folder "wineprefix"; ready() is false (and skip() says why) where
    // there is no Windows build with its prefix or no Wine.
    windows_olvex(const sandbox& sb, const std::wstring& io) : prefix_(sb.path(L"wineprefix")), io_(io) {
        const std::wstring windows = WINDOWS_BUILD;
        if (!path_exists(windows + L"/console/olvex.exe") || !path_exists(windows + L"/wineprefix/.oblivar-ready") ||
            !path_exists(wine_)) {
            skip_ = "no Windows build with its Wine prefix here";
            return;
        }
        if (run_program(L"/bin/cp", {L"-a", windows + L"/wineprefix", prefix_}, "", io_).exit_code != 0 ||
            run_program(L"/bin/cp", {windows + L"/console/olvex.exe", prefix_ + L"/drive_c/"}, "", io_).exit_code != 0) {
            skip_ = "the Wine prefix could not be copied";
            return;
        }
        for (const auto& drive : std::filesystem::directory_iterator(vandel::to_os_bytes(prefix_ + L"/dosdevices")))
            if (drive.path().filename() != "c:") std::filesystem::remove(drive.path());
        prefix_env_ = std::make_unique<scoped_env>("WINEPREFIX", prefix_);
        debug_env_ = std::make_unique<scoped_env>("WINEDEBUG", std::wstring(L"-all"));
    }
    // Ends the prefix's Wine server, and whatever still runs in it.
    ~windows_olvex() {
        if (prefix_env_) std::system("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");
    }
    windows_olvex(const windows_olvex&) = delete;
    windows_olvex& operator=(const windows_olvex&) = delete;

    bool ready() const { return skip_.empty(); }
    const std::string& skip() const { return skip_; }
    // The prefix's folder: dosdevices/ maps drives and shares, drive_c/ is C:.
    const std::wstring& prefix() const { return prefix_; }

    // Shares the sandbox's folder with the prefix as drive E:. Returns whether it could.
    bool share_as_e(const std::wstring& folder) const { return share_as(L'e', folder); }
    // Shares the sandbox's folder with the prefix as the drive of that lower-case letter.
    bool share_as(wchar_t drive, const std::wstring& folder) const {
        const std::wstring link = prefix_ + L"/dosdevices/" + std::wstring(1, drive) + L":";
        return symlink(vandel::to_os_bytes(folder).c_str(), vandel::to_os_bytes(link).c_str()) == 0;
    }

    // Runs C:\olvex.exe with the arguments.
    program_result run(const args& arguments) const {
        args all{L"C:\\olvex.exe"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return run_program(wine_, all, "", io_);
    }

private:
    const std::wstring wine_ = L"/usr/lib/wine/wine64";
    std::wstring prefix_, io_;
    std::string skip_;
    std::unique_ptr<scoped_env> prefix_env_, debug_env_;
};

}  // namespace oblivar::test
