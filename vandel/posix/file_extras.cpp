// POSIX side data: extended attributes through the descriptor calls, syncfs, xfs's map of their
// blocks and a guarded freeze where only that puts them home; no named streams.
#include "vandel/file_extras.h"
#include "vandel/os_text.h"
#include "vandel/posix/overwrite_rules.h"
#include "vandel/posix/reach_looks.h"
#include "vandel/posix/volume_freeze.h"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vandel {

namespace {

std::wstring reason_of(int error) {
    char text[256] = {};
    return from_os_bytes(strerror_r(error, text, sizeof text));
}

// The names of the fd's attributes in the user namespace; false when they can't be listed.
bool user_names(int fd, std::vector<std::string>& names, int& error) {
    std::string list;
    for (;;) {
        const ssize_t need = flistxattr(fd, nullptr, 0);
        if (need < 0) {
            error = errno;
            // A file system that keeps no attributes holds none of the user's.
            return error == ENOTSUP;
        }
        list.resize(static_cast<size_t>(need));
        const ssize_t got = need == 0 ? 0 : flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            error = errno;
            return false;
        }
    }
    for (size_t at = 0; at < list.size();) {
        const std::string name(list.c_str() + at);
        at += name.size() + 1;
        if (name.compare(0, 5, "user.") == 0) names.push_back(name);
    }
    return true;
}

// xfs's map of the blocks of a file's or folder's attributes (XFS_IOC_GETBMAPA, which, unlike
// FIEMAP, it gives for folders too): its struct getbmap, in units of 512 bytes.
struct xfs_map_entry {
    int64_t offset = 0, block = 0, length = 0;  // block < 0: a hole
    int32_t count = 0, entries = 0;             // of the first entry, which asks
};
constexpr unsigned long xfs_attribute_map = _IOWR('X', 44, struct xfs_map_entry);

// Returns whether the places of the blocks of fd's attributes on xfs were read into out; none
// where they lie in its inode.
bool read_attribute_places(int fd, std::vector<posix::extent_record>& out) {
    out.clear();
    std::vector<xfs_map_entry> map(33);
    map[0].length = -1;
    map[0].count = static_cast<int32_t>(map.size());
    if (ioctl(fd, xfs_attribute_map, map.data()) != 0) return false;
    for (int32_t i = 1; i <= map[0].entries && i < map[0].count; ++i) {
        const xfs_map_entry& e = map[static_cast<size_t>(i)];
        if (e.block >= 0)
            out.push_back({static_cast<uint64_t>(e.offset) * 512, static_cast<uint64_t>(e.block) * 512,
                           static_cast<uint64_t>(e.length) * 512, 0});
    }
    return true;
}

// Where the overwrite of the attributes of fd, on a file system whose statfs tells fs, may have
// missed the old values (laid out as before ahead of it, where known), or not reached the medium
// yet: puts it there where that can be done. Returns why it may have missed them; empty where it
// is on the medium, over them.
std::wstring settle_values(int fd, const struct statfs& fs, const std::vector<posix::extent_record>* before) {
    std::wstring type = from_os_bytes(posix::mount_type_of(fd));
    if (type.empty()) type = L"this file system";
    switch (posix::value_reach_of(static_cast<uint64_t>(fs.f_type))) {
    case posix::value_reach::in_place:
        return L"";
    case posix::value_reach::elsewhere:
        return type + L" writes new values elsewhere, and keeps the old ones in the blocks it frees";
    case posix::value_reach::unknown:
        return L"it can't be told whether " + type + L" writes new values over the old ones";
    case posix::value_reach::kept_block:
        break;
    }
    std::vector<posix::extent_record> after;
    if (!before || !read_attribute_places(fd, after) ||
        !posix::attribute_place_kept(*before, after, static_cast<uint64_t>(fs.f_bsize)))
        return type + L" wrote the new values elsewhere, and frees the blocks of the old ones unwritten";
    // Its sync writes its log only: the blocks must be home before they are freed.
    posix::guarded_freeze freeze;
    int error = freeze.freeze(fd);
    if (error == 0) error = freeze.thaw();
    if (error == 0) return L"";
    return type + L" writes its metadata home only when it chooses, and the volume could not be frozen to have "
                  L"that done now (" + reason_of(error) + L")";
}

bool wipe_attributes(int fd, const attribute_filler& fill, attribute_fault& fault) {
    fault = {};
    int error = 0;
    std::vector<std::string> names;
    if (!user_names(fd, names, error)) {
        fault.reason = reason_of(error);
        return false;
    }
    if (names.empty()) return true;
    // Where they lie before the overwrite, to tell whether it went there.
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) fs.f_type = 0;
    std::vector<posix::extent_record> before;
    const bool placed = posix::value_reach_of(static_cast<uint64_t>(fs.f_type)) == posix::value_reach::kept_block &&
                        read_attribute_places(fd, before);
    bool whole = true;
    auto stays = [&](const std::string& name, bool removing, int why) {
        if (whole) fault = {from_os_bytes(name), removing, reason_of(why), L""};
        whole = false;
    };
    std::vector<std::string> written;
    for (const std::string& name : names) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            // Gone since the listing: nothing of it is left to wipe.
            if (errno != ENODATA) stays(name, false, errno);
            continue;
        }
        const uint8_t* bytes = fill(static_cast<size_t>(size));
        // In place: the same length replaces the value where it lies.
        if (fsetxattr(fd, name.c_str(), bytes, static_cast<size_t>(size), XATTR_REPLACE) != 0) {
            if (errno != ENODATA) stays(name, false, errno);
            continue;
        }
        written.push_back(name);
    }
    if (written.empty()) return whole;
    // The value's block may be freed with its removal, before the file system writes it home.
    if (syncfs(fd) != 0) {
        stays(written.front(), false, errno);
        return false;
    }
    const std::wstring unsettled = settle_values(fd, fs, placed ? &before : nullptr);
    for (const std::string& name : written)
        if (fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) stays(name, true, errno);
    if (whole) fault.unsettled = unsettled;
    return whole;
}

}  // namespace

bool wipe_user_attributes(const file_stream& file, const attribute_filler& fill, attribute_fault& fault) {
    return wipe_attributes(file.handle(), fill, fault);
}

bool wipe_user_attributes(const folder_handle& folder, const attribute_filler& fill, attribute_fault& fault) {
    return wipe_attributes(folder.native(), fill, fault);
}

bool sync_volume(const folder_handle& folder) { return folder.is_open() && syncfs(folder.native()) == 0; }

namespace detail {

bool system_list_named_streams(const std::wstring&, std::vector<named_stream>&) { return true; }

}  // namespace detail

}  // namespace vandel
