// POSIX overlay look: the layers from /proc/self/mountinfo, the copy-up marks from the layers'
// extended attributes, the entries of the upper and lower layers from their folders.
#include "vandel/posix/overlay_reach.h"
#include "vandel/posix/mount_table.h"
#include "vandel/posix/overwrite_rules.h"
#include "vandel/posix/reach_looks.h"
#include "vandel/posix/system_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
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

// Returns whether the overlay fd was reached through was found, with the file's path from the
// overlay's root (its own mount's, so that a file bound over one name is judged by its own).
bool overlay_of(int fd, mount_entry& mount, std::string& inside) {
    std::string at;
    if (!descriptor_path(fd, at) || !mount_of(fd, mount)) return false;
    const std::string point = mount.point == "/" ? "" : mount.point;
    // Bound over a name, the file is its mount's root itself.
    if (mount.type != "overlay" || at.compare(0, point.size(), point) != 0 ||
        (at.size() > point.size() && at[point.size()] != '/'))
        return false;
    inside = (mount.root == "/" ? "" : mount.root) + at.substr(point.size());
    return !inside.empty() && inside[0] == '/';
}

bool regular_file_at(const std::string& path, nlink_t min_links = 1) {
    struct stat st {};
    return fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_nlink >= min_links;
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

// The folder's path in the layer below, from its path in the layer above (at layer, "" for the
// root): a renamed folder's redirect mark there names where its content lies below.
std::string folder_below(const overlay_layers& layers, const std::string& layer, const std::string& folder) {
    std::string above = layer, below, redirect;
    for (size_t pos = 1; pos < folder.size();) {
        const size_t end = std::min(folder.find('/', pos), folder.size());
        const std::string name = folder.substr(pos, end - pos);
        above += "/" + name;
        if (!marked(layers, above, "redirect", redirect) || redirect.empty())
            below += "/" + name;
        else
            below = redirect[0] == '/' ? redirect : below + "/" + redirect;
        pos = end + 1;
    }
    return below;
}

// The paths in each lower layer (as layers.lower lists them) of the upper layer's folder at
// folder, each found from the one in the layer above it: a folder renamed in an earlier upper
// layer, now a lower one, bears its redirect mark there.
std::vector<std::string> lower_folders_of(const overlay_layers& layers, const std::string& folder) {
    std::vector<std::string> out;
    std::string path = folder;
    const std::string* above = &layers.upper;
    for (const std::string& layer : layers.lower) {
        path = folder_below(layers, *above, path);
        out.push_back(path);
        above = &layer;
    }
    return out;
}

// Whether the overlay runs with the index, which gives a copy-up of a hard-linked lower file its
// origin mark too.
bool indexed(const overlay_layers& layers) {
    std::string by_default;
    if (!layers.index.empty()) return layers.index == "on";
    return read_small_file("/sys/module/overlay/parameters/index", by_default) && by_default.rfind('Y', 0) == 0;
}

// Returns whether the names in the folder at path were read into out ("." and ".." left out).
bool names_in(const std::string& path, std::set<std::string>& out) {
    DIR* folder = opendir(path.c_str());
    if (!folder) return false;
    for (const dirent* entry; (entry = readdir(folder)) != nullptr;)
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) out.insert(entry->d_name);
    closedir(folder);
    return true;
}

// Whether an entry of the upper folder (a whiteout, a file, a folder, whatever it is) covers a
// lower file of its name with more than one link. A hard-linked lower file copied up (which
// breaks the link and, the index off, sets no origin mark) and renamed in its folder leaves a
// whiteout of its old name, and a new entry of that name may take the whiteout's place later:
// such an entry is the only trace of the copy-up. A folder that can't be read may hold one.
bool covers_linked_lower_file(const overlay_layers& layers, const std::string& upper_folder,
                              const std::vector<std::string>& lower_folders) {
    std::set<std::string> upper_names;
    if (!names_in(upper_folder, upper_names)) return true;
    for (size_t i = 0; i < layers.lower.size(); ++i) {
        const std::string folder = layers.lower[i] + lower_folders[i];
        DIR* lower = opendir(folder.c_str());
        if (!lower) {
            if (errno == ENOENT || errno == ENOTDIR) continue;
            return true;
        }
        bool found = false;
        for (const dirent* entry; !found && (entry = readdir(lower)) != nullptr;)
            found = (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) && upper_names.count(entry->d_name) &&
                    regular_file_at(folder + "/" + entry->d_name, 2);
        closedir(lower);
        if (found) return true;
    }
    return false;
}

// Whether the upper layer's regular file at inside (st its status) is proved made there, not
// copied up: it has one link and no mark of a copy-up, no lower layer holds a file at its path,
// and its folder bears no trace of a renamed hard-linked copy-up (with the index off, such a
// copy-up carries no mark at all).
bool made_in_upper(const overlay_layers& layers, const std::string& inside, const struct stat& st) {
    const std::string file = layers.upper + inside;
    if (st.st_nlink > 1) return false;
    for (const char* mark : {"origin", "metacopy", "redirect"})
        if (marked(layers, file, mark)) return false;
    const size_t slash = inside.rfind('/');
    const std::string folder = inside.substr(0, slash);
    const std::vector<std::string> lower_folders = lower_folders_of(layers, folder);
    for (size_t i = 0; i < layers.lower.size(); ++i)
        if (regular_file_at(layers.lower[i] + lower_folders[i] + inside.substr(slash))) return false;
    return !marked(layers, layers.upper + folder, "impure") || indexed(layers) ||
           !covers_linked_lower_file(layers, layers.upper + folder, lower_folders);
}

// Whether this process may read the trusted.* attributes that hold an overlay's marks: that takes
// CAP_SYS_ADMIN in the initial user namespace. To any other process they read as missing, to a
// root of another user namespace (a container's) too, whatever it holds in its own.
bool reads_trusted_marks() {
    // The initial user namespace's fixed number (USER_NS_INIT_INO in <linux/nsfs.h>). A kernel
    // without user namespaces lists none beside the others: every process is in the initial one.
    constexpr ino_t initial_user_namespace = 0xEFFFFFFDu;
    struct stat ns {};
    const bool initial = stat("/proc/self/ns/user", &ns) == 0
                             ? ns.st_ino == initial_user_namespace
                             : errno == ENOENT && access("/proc/self/ns/mnt", F_OK) == 0;
    if (!initial) return false;
    std::string status;
    if (!read_small_file("/proc/self/status", status)) return false;
    const size_t at = status.find("CapEff:");
    return at != std::string::npos && (std::strtoull(status.c_str() + at + 7, nullptr, 16) >> 21) & 1;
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

overwrite_reach_info overlay_reach(int fd, const below_look& below) {
    const overwrite_reach_info lower{overwrite_reach::lower_layer, L"overlay"};
    mount_entry mount;
    std::string inside;
    if (!overlay_of(fd, mount, inside)) return lower;
    const overlay_layers layers = overlay_layers_of(mount.options);
    // Paths the kernel took relative to where the mount was made can't be looked at from here.
    bool absolute = !layers.upper.empty() && layers.upper[0] == '/';
    for (const std::string& layer : layers.lower) absolute = absolute && layer[0] == '/';
    // Marks that can't be read prove nothing.
    if (!absolute || (!layers.user_marks && !reads_trusted_marks())) return lower;
    const std::string upper = layers.upper + inside;
    struct stat st {};
    // Not in the upper layer (a lower layer's), or not proved made there.
    if (lstat(upper.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !made_in_upper(layers, inside, st)) return lower;
    const int upper_fd = open_to_look(upper, O_NOFOLLOW);
    if (upper_fd < 0) return lower;
    overwrite_reach_info found = reach_of_open_file(upper_fd, below);
    close(upper_fd);
    return found;
}

}  // namespace vandel::posix
