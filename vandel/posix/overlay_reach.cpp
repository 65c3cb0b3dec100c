// POSIX overlay look: the layers from /proc/self/mountinfo, the copy-up marks from the upper
// layer's extended attributes.
#include "vandel/posix/overlay_reach.h"
#include "vandel/posix/mount_table.h"
#include "vandel/posix/overwrite_rules.h"
#include "vandel/posix/system_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vandel::posix {

namespace {

// The character a listed text holds at i, its octal escape (\040) undone; i moves past it.
char listed_char(const std::string& text, size_t& i) {
    if (text[i] == '\\') {
        const std::string one = unescape_field(text.substr(i, 4));
        if (one.size() == 1) {
            i += 4;
            return one[0];
        }
    }
    return text[i++];
}

// The layer paths of a listed upperdir= or lowerdir= value, as mount(2) takes them: a backslash
// (listed \134) takes the next character as it is, one at the end is dropped; a list splits at
// every other colon, the empty item of the "::" before data-only layers dropped. A colon listed
// as \072 belongs to its name (the new mount API's layers, as some kernels list them).
std::vector<std::string> layer_paths(const std::string& listed, bool list) {
    std::vector<std::string> out;
    std::string path;
    for (size_t i = 0; i < listed.size();) {
        if (list && listed[i] == ':') {
            if (!path.empty()) out.push_back(path);
            path.clear();
            ++i;
            continue;
        }
        const bool escape = listed.compare(i, 4, "\\134") == 0;
        const char c = listed_char(listed, i);
        if (!escape)
            path += c;
        else if (i < listed.size())
            path += listed_char(listed, i);
    }
    if (!path.empty()) out.push_back(path);
    return out;
}

// The path a descriptor stands for, as /proc tells it.
bool descriptor_path(int fd, std::string& out) {
    return read_link("/proc/self/fd/" + std::to_string(fd), out) && !out.empty() && out[0] == '/';
}

// The id of the mount a descriptor was reached through; -1 when not told.
int mount_id_of(int fd) {
    std::string info;
    if (!read_small_file("/proc/self/fdinfo/" + std::to_string(fd), info)) return -1;
    const size_t at = info.find("mnt_id:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 7);
}

bool regular_file_at(const std::string& path) {
    struct stat st {};
    return fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

overlay_layers overlay_layers_of(const std::string& options) {
    overlay_layers layers;
    size_t pos = 0;
    while (pos <= options.size()) {
        size_t end = options.find(',', pos);
        if (end == std::string::npos) end = options.size();
        const std::string option = options.substr(pos, end - pos);
        const size_t is = option.find('=');
        const std::string key = option.substr(0, is);
        const std::string value = is == std::string::npos ? std::string() : option.substr(is + 1);
        if (key == "lowerdir") {
            for (std::string& l : layer_paths(value, true)) layers.lower.push_back(std::move(l));
        } else if ((key == "lowerdir+" || key == "datadir+") && !value.empty()) {
            // The new mount API's layers: one path each, as given, colons and all.
            layers.lower.push_back(unescape_field(value));
        } else if (key == "upperdir") {
            const std::vector<std::string> upper = layer_paths(value, false);
            layers.upper = upper.empty() ? std::string() : upper.front();
        } else if (key == "userxattr") {
            layers.user_marks = true;
        } else if (key == "index") {
            layers.index = value;
        }
        pos = end + 1;
    }
    return layers;
}

overwrite_reach_info overlay_reach(int fd) {
    const overwrite_reach_info lower{overwrite_reach::lower_layer, L"overlay"};
    const int id = mount_id_of(fd);
    std::string at;
    if (id < 0 || !descriptor_path(fd, at)) return lower;
    mount_entry mount;
    for (mount_entry& m : read_mount_table())
        if (m.id == id) mount = std::move(m);
    if (mount.type != "overlay") return lower;
    const std::string point = mount.point == "/" ? "" : mount.point;
    if (at.compare(0, point.size(), point) != 0 || at.size() <= point.size() || at[point.size()] != '/') return lower;
    const std::string inside = (mount.root == "/" ? "" : mount.root) + at.substr(point.size());

    const overlay_layers layers = overlay_layers_of(mount.options);
    if (layers.upper.empty()) return lower;
    const std::string upper = layers.upper + inside;
    if (!regular_file_at(upper)) return lower;  // not copied up: the content is a lower layer's
    if (getxattr(upper.c_str(), "trusted.overlay.origin", nullptr, 0) >= 0 ||
        getxattr(upper.c_str(), "trusted.overlay.metacopy", nullptr, 0) >= 0)
        return lower;
    for (const std::string& layer : layers.lower)
        if (regular_file_at(layer + inside)) return lower;
    int upper_fd;
    do {
        upper_fd = open(upper.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (upper_fd < 0 && errno == EINTR);
    if (upper_fd < 0) return lower;
    overwrite_reach_info found = reach_of_open_file(upper_fd);
    close(upper_fd);
    return found;
}

}  // namespace vandel::posix
