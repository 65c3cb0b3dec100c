// POSIX mount table: the lines of /proc/self/mountinfo.
#include "vandel/posix/mount_table.h"
#include "vandel/posix/device_tree.h"
#include "vandel/posix/system_files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace vandel::posix {

// Each call rereads the whole mount table and scans it for the mnt_id that the descriptor's fdinfo
// entry gives.
bool mount_of(int fd, mount_entry& out) {
    std::string info;
    if (!read_small_file("/proc/self/fdinfo/" + std::to_string(fd), info)) return false;
    const size_t at = info.find("mnt_id:");
    if (at == std::string::npos) return false;
    // atoi skips the whitespace after the seven characters of "mnt_id:", and yields 0 when no
    // digits follow.
    const int id = std::atoi(info.c_str() + at + 7);
    for (mount_entry& m : read_mount_table()) {
        if (m.id == id) {
            out = std::move(m);
            return true;
        }
    }
    return false;
}

std::string unescape_field(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only a backslash followed by three octal digits, the first 0–3 so the value fits a byte,
        // is decoded: "\040" gives 4*8+0 = 32, a space. A lone or short backslash is copied as it
        // stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<mount_entry> read_mount_table(const std::string& file) {
    std::vector<mount_entry> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::vector<std::string> f;
        size_t pos = 0;
        // Using <= keeps a trailing empty field: "a " splits into "a" and "".
        while (pos <= line.size()) {
            size_t end = line.find(' ', pos);
            if (end == std::string::npos) end = line.size();
            f.push_back(line.substr(pos, end - pos));
            pos = end + 1;
        }
        mount_entry m;
        // A line with too few fields or an unreadable major:minor is skipped, and reading goes on.
        if (f.size() < 7 || !read_device_number(f[2], m.device)) continue;
        m.id = std::atoi(f[0].c_str());
        m.root = unescape_field(f[3]);
        m.point = unescape_field(f[4]);
        // The optional fields vary in count, so the "-" separator is searched for from field 6.
        // Source and options are set only when present.
        for (size_t i = 6; i + 1 < f.size(); ++i)
            if (f[i] == "-") {
                m.type = f[i + 1];
                if (i + 2 < f.size()) m.source = unescape_field(f[i + 2]);
                if (i + 3 < f.size()) m.options = f[i + 3];
                break;
            }
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace vandel::posix
