// POSIX folder handles: a directory descriptor opened with O_NOFOLLOW, entries through the *at
// calls on names converted losslessly.
#include "vandel/folder_handle.h"
#include "vandel/os_text.h"
#include "vandel/posix/entry_info.h"
#include "vandel/posix/native_path.h"
#include "vandel/posix/writable_folder.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandel {

namespace {

// Each descriptor this handle keeps is opened read-only, must be a directory, refuses a link as
// its last component and is closed across exec.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Retries only while a signal interrupts openat (EINTR); otherwise returns the descriptor, or -1
// with errno from the last try.
int retry_open(int dirfd, const char* name, int flags) {
    int fd;
    do fd = openat(dirfd, name, flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

// Any held folder is closed first, so a failure leaves the handle closed. Describing "." on the
// new descriptor checks what was actually opened, not the name, and gives the id kept in id_.
bool folder_handle::open(const std::wstring& path) {
    close();
    std::string p;
    if (!posix::to_native_path(normalize_path(path), p)) return false;
    const int fd = retry_open(AT_FDCWD, p.c_str(), folder_flags);
    struct file_info info;
    if (fd < 0 || posix::describe_entry(fd, ".", info) != kind_folder) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    handle_ = fd;
    id_ = info.id;
    path_ = path;
    return true;
}

// The child is described without following before it is opened, and the opened folder must have
// that same id. A folder swapped in between the two steps is therefore refused, as is a mount
// point, which describe_entry marks as a reparse point.
bool folder_handle::open(const folder_handle& parent, const std::wstring& name) {
    if (!parent.is_open() || !is_entry_name(name)) {
        close();
        return false;
    }
    const std::string n = to_os_bytes(name);
    // A mount point is another file system: the walk stops at its door.
    struct file_info before;
    if (posix::describe_entry(parent.handle_, n, before) != kind_folder || before.reparse_point) {
        close();
        return false;
    }
    const int fd = retry_open(parent.handle_, n.c_str(), folder_flags);
    struct file_info info;
    if (fd < 0 || posix::describe_entry(fd, ".", info) != kind_folder || info.id != before.id) {
        if (fd >= 0) ::close(fd);
        close();
        return false;
    }
    // The path is built before close() because parent may be this same handle, whose path_ close()
    // clears.
    std::wstring path = add_trailing_separator(parent.path_) + name;
    close();
    handle_ = fd;
    id_ = info.id;
    path_ = std::move(path);
    return true;
}

// Can be called on a closed handle; it only resets the fields then.
void folder_handle::close() {
    if (handle_ != closed_handle) ::close(handle_);
    handle_ = closed_handle;
    id_ = file_id();
    path_.clear();
}

// Appends to out without clearing it and returns how many entries it added, or -1.
int64_t folder_handle::list(std::vector<folder_entry>& out) const {
    if (!is_open()) return -1;
    // A descriptor of its own: reading moves its position, and closedir closes it.
    const int fd = retry_open(handle_, ".", folder_flags);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    int64_t added = 0;
    // errno is reset here and after each kept entry, so that a null from readdir with errno set
    // means a read error rather than the end. For example, a folder whose read fails after three
    // entries returns -1, though those three are already in out.
    errno = 0;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        folder_entry entry;
        entry.name = from_os_bytes(name);
        // An entry removed between readdir and describe_entry is skipped. Other describe failures
        // are still listed, with info of kind missing.
        if (posix::describe_entry(handle_, name, entry.info) == kind_missing && errno == ENOENT) continue;
        out.push_back(std::move(entry));
        ++added;
        errno = 0;
    }
    const bool failed = errno != 0;
    closedir(dir);
    return failed ? -1 : added;
}

int folder_handle::entry(const std::wstring& name, struct file_info& info) const {
    info = {};
    if (!is_open() || !is_entry_name(name)) return kind_missing;
    return posix::describe_entry(handle_, to_os_bytes(name), info);
}

// Never replaces an existing name; the fallback's test and rename are two steps, so another
// process can create to between them.
bool folder_handle::rename(const std::wstring& from, const std::wstring& to) const {
    if (!is_open() || !is_entry_name(from) || !is_entry_name(to)) return false;
    const std::string f = to_os_bytes(from), t = to_os_bytes(to);
    const bool renamed = posix::with_writable_folder(handle_, ".", path_, [&] {
        int rc = renameat2(handle_, f.c_str(), handle_, t.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            // A file system without the atomic test: test first.
            struct stat st {};
            if (fstatat(handle_, t.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
                return -1;
            }
            rc = renameat(handle_, f.c_str(), handle_, t.c_str());
        }
        return rc;
    });
    if (!renamed) return false;
    fsync(handle_);  // the new name reaches the medium now
    return true;
}

// folder asks for AT_REMOVEDIR only when the entry itself, not followed, is a directory.
bool folder_handle::remove(const std::wstring& name, bool folder) const {
    if (!is_open() || !is_entry_name(name)) return false;
    const std::string n = to_os_bytes(name);
    struct stat st {};
    // A folder link is a name like any other: it goes with unlink.
    const bool dir = folder && fstatat(handle_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    return posix::with_writable_folder(handle_, ".", path_,
                                       [&] { return unlinkat(handle_, n.c_str(), dir ? AT_REMOVEDIR : 0); });
}

bool folder_handle::set_attributes(const std::wstring& name, int flags) const {
    if (!is_open() || !is_entry_name(name)) return false;
    const bool want = (flags & attr_read_only) != 0;
    struct stat st {};
    const std::string n = to_os_bytes(name);
    if (fstatat(handle_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) return !want;
    const bool is = !(st.st_mode & S_IWUSR);
    if (is == want) return true;
    mode_t mode = st.st_mode & 07777;
    mode = want ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    // Never through a link that took the entry's place meanwhile.
    return fchmodat(handle_, n.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

// Only the owner's write bit is added. Links and entries already writable return true with
// lifted.id left unknown, so put_back then does nothing. Otherwise the id and old mode let
// put_back restore exactly this entry.
bool folder_handle::lift_read_only(const std::wstring& name, lifted_protection& lifted) const {
    lifted = {};
    if (!is_open() || !is_entry_name(name)) return false;
    const std::string n = to_os_bytes(name);
    struct stat st {};
    if (fstatat(handle_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR)) return true;
    const mode_t was = st.st_mode & 07777;
    if (fchmodat(handle_, n.c_str(), was | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0) return false;
    lifted.id.volume = static_cast<uint64_t>(st.st_dev);
    lifted.id.index = static_cast<uint64_t>(st.st_ino);
    lifted.id.known = true;
    lifted.was = was;
    return true;
}

// Returns false only when the old mode could not be restored on the same entry; that path is
// recorded through note_left_unprotected.
bool folder_handle::put_back(const std::wstring& name, const lifted_protection& lifted) const {
    if (!lifted.id.known) return true;
    struct file_info info;
    // Gone, or another one in its place: nothing of this entry stays to protect.
    if (entry(name, info) == kind_missing || info.id != lifted.id) return true;
    const std::string n = to_os_bytes(name);
    if (fchmodat(handle_, n.c_str(), static_cast<mode_t>(lifted.was), AT_SYMLINK_NOFOLLOW) == 0) return true;
    detail::note_left_unprotected(entry_path(name));
    return false;
}

}  // namespace vandel
