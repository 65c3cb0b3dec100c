#pragma once
// What the engine's benchmark programs share: a files job run as a front end runs it, the shell
// commands that set their targets up, and a loop-mounted volume of their own.
#include "engine/engine.h"
#include "vandel/files.h"
#include "vandel/os_text.h"

#include <chrono>
#include <cstdio>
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

// Returns what the command printed, its last line end dropped; empty when it failed.
inline std::string output_of(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    if (pclose(p) != 0) return std::string();
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A loop-mounted ext4 volume of mib MiB of its own in folder (as root); released as the scope ends.
struct own_volume {
    std::wstring folder, image, mount;
    std::string device;

    own_volume(const std::wstring& f, int mib) : folder(f), image(f + L"/volume.img"), mount(f + L"/mnt") {
        if (!run_command("truncate -s " + std::to_string(mib) + "M " + quoted(image))) return;
        device = output_of("losetup --find --show " + quoted(image));
        if (device.empty() || !run_command("mkfs.ext4 -q -F " + device) || !vandel::create_directory(mount) ||
            !run_command("mount " + device + " " + quoted(mount)))
            mount.clear();
    }
    ~own_volume() {
        if (!mount.empty()) run_command("umount " + quoted(mount));
        if (!device.empty()) run_command("losetup -d " + device);
    }
    own_volume(const own_volume&) = delete;
    own_volume& operator=(const own_volume&) = delete;
    bool ready() const { return !mount.empty(); }
};

}  // namespace bench
