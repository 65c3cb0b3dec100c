#pragma once
// What the engine's benchmark programs share: a files job run as a front end runs it, the shell
// commands that set their targets up, small files to wipe, and a loop-mounted volume of their own.
#include "engine/engine.h"
#include "vandel/file_stream.h"
#include "vandel/files.h"
#include "vandel/os_text.h"
#include "vandel/random.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
    std::vector<std::wstring> lines, log;
    while (e.is_running()) {
        e.get_log_lines(lines, true);
        log.insert(log.end(), lines.begin(), lines.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    e.get_log_lines(lines, true);
    log.insert(log.end(), lines.begin(), lines.end());
    olvex::job_status status;
    if (e.get_progress(status) == olvex::state_done) return true;
    // Why it did not end done: what its log says of what was not.
    for (const std::wstring& line : log)
        if (line.find(L" ... OK") == std::wstring::npos && !line.empty())
            std::fprintf(stderr, "  %s\n", vandel::to_os_bytes(line).c_str());
    return false;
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

// Makes files of 4 KiB of random bytes, f<first>.dat on, in a new folder; made, when given, is
// called on each file as it is made. Returns whether all were made.
inline bool make_small_files(const std::wstring& folder, int first, int count, vandel::isaac_random& g,
                             const std::function<bool(const std::wstring&)>& made = nullptr) {
    if (!vandel::create_directory(folder)) return false;
    std::vector<uint8_t> bytes(4096);
    const auto size = static_cast<int64_t>(bytes.size());
    for (int i = first; i < first + count; ++i) {
        const std::wstring path = folder + L"/f" + std::to_wstring(i) + L".dat";
        vandel::file_stream f(path, vandel::open_create_read_write);
        g.fill(bytes.data(), bytes.size());
        if (!f.is_open() || f.write(bytes.data(), size) != size) return false;
        f.close();
        if (made && !made(path)) return false;
    }
    return true;
}

// A tree of files of 4 KiB, 100 a folder, put on the medium so that the job doesn't pay for it.
inline bool make_tree(const std::wstring& root, int files) {
    if (!vandel::create_directory(root)) return false;
    vandel::isaac_random g;
    for (int i = 0; i < files; i += 100)
        if (!make_small_files(root + L"/d" + std::to_wstring(i / 100), i, std::min(100, files - i), g)) return false;
    return run_command("sync -f " + quoted(root));
}

// A loop-mounted volume of type ("ext4", "xfs") of mib MiB of its own in folder (as root); released
// as the scope ends. Volumes of different types may share the folder.
struct own_volume {
    std::wstring folder, image, mount;
    std::string device;

    own_volume(const std::wstring& f, int mib, const std::string& type)
        : folder(f), image(f + L"/" + vandel::from_os_bytes(type) + L".img"),
          mount(f + L"/" + vandel::from_os_bytes(type)) {
        // mkfs goes on over whatever the image held only when told: -F for the ext family, -f elsewhere.
        const std::string mkfs = "mkfs." + type + (type.compare(0, 3, "ext") == 0 ? " -q -F " : " -q -f ");
        if (!run_command("truncate -s " + std::to_string(mib) + "M " + quoted(image))) {
            mount.clear();
            return;
        }
        device = output_of("losetup --find --show " + quoted(image));
        if (device.empty() || !run_command(mkfs + device) || !vandel::create_directory(mount) ||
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
