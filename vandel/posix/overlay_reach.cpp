// POSIX overlay look: the layers from /proc/self/mountinfo, the copy-up marks from the upper
// layer's extended attributes, the lower layers' files from their folders.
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

// Returns whether the overlay fd was reached through was found, with the file's path from the
// overlay's root.
bool overlay_of(int fd, mount_entry& mount, std::string& inside) {
    const int id = mount_id_of(fd);
    std::string at;
    if (id < 0 || !descriptor_path(fd, at)) return false;
    for (mount_entry& m : read_mount_table())
        if (m.id == id) mount = std::move(m);
    const std::string point = mount.point == "/" ? "" : mount.point;
    if (mount.type != "overlay" || at.compare(0, point.size(), point) != 0 || at.size() <= point.size() ||
        at[point.size()] != '/')
        return false;
    inside = (mount.root == "/" ? "" : mount.root) + at.substr(point.size());
    return !inside.empty() && inside[0] == '/';
}

bool regular_file_at(const std::string& path) {
    struct stat st {};
    return fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Returns whether the extended attribute name of the entry at path was read into out.
bool attribute_at(const std::string& path, const std::string& name, std::string& out) {
    out.resize(256);
    for (;;) {
        const ssize_t got = lgetxattr(path.c_str(), name.c_str(), &out[0], out.size());
        if (got >= 0) {
            out.resize(static_cast<size_t>(got));
            return true;
        }
        const ssize_t need = errno == ERANGE ? lgetxattr(path.c_str(), name.c_str(), nullptr, 0) : -1;
        if (need < 0) return false;
        out.resize(static_cast<size_t>(need) + 1);
    }
}

// Returns whether the upper layer's entry at path carries the overlay's mark (origin, impure,
// ...), its value read into value: as trusted.overlay.*, and with userxattr as user.overlay.*
// too (trusted marks a mount without it made before still count).
bool marked(const overlay_layers& layers, const std::string& path, const char* mark, std::string& value) {
    return attribute_at(path, std::string("trusted.overlay.") + mark, value) ||
           (layers.user_marks && attribute_at(path, std::string("user.overlay.") + mark, value));
}

bool marked(const overlay_layers& layers, const std::string& path, const char* mark) {
    std::string value;
    return marked(layers, path, mark, value);
}

// Whether the upper layer's regular file at inside is proved made there, not copied up: it has no
// mark of a copy-up, and no lower layer holds a file at its path.
bool made_in_upper(const overlay_layers& layers, const std::string& inside) {
    for (const char* mark : {"origin", "metacopy", "redirect"})
        if (marked(layers, layers.upper + inside, mark)) return false;
    for (const std::string& layer : layers.lower)
        if (regular_file_at(layer + inside)) return false;
    return true;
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
    mount_entry mount;
    std::string inside;
    if (!overlay_of(fd, mount, inside)) return lower;
    const overlay_layers layers = overlay_layers_of(mount.options);
    // Paths the kernel took relative to where the mount was made can't be looked at from here.
    bool absolute = !layers.upper.empty() && layers.upper[0] == '/';
    for (const std::string& layer : layers.lower) absolute = absolute && layer[0] == '/';
    if (!absolute) return lower;
    const std::string upper = layers.upper + inside;
    struct stat st {};
    // Not in the upper layer (a lower layer's), or not proved made there.
    if (lstat(upper.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !made_in_upper(layers, inside)) return lower;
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
