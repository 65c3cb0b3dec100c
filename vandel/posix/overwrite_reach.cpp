// POSIX overwrite reach: statfs types, the no-copy-on-write attribute and FIEMAP's extent flags;
// an overlay's layers from /proc/self/mountinfo.
#include "vandel/overwrite_reach.h"
#include "vandel/os_text.h"
#include "vandel/posix/mount_table.h"
#include "vandel/posix/overwrite_rules.h"
#include "vandel/posix/system_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vandel {

namespace posix {

namespace {

constexpr uint64_t btrfs_magic = 0x9123683E;
constexpr uint64_t overlay_magic = 0x794C7630;

struct known_type {
    uint64_t magic;
    const wchar_t* name;
};

// File systems that never write an overwrite where the old content lies.
constexpr known_type writes_elsewhere[] = {
    {0x2FC12FC1, L"zfs"},  {0xCA451A4E, L"bcachefs"}, {0xF2F52010, L"f2fs"},
    {0x3434, L"nilfs2"},   {0x24051905, L"ubifs"},    {0x72B6, L"jffs2"},
};

// Extents an overwrite of a no-copy-on-write btrfs file still doesn't write over.
constexpr uint32_t moved_extent = FIEMAP_EXTENT_ENCODED | FIEMAP_EXTENT_DATA_ENCRYPTED | FIEMAP_EXTENT_DELALLOC |
                                  FIEMAP_EXTENT_UNKNOWN;
constexpr uint32_t inline_extent = FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL | FIEMAP_EXTENT_NOT_ALIGNED;

// Splits a list of layers at the colons that aren't escaped by a backslash, dropping empty items
// (the "::" before data-only layers), then undoes both kinds of escapes.
std::vector<std::string> split_layers(const std::string& value) {
    std::vector<std::string> out;
    std::string item;
    auto flush = [&] {
        const std::string text = unescape_field(item);
        std::string path;
        for (size_t i = 0; i < text.size(); ++i) path += text[i] == '\\' && i + 1 < text.size() ? text[++i] : text[i];
        if (!path.empty()) out.push_back(path);
        item.clear();
    };
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == ':' && !(item.size() >= 4 && item.compare(item.size() - 4, 4, "\\134") == 0)) {
            flush();
        } else {
            item += value[i];
        }
    }
    flush();
    return out;
}

}  // namespace

overwrite_reach_info reach_of(const file_layout& layout) {
    for (const known_type& t : writes_elsewhere)
        if (layout.fs_type == t.magic) return {overwrite_reach::elsewhere, t.name};
    if (layout.fs_type != btrfs_magic) return {};
    overwrite_reach found = layout.no_cow && layout.extents_known ? overwrite_reach::in_place : overwrite_reach::elsewhere;
    for (uint32_t flags : layout.extent_flags) {
        if (flags & inline_extent) return {overwrite_reach::in_metadata, L"btrfs"};
        if (flags & FIEMAP_EXTENT_SHARED)
            found = overwrite_reach::shared;
        else if ((flags & moved_extent) && found == overwrite_reach::in_place)
            found = overwrite_reach::elsewhere;
    }
    // A file that holds no extent has no content an overwrite could miss.
    if (layout.extents_known && layout.extent_flags.empty()) found = overwrite_reach::in_place;
    return {found, L"btrfs"};
}

overlay_layers overlay_layers_of(const std::string& options) {
    overlay_layers layers;
    size_t pos = 0;
    while (pos <= options.size()) {
        size_t end = options.find(',', pos);
        if (end == std::string::npos) end = options.size();
        const std::string option = options.substr(pos, end - pos);
        if (option.rfind("lowerdir=", 0) == 0) {
            for (std::string& l : split_layers(option.substr(9))) layers.lower.push_back(std::move(l));
        } else if (option.rfind("upperdir=", 0) == 0) {
            const std::vector<std::string> upper = split_layers(option.substr(9));
            if (!upper.empty()) layers.upper = upper.front();
        }
        pos = end + 1;
    }
    return layers;
}

}  // namespace posix

namespace {

using posix::file_layout;

// What the system tells of the open file fd: its file system and, on btrfs, its attribute and
// extents (its delayed writes are put on the disk first, so every extent is a real one).
file_layout layout_of(int fd) {
    file_layout layout;
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return layout;
    layout.fs_type = static_cast<uint64_t>(fs.f_type);
    if (layout.fs_type != posix::btrfs_magic) return layout;
    int attributes = 0;
    layout.no_cow = ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0 && (attributes & FS_NOCOW_FL) != 0;

    constexpr uint32_t batch = 64;
    std::vector<unsigned char> buffer(sizeof(struct fiemap) + batch * sizeof(struct fiemap_extent));
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
    uint64_t start = 0;
    for (uint32_t flags = FIEMAP_FLAG_SYNC;; flags = 0) {
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = flags;
        map->fm_extent_count = batch;
        if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) return layout;
        bool last = map->fm_mapped_extents == 0;
        for (uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& e = map->fm_extents[i];
            layout.extent_flags.push_back(e.fe_flags);
            start = e.fe_logical + e.fe_length;
            last = last || (e.fe_flags & FIEMAP_EXTENT_LAST);
        }
        if (last) break;
    }
    layout.extents_known = true;
    return layout;
}

// The folder a descriptor stands for, as /proc tells it.
bool descriptor_path(int fd, std::string& out) {
    return posix::read_link("/proc/self/fd/" + std::to_string(fd), out) && !out.empty() && out[0] == '/';
}

// The id of the mount a descriptor was reached through; -1 when not told.
int mount_id_of(int fd) {
    std::string info;
    if (!posix::read_small_file("/proc/self/fdinfo/" + std::to_string(fd), info)) return -1;
    const size_t at = info.find("mnt_id:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 7);
}

bool regular_file_at(int dir, const std::string& name) {
    struct stat st {};
    return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The reach of the regular file name of dir, opened only to read; a file that can't be read
// gets what its folder's file system says without it.
overwrite_reach_info reach_of_file(int dir, const std::string& name) {
    int fd = -1;
    if (regular_file_at(dir, name)) {
        do {
            fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd >= 0) {
        const overwrite_reach_info found = posix::reach_of(layout_of(fd));
        close(fd);
        return found;
    }
    file_layout layout;
    struct statfs fs {};
    if (dir != AT_FDCWD && fstatfs(dir, &fs) == 0) layout.fs_type = static_cast<uint64_t>(fs.f_type);
    return posix::reach_of(layout);
}

// An overlay writes into its upper layer only: a file that lies in a lower layer, or was copied
// up from one, keeps its content there. Otherwise the upper layer's own file system decides.
overwrite_reach_info overlay_reach(int folder, const std::string& name) {
    const overwrite_reach_info lower{overwrite_reach::lower_layer, L"overlay"};
    const int id = mount_id_of(folder);
    std::string at;
    if (id < 0 || !descriptor_path(folder, at)) return lower;
    posix::mount_entry mount;
    for (posix::mount_entry& m : posix::read_mount_table())
        if (m.id == id) mount = std::move(m);
    if (mount.type != "overlay") return lower;
    const std::string point = mount.point == "/" ? "" : mount.point;
    if (at.compare(0, point.size(), point) != 0 || (at.size() > point.size() && at[point.size()] != '/')) return lower;
    const std::string inside = (mount.root == "/" ? "" : mount.root) + at.substr(point.size()) + "/" + name;

    const posix::overlay_layers layers = posix::overlay_layers_of(mount.options);
    if (layers.upper.empty()) return lower;
    const std::string upper = layers.upper + inside;
    if (!regular_file_at(AT_FDCWD, upper)) return lower;  // not copied up: the content is a lower layer's
    if (getxattr(upper.c_str(), "trusted.overlay.origin", nullptr, 0) >= 0 ||
        getxattr(upper.c_str(), "trusted.overlay.metacopy", nullptr, 0) >= 0)
        return lower;
    for (const std::string& layer : layers.lower)
        if (regular_file_at(AT_FDCWD, layer + inside)) return lower;
    return reach_of_file(AT_FDCWD, upper);
}

}  // namespace

overwrite_reach_info find_overwrite_reach(const folder_handle& folder, const std::wstring& name) {
    if (!folder.is_open() || !is_entry_name(name)) return {};
    struct statfs fs {};
    if (fstatfs(folder.native(), &fs) != 0) return {};
    if (static_cast<uint64_t>(fs.f_type) == posix::overlay_magic) return overlay_reach(folder.native(), to_os_bytes(name));
    // Where the file system writes in place as a rule the file needs no look (a file on another
    // file system mounted over one entry of the folder is not told apart).
    file_layout layout;
    layout.fs_type = static_cast<uint64_t>(fs.f_type);
    if (posix::reach_of(layout).file_system.empty()) return {};
    return reach_of_file(folder.native(), to_os_bytes(name));
}

}  // namespace vandel
