// POSIX overwrite reach: statfs types, file attributes, FIEMAP's extents and flags, ext4's data
// mode from /proc/fs/ext4; the mount table names a type the rules don't know.
#include "vandel/overwrite_reach.h"
#include "vandel/os_text.h"
#include "vandel/posix/mount_table.h"
#include "vandel/posix/overlay_reach.h"
#include "vandel/posix/overwrite_rules.h"
#include "vandel/posix/reach_looks.h"
#include "vandel/posix/system_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace vandel {

namespace posix {

namespace {

constexpr uint64_t btrfs_magic = 0x9123683E;
constexpr uint64_t ext_magic = 0xEF53;

// The rules know nothing of the file system by its type.
bool unknown_type(const overwrite_reach_info& found) {
    return found.reach == overwrite_reach::unknown && found.file_system.empty();
}

// The name of the type of the file system fd lies on, as the mount table names it, else by its
// number.
std::wstring type_name(int fd, uint64_t fs_type) {
    std::string type = mount_type_of(fd);
    if (type.empty()) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "type 0x%llx", static_cast<unsigned long long>(fs_type));
        type = hex;
    }
    return from_os_bytes(type);
}

// Whether the ext3/ext4 file fd's data goes through the journal, by its attribute and the options
// the file system runs with as the kernel lists them (the mount line omits a mode the superblock
// sets).
data_journal journal_of_file(int fd) {
    int attributes = 0;
    const bool attribute = ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0 && (attributes & FS_JOURNAL_DATA_FL);
    struct stat st {};
    std::string options;
    if (fstat(fd, &st) == 0 &&
        read_small_file("/proc/fs/ext4/" + device_tree().name_of(st.st_dev) + "/options", options))
        return journal_of(attribute, options);
    // Not the ext4 driver: ext2's own has no journal.
    return mount_type_of(fd) == "ext2" ? data_journal::no : data_journal::unknown;
}

}  // namespace

bool read_extents(int fd, std::vector<extent_record>& out) {
    out.clear();
    constexpr uint32_t batch = 64;
    std::vector<unsigned char> buffer(sizeof(struct fiemap) + batch * sizeof(struct fiemap_extent));
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
    uint64_t start = 0;
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = batch;
        int r;
        do {
            r = ioctl(fd, FS_IOC_FIEMAP, map);
        } while (r != 0 && errno == EINTR);
        if (r != 0) return false;
        const uint64_t asked = start;
        bool last = map->fm_mapped_extents == 0;
        for (uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& e = map->fm_extents[i];
            out.push_back({e.fe_logical, e.fe_physical, e.fe_length, e.fe_flags});
            start = e.fe_logical + e.fe_length;
            last = last || (e.fe_flags & FIEMAP_EXTENT_LAST);
        }
        if (last) return true;
        // The next batch begins where this one's last extent ended: one that did not move on
        // would be asked for forever.
        if (start <= asked) return false;
    }
}

std::string mount_type_of(int fd) {
    mount_entry mount;
    return mount_of(fd, mount) ? mount.type : std::string();
}

overwrite_reach_info reach_of_open_file(int fd, const below_look& below) {
    file_layout layout;
    struct statfs fs {};
    if (fstatfs(fd, &fs) == 0) layout.fs_type = static_cast<uint64_t>(fs.f_type);
    if (layout.fs_type == btrfs_magic) {
        int attributes = 0;
        layout.no_cow = ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0 && (attributes & FS_NOCOW_FL) != 0;
    } else if (layout.fs_type == ext_magic) {
        layout.journal = journal_of_file(fd);
    }
    std::vector<extent_record> extents;
    layout.extents_known = read_extents(fd, extents);
    for (const extent_record& e : extents) layout.extent_flags.push_back(e.flags);
    overwrite_reach_info found = reach_of(layout);
    if (unknown_type(found)) found.file_system = type_name(fd, layout.fs_type);
    if (found.reach == overwrite_reach::in_place) {
        // Written in place, but only onto its device: what lies below decides too.
        overwrite_reach_info devices = reach_below_file(fd, below);
        if (devices.reach != overwrite_reach::in_place) return devices;
        found.holding_files = std::move(devices.holding_files);
    }
    found.places_known = layout.extents_known;
    if (found.places_known) found.places = places_of(extents);
    return found;
}

overwrite_reach_info fill_reach_of(int fd) {
    struct statfs fs {};
    const uint64_t type = fstatfs(fd, &fs) == 0 ? static_cast<uint64_t>(fs.f_type) : 0;
    overwrite_reach_info found = fill_reach(type);
    if (unknown_type(found)) found.file_system = type_name(fd, type);
    return found;
}

overwrite_reach_info reach_of_file(int fd, const below_look& below) {
    struct statfs fs {};
    return fstatfs(fd, &fs) == 0 && static_cast<uint64_t>(fs.f_type) == overlay_magic ? overlay_reach(fd, below)
                                                                                         : reach_of_open_file(fd, below);
}

}  // namespace posix

namespace {

int open_regular_file(int dir, const std::string& name) {
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return -1;
    return posix::open_to_look(name, O_NOFOLLOW, dir);
}

}  // namespace

overwrite_reach_info find_overwrite_reach(const folder_handle& folder, const std::wstring& name, below_memory* memory) {
    if (!folder.is_open() || !is_entry_name(name)) return {overwrite_reach::unknown, L""};
    // The file's own file system decides: one mounted over a single entry of the folder is
    // another than the folder's.
    const int fd = open_regular_file(folder.native(), to_os_bytes(name));
    if (fd < 0) {
        // Nothing to look at, nothing can be known (and it can hardly be written either).
        return {overwrite_reach::unknown, from_os_bytes(posix::mount_type_of(folder.native()))};
    }
    posix::below_look below;
    below.memory = memory;
    const overwrite_reach_info found = posix::reach_of_file(fd, below);
    close(fd);
    return found;
}

bool holding_file_kept(const holding_file& file) {
    const int fd = posix::open_to_look(to_os_bytes(file.path), O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    std::vector<posix::extent_record> extents;
    const bool read = fstat(fd, &st) == 0 && file.id.known && static_cast<uint64_t>(st.st_dev) == file.id.volume &&
                      static_cast<uint64_t>(st.st_ino) == file.id.index && posix::read_extents(fd, extents);
    close(fd);
    return read && places_not_moved(file.places, posix::places_of(extents));
}

bool read_places(const file_stream& file, std::vector<file_place>& out) {
    std::vector<posix::extent_record> extents;
    if (file.handle() < 0 || !posix::read_extents(file.handle(), extents)) return false;
    out = posix::places_of(extents);
    return true;
}

}  // namespace vandel
