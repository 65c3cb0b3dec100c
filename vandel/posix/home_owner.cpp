// POSIX hand-over of new entries inside another user's home, and whose they are: getenv, lstat,
// fchown(at).
#include "vandel/posix/home_owner.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vandel::posix {

namespace {

// The path's components, absolute: relative to the current folder when it does not start with
// '/'; "." dropped and ".." taken back lexically (never above the root).
bool components(const std::string& path, std::vector<std::string>& out) {
    std::string full = path;
    if (full.empty()) return false;
    if (full[0] != '/') {
        std::string cwd(512, '\0');
        while (!getcwd(cwd.data(), cwd.size())) {
            if (errno != ERANGE || cwd.size() > (1u << 20)) return false;
            cwd.resize(cwd.size() * 2);
        }
        cwd.resize(cwd.find('\0'));
        full = cwd + "/" + full;
    }
    out.clear();
    size_t start = 0;
    while (start <= full.size()) {
        size_t end = full.find('/', start);
        if (end == std::string::npos) end = full.size();
        const std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!out.empty()) out.pop_back();
        } else if (!part.empty() && part != ".") {
            out.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

std::string joined(const std::vector<std::string>& parts, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) path += "/" + parts[i];
    return path.empty() ? "/" : path;
}

// Returns how many leading components of path make the home, with its owner; 0 when path does
// not lie inside a home that the program, running as root, should hand its entries to.
size_t foreign_home(const std::vector<std::string>& path, uid_t& uid, gid_t& gid) {
    if (geteuid() != 0) return 0;
    const char* home = std::getenv("HOME");
    std::vector<std::string> parts;
    if (!home || home[0] != '/' || !components(home, parts)) return 0;
    if (path.size() <= parts.size() || !std::equal(parts.begin(), parts.end(), path.begin())) return 0;
    struct stat st {};
    if (stat(joined(parts, parts.size()).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid == geteuid())
        return 0;
    uid = st.st_uid;
    gid = st.st_gid;
    return parts.size();
}

bool give(const std::string& path, int fd, uid_t uid, gid_t gid) {
    return (fd >= 0 ? fchown(fd, uid, gid) : fchownat(AT_FDCWD, path.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW)) == 0;
}

}  // namespace

bool hand_new_entry_to_home_owner(const std::string& path, int fd) {
    std::vector<std::string> parts;
    uid_t uid = 0;
    gid_t gid = 0;
    if (!components(path, parts) || foreign_home(parts, uid, gid) == 0) return true;
    return give(joined(parts, parts.size()), fd, uid, gid);
}

bool hand_path_to_home_owner(const std::string& path) {
    std::vector<std::string> parts;
    uid_t uid = 0;
    gid_t gid = 0;
    if (!components(path, parts)) return true;
    const size_t home = foreign_home(parts, uid, gid);
    if (home == 0) return true;
    bool ok = true;
    for (size_t n = home + 1; n <= parts.size(); ++n) {
        const std::string entry = joined(parts, n);
        struct stat st {};
        if (lstat(entry.c_str(), &st) != 0) break;
        if (st.st_uid == geteuid()) ok = give(entry, -1, uid, gid) && ok;
    }
    return ok;
}

bool owned_by_program(uid_t owner, const std::string& path) {
    if (owner == geteuid()) return true;
    std::vector<std::string> parts;
    uid_t uid = 0;
    gid_t gid = 0;
    return components(path, parts) && foreign_home(parts, uid, gid) != 0 && owner == uid;
}

}  // namespace vandel::posix
