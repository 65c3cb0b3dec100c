#pragma once
// What the engine's benchmark programs share: a files job run as a front end runs it, and the
// shell commands that set their targets up.
#include "engine/engine.h"
#include "vandel/os_text.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// A files job on path run as a front end runs it: set up, go-ahead, poll, take the log lines.
// Returns whether it ended done.
inline bool job_run(const std::wstring& path, uint32_t scheme, int32_t rename_count) {
    olvex::engine e;
    olvex::job_options o;
    o.job_type = olvex::job_files;
    o.scheme = scheme;
    o.rename_count = rename_count;
    o.log_user = 0;
    const std::wstring nul(1, L'\0');
    if (e.start_job(path + nul, o, nul) != 0 || e.confirm_start() != 0) return false;
    std::vector<std::wstring> lines;
    while (e.is_running()) {
        e.get_log_lines(lines, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    olvex::job_status status;
    return e.get_progress(status) == olvex::state_done;
}

inline std::string quoted(const std::wstring& path) { return "'" + vandel::to_os_bytes(path) + "'"; }

// Returns whether the shell command ran and exited 0.
inline bool run_command(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace bench
