// POSIX overwrite reach: statfs types, file attributes, FIEMAP's extents and flags, ext4's data
// mode from /proc/fs/ext4; the mount table names a type the rules don't know.
#include "vandel/overwrite_reach.h"
#include "vandel/os_text.h"
#include "vandel/posix/mount_table.h"
#include "vandel/posix/overlay_reach.h"
#include "vandel/posix/overwrite_rules.h"
#include "vandel/posix/system_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace vandel {

namespace {

struct extent_record {
    uint64_t logical, physical, length;
    uint32_t flags;
};

// Reads the extents of the open file fd, its delayed writes put on the disk first (so that each
// has its real place); false where FIEMAP is not supported or fails.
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
        bool last = map->fm_mapped_extents == 0;
        for (uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& e = map->fm_extents[i];
            out.push_back({e.fe_logical, e.fe_physical, e.fe_length, e.fe_flags});
            start = e.fe_logical + e.fe_length;
            last = last || (e.fe_flags & FIEMAP_EXTENT_LAST);
        }
        if (last) return true;
    }
}

// The places of the content among extents: unwritten extents hold none, and an inline or
// delayed one has no place of its own.
std::vector<file_place> places_of(const std::vector<extent_record>& extents) {
    constexpr uint32_t no_place = FIEMAP_EXTENT_UNWRITTEN | FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC |
                                  FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL;
    std::vector<file_place> out;
    for (const extent_record& e : extents)
        if (!(e.flags & no_place)) out.push_back({e.logical, e.physical, e.length});
    return out;
}

}  // namespace

namespace posix {

namespace {

constexpr uint64_t btrfs_magic = 0x9123683E;
constexpr uint64_t ext_magic = 0xEF53;
constexpr uint64_t xfs_magic = 0x58465342;

struct known_type {
    uint64_t magic;
    const wchar_t* name;
};

// File systems that never write an overwrite where the old content lies.
constexpr known_type writes_elsewhere[] = {
    {0x2FC12FC1, L"zfs"},  {0xCA451A4E, L"bcachefs"}, {0xF2F52010, L"f2fs"},
    {0x3434, L"nilfs2"},   {0x24051905, L"ubifs"},    {0x72B6, L"jffs2"},
};

// File systems that write an overwrite over the blocks it replaces (ext2/3/4 as long as they
// don't journal the data).
constexpr known_type writes_in_place[] = {
    {ext_magic, L"ext4"},     {xfs_magic, L"xfs"},       {0x4D44, L"vfat"},     {0x2011BAB0, L"exfat"},
    {0x7366746E, L"ntfs3"},   {0x482B, L"hfsplus"},      {0x3153464A, L"jfs"},  {0x15013346, L"udf"},
    {0x01021994, L"tmpfs"},   {0x858458F6, L"ramfs"},
};

// Extents an overwrite of a no-copy-on-write btrfs file still doesn't write over.
constexpr uint32_t moved_extent = FIEMAP_EXTENT_ENCODED | FIEMAP_EXTENT_DATA_ENCRYPTED | FIEMAP_EXTENT_DELALLOC |
                                  FIEMAP_EXTENT_UNKNOWN;
constexpr uint32_t inline_extent = FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL | FIEMAP_EXTENT_NOT_ALIGNED;

overwrite_reach_info btrfs_reach(const file_layout& layout) {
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

}  // namespace

overwrite_reach_info reach_of(const file_layout& layout) {
    for (const known_type& t : writes_elsewhere)
        if (layout.fs_type == t.magic) return {overwrite_reach::elsewhere, t.name};
    if (layout.fs_type == btrfs_magic) return btrfs_reach(layout);
    const known_type* type = nullptr;
    for (const known_type& t : writes_in_place)
        if (layout.fs_type == t.magic) type = &t;
    if (!type) return {overwrite_reach::unknown, L""};
    if (layout.journal == data_journal::yes) return {overwrite_reach::journaled, type->name};
    if (layout.journal == data_journal::unknown) return {overwrite_reach::unknown, type->name};
    overwrite_reach found = overwrite_reach::in_place;
    for (uint32_t flags : layout.extent_flags) {
        if (flags & (FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL)) return {overwrite_reach::in_metadata, type->name};
        if (flags & FIEMAP_EXTENT_SHARED) found = overwrite_reach::shared;
        // A place not known can't be compared after the first pass.
        if ((flags & FIEMAP_EXTENT_UNKNOWN) && found == overwrite_reach::in_place) found = overwrite_reach::unknown;
    }
    // xfs shares blocks between files (reflink copies): unseen extents may be shared.
    if (layout.fs_type == xfs_magic && !layout.extents_known) found = overwrite_reach::unknown;
    return {found, type->name};
}

namespace {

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

bool has_line(const std::string& text, const std::string& line) {
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        if ((at == 0 || text[at - 1] == '\n') && (at + line.size() == text.size() || text[at + line.size()] == '\n'))
            return true;
    return false;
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
        read_small_file("/proc/fs/ext4/" + block_device_name(major(st.st_dev), minor(st.st_dev)) + "/options", options))
        return journal_of(attribute, options);
    // Not the ext4 driver: ext2's own has no journal.
    return mount_type_of(fd) == "ext2" ? data_journal::no : data_journal::unknown;
}

}  // namespace

data_journal journal_of(bool journal_data_attribute, const std::string& options) {
    if (has_line(options, "data=journal")) return data_journal::yes;
    const bool journal = has_line(options, "data=ordered") || has_line(options, "data=writeback");
    return journal && journal_data_attribute && has_line(options, "nodelalloc") ? data_journal::yes : data_journal::no;
}

std::string mount_type_of(int fd) {
    mount_entry mount;
    return mount_of(fd, mount) ? mount.type : std::string();
}

overwrite_reach_info reach_of_open_file(int fd) {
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
        overwrite_reach_info below = reach_below_file(fd);
        if (below.reach != overwrite_reach::in_place) return below;
        found.holding_files = std::move(below.holding_files);
    }
    found.places_known = layout.extents_known;
    if (found.places_known) found.places = places_of(extents);
    return found;
}

overwrite_reach_info fill_reach_by_type(int fd) {
    struct statfs fs {};
    file_layout layout;
    if (fstatfs(fd, &fs) == 0) layout.fs_type = static_cast<uint64_t>(fs.f_type);
    // An overlay fills its upper layer, a file system of its own.
    if (layout.fs_type == overlay_magic) return {};
    overwrite_reach_info found = reach_of(layout);
    if (!unknown_type(found)) return {};
    found.file_system = type_name(fd, layout.fs_type);
    return found;
}

overwrite_reach_info reach_of_file(int fd) {
    struct statfs fs {};
    return fstatfs(fd, &fs) == 0 && static_cast<uint64_t>(fs.f_type) == overlay_magic ? overlay_reach(fd)
                                                                                         : reach_of_open_file(fd);
}

}  // namespace posix

namespace {

int open_regular_file(int dir, const std::string& name) {
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return -1;
    return posix::open_to_look(name, O_NOFOLLOW, dir);
}

}  // namespace

overwrite_reach_info find_overwrite_reach(const folder_handle& folder, const std::wstring& name) {
    if (!folder.is_open() || !is_entry_name(name)) return {overwrite_reach::unknown, L""};
    // The file's own file system decides: one mounted over a single entry of the folder is
    // another than the folder's.
    const int fd = open_regular_file(folder.native(), to_os_bytes(name));
    if (fd < 0) {
        // Nothing to look at, nothing can be known (and it can hardly be written either).
        return {overwrite_reach::unknown, from_os_bytes(posix::mount_type_of(folder.native()))};
    }
    const overwrite_reach_info found = posix::reach_of_file(fd);
    close(fd);
    return found;
}

bool holding_file_kept(const holding_file& file) {
    const int fd = posix::open_to_look(to_os_bytes(file.path), O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    std::vector<extent_record> extents;
    const bool read = fstat(fd, &st) == 0 && file.id.known && static_cast<uint64_t>(st.st_dev) == file.id.volume &&
                      static_cast<uint64_t>(st.st_ino) == file.id.index && read_extents(fd, extents);
    close(fd);
    return read && places_not_moved(file.places, places_of(extents));
}

bool read_places(const file_stream& file, std::vector<file_place>& out) {
    std::vector<extent_record> extents;
    if (file.handle() < 0 || !read_extents(file.handle(), extents)) return false;
    out = places_of(extents);
    return true;
}

}  // namespace vandel
