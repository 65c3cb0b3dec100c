// POSIX side data: extended attributes through the descriptor calls, held open until syncfs (and
// on xfs, whose sync writes its log only, a read of their home blocks) shows them on the medium;
// no named streams.
#include "vandel/file_extras.h"
#include "vandel/os_text.h"
#include "vandel/posix/ext4_looks.h"
#include "vandel/posix/overwrite_rules.h"
#include "vandel/posix/reach_looks.h"
#include "vandel/posix/value_home.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// The name within the user namespace, as xfs keeps it beside the value.
std::string bare_name(const std::string& name) { return name.substr(5); }

// Returns size bytes of value whose last (up to eight) are this file's own, in own: no two files'
// values alike, where a file system shares one block between files whose attributes are alike.
const uint8_t* made_own(const uint8_t* value, size_t size, std::vector<uint8_t>& own) {
    static std::atomic<uint64_t> next{static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                      (static_cast<uint64_t>(getpid()) << 40)};
    // splitmix64: distinct counts give distinct, scattered stamps.
    uint64_t stamp = next.fetch_add(0x9E3779B97F4A7C15) + 0x9E3779B97F4A7C15;
    stamp = (stamp ^ (stamp >> 30)) * 0xBF58476D1CE4E5B9;
    stamp = (stamp ^ (stamp >> 27)) * 0x94D049BB133111EB;
    stamp ^= stamp >> 31;
    own.assign(value, value + size);
    for (size_t i = 0; i < std::min<size_t>(size, 8); ++i) own[size - 1 - i] = static_cast<uint8_t>(stamp >> (8 * i));
    return own.data();
}

// Reads the value of the fd's attribute name into out; returns its size, or -1 with errno.
ssize_t value_of(int fd, const std::string& name, std::vector<uint8_t>& out) {
    for (;;) {
        const ssize_t need = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (need < 0) return need;
        out.resize(static_cast<size_t>(need));
        const ssize_t got = need == 0 ? 0 : fgetxattr(fd, name.c_str(), out.data(), out.size());
        // Grown since it was measured: measured again.
        if (got < 0 && errno == ERANGE) continue;
        if (got >= 0) out.resize(static_cast<size_t>(got));
        return got;
    }
}

}  // namespace

// What is held of one file or folder: its open descriptor, and on xfs what proves the values home.
struct held_values::state {
    int fd = -1;
    uint64_t volume = 0;
    bool needs_proof = false;  // its file system's sync writes its log only (xfs)
    uint64_t inode = 0;
    std::vector<posix::extent_record> blocks;  // of its attributes, where not in the inode
    std::vector<posix::overwritten_value> values;
    mutable std::wstring why_not;

    ~state() {
        if (fd >= 0) close(fd);
    }
};

held_values::held_values() = default;
held_values::held_values(std::unique_ptr<state> s) : state_(std::move(s)) {}
held_values::held_values(held_values&& other) noexcept = default;
held_values& held_values::operator=(held_values&& other) noexcept = default;
held_values::~held_values() = default;

bool held_values::empty() const { return !state_; }
uint64_t held_values::volume() const { return state_ ? state_->volume : 0; }
bool held_values::sync() const { return !state_ || syncfs(state_->fd) == 0; }
std::wstring held_values::why_not() const { return state_ ? state_->why_not : std::wstring(); }
void held_values::release() { state_.reset(); }

value_home held_values::home() const {
    if (!state_ || !state_->needs_proof) return value_home::home;
    state& s = *state_;
    const std::string device = posix::block_device_path(s.volume);
    if (device.empty()) {
        s.why_not = L"the device that holds it can't be found to read them there";
        return value_home::stays;
    }
    std::vector<uint8_t> bytes;
    posix::xfs_layout layout;
    int error = posix::read_device_runs(device, {{0, 512}}, bytes);
    if (error == 0 && !posix::read_xfs_layout(bytes.data(), bytes.size(), layout)) error = EINVAL;
    std::vector<posix::volume_run> runs{{error == 0 ? posix::xfs_inode_offset(layout, s.inode) : 0, layout.inode}};
    if (error == 0) error = posix::read_device_runs(device, runs, bytes);
    runs.clear();
    for (const posix::extent_record& b : s.blocks) runs.push_back({b.physical, b.length});
    std::vector<uint8_t> blocks;
    if (error == 0 && !runs.empty()) error = posix::read_device_runs(device, runs, blocks);
    if (error != 0) {
        s.why_not = L"its device could not be read to see them there (" + reason_of(error) + L")";
        return value_home::stays;
    }
    // An inode made since the last time xfs wrote its metadata home is not there yet either.
    const posix::values_seen seen = posix::is_xfs_inode(bytes.data(), bytes.size(), s.inode)
                                        ? posix::find_values(bytes.data(), bytes.size(), blocks, layout.block, s.values)
                                        : posix::values_seen::not_yet;
    switch (seen) {
    case posix::values_seen::home:
        return value_home::home;
    case posix::values_seen::left:
        s.why_not = L"xfs keeps bytes of their old values in room of its inode or attribute blocks that it no longer "
                    L"uses, where no overwrite of a value goes";
        return value_home::stays;
    case posix::values_seen::not_yet:
        break;
    }
    s.why_not =
        L"xfs writes its metadata to its place on the disk only when it chooses, and had not written them there yet";
    return value_home::not_yet;
}

namespace {

// Why the overwrite of values reached as reach tells, on the file system type names, may have
// missed the old ones; empty where it went over them.
std::wstring missed_by(posix::value_reach reach, const std::function<std::wstring()>& type) {
    switch (reach) {
    case posix::value_reach::in_place:
    case posix::value_reach::kept_block:
        return L"";
    case posix::value_reach::own_inode:
        return type() + L" keeps a value too large for the room beside the others in an inode of its own, which "
                        L"it replaces with a new one, freeing the old one unwritten";
    case posix::value_reach::elsewhere:
        return type() + L" writes new values elsewhere, and keeps the old ones in the blocks it frees";
    case posix::value_reach::unknown:
        break;
    }
    return L"it can't be told whether " + type() + L" writes new values over the old ones";
}

bool wipe_attributes(int fd, const attribute_filler& fill, attribute_fault& fault, held_values& held) {
    fault = {};
    held.release();
    int error = 0;
    std::vector<std::string> names;
    if (!user_names(fd, names, error)) {
        fault.reason = reason_of(error);
        return false;
    }
    if (names.empty()) return true;
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) fs.f_type = 0;
    const uint64_t type_magic = static_cast<uint64_t>(fs.f_type), block = static_cast<uint64_t>(fs.f_bsize);
    const bool xfs = posix::value_reach_of(type_magic, 0, block) == posix::value_reach::kept_block;
    const bool alike = posix::shares_alike_attribute_blocks(type_magic);
    std::vector<uint8_t> own;
    // As the mount table names it: read only where a warning tells it.
    const auto type_name = [fd] {
        const std::wstring type = from_os_bytes(posix::mount_type_of(fd));
        return type.empty() ? std::wstring(L"this file system") : type;
    };
    // Where they lie before the overwrite, to tell whether it went there.
    std::vector<posix::extent_record> before;
    const bool placed = xfs && posix::read_attribute_places(fd, before);
    // An overwrite may move a value out of an inode of its own, which then goes unwritten.
    const bool apart = posix::ext4_values_apart(fd);
    auto s = std::make_unique<held_values::state>();
    bool whole = true;
    std::wstring missed;
    for (const std::string& name : names) {
        // On xfs the old bytes are what the proof of the new ones' home looks for.
        std::vector<uint8_t> old;
        const ssize_t size = xfs ? value_of(fd, name, old) : fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            // Gone since the listing: nothing of it is left to wipe.
            if (errno != ENODATA && whole) fault = {from_os_bytes(name), reason_of(errno), L""};
            whole = whole && errno == ENODATA;
            continue;
        }
        const uint8_t* bytes = fill(static_cast<size_t>(size));
        if (alike) bytes = made_own(bytes, static_cast<size_t>(size), own);
        // In place: the same length replaces the value where it lies.
        if (fsetxattr(fd, name.c_str(), bytes, static_cast<size_t>(size), XATTR_REPLACE) != 0) {
            if (errno != ENODATA && whole) fault = {from_os_bytes(name), reason_of(errno), L""};
            whole = whole && errno == ENODATA;
            continue;
        }
        if (missed.empty())
            missed = missed_by(posix::value_reach_of(type_magic, static_cast<uint64_t>(size), block), type_name);
        if (xfs)
            s->values.push_back(
                {bare_name(name), std::vector<uint8_t>(bytes, bytes + static_cast<size_t>(size)), std::move(old)});
    }
    if (xfs && missed.empty()) {
        // A value that filled blocks of its own was written anew elsewhere, its old blocks freed.
        if (!placed || !posix::read_attribute_places(fd, s->blocks) || !posix::attribute_place_kept(before, s->blocks, block))
            missed = L"xfs wrote the new values elsewhere, and frees the blocks of the old ones unwritten";
    }
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    if (missed.empty() && apart) missed = missed_by(posix::value_reach::own_inode, type_name);
    if (known) {
        // Held open, the file or folder keeps its inode and blocks when its name goes.
        s->fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        s->volume = static_cast<uint64_t>(st.st_dev);
        s->inode = static_cast<uint64_t>(st.st_ino);
        s->needs_proof = xfs && missed.empty();
    }
    if (s->fd >= 0) held = held_values(std::move(s));
    else if (missed.empty()) missed = L"its values could not be held until they are on the disk";
    if (whole) fault.unsettled = missed;
    return whole;
}

}  // namespace

bool wipe_user_attributes(const file_stream& file, const attribute_filler& fill, attribute_fault& fault,
                          held_values& held) {
    return wipe_attributes(file.handle(), fill, fault, held);
}

bool wipe_user_attributes(const folder_handle& folder, const attribute_filler& fill, attribute_fault& fault,
                          held_values& held) {
    return wipe_attributes(folder.native(), fill, fault, held);
}

size_t handles_to_hold() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
    }
    // A quarter of what may be open, so that the job's own files and the log always have room.
    const rlim_t quarter = limit.rlim_cur == RLIM_INFINITY ? 4096 : limit.rlim_cur / 4;
    return static_cast<size_t>(std::clamp<rlim_t>(quarter, 16, 4096));
}

uint64_t value_home_wait_ms() {
    // xfs writes what its log holds home at least once a period, in hundredths of a second.
    uint64_t period = 3000;
    if (FILE* f = std::fopen("/proc/sys/fs/xfs/xfssyncd_centisecs", "r")) {
        unsigned long long read = 0;
        if (std::fscanf(f, "%llu", &read) == 1 && read > 0) period = read;
        std::fclose(f);
    }
    // Its worker comes back a little after each period, and then writes the log's items home.
    return std::min<uint64_t>(period * 15 + 5000, 180000);
}

bool sync_volume(const folder_handle& folder) { return folder.is_open() && syncfs(folder.native()) == 0; }

namespace detail {

bool system_list_named_streams(const std::wstring&, std::vector<named_stream>&) { return true; }

}  // namespace detail

}  // namespace vandel
