// Linux only: the built zygui outlives a write past a shell's file-size limit (the write fails and
// ends one work file of a fill), as olvex does: it ignores the signal the system sends then.
#include "tests/e2e/support/program.h"
#include "tests/support/env.h"
#include "tests/support/sandbox.h"
#include "vandel/posix/system_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace oblivar::test;

// Whether the process ignores signal, as /proc tells it; false when it can't be read.
bool ignores(int pid, int signal) {
    std::string status;
    if (!vandel::posix::read_small_file("/proc/" + std::to_string(pid) + "/status", status)) return false;
    const size_t at = status.find("SigIgn:");
    if (at == std::string::npos) return false;
    const unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    return (mask >> (signal - 1)) & 1;
}

TEST(ZyguiFileLimit, TheProgramIgnoresTheFileSizeSignal) {
    sandbox sb;
    scoped_env platform("QT_QPA_PLATFORM", std::wstring(L"offscreen"));
    scoped_env home("HOME", sb.path(L"home"));
    scoped_env config("XDG_CONFIG_HOME", sb.path(L"home/.config"));
    make_dirs(sb.path(L"home/.config"));
    make_dirs(sb.path(L"io"));
    running_program zygui(own_folder() + ZYGUI_PROGRAM, {}, "", sb.path(L"io"));
    ASSERT_TRUE(zygui.started());
    // Set at its start, before any window: waited for while it starts up.
    bool ignored = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !ignored && !zygui.ended() && std::chrono::steady_clock::now() < until;)
        ignored = ignores(zygui.process_id(), SIGXFSZ) || (std::this_thread::sleep_for(std::chrono::milliseconds(5)), false);
    EXPECT_TRUE(ignored) << zygui.output();
}

}  // namespace
