// POSIX block-device tree: the folders of /sys/dev/block, /sys/block and /sys/fs/btrfs, read
// through a given root; a loop device's own word on what it writes to (LOOP_GET_STATUS64), a
// btrfs's on its fsid (BTRFS_IOC_FS_INFO); the device mapper's on a map's table (DM_TABLE_STATUS).
#include "vandel/posix/device_tree.h"
#include "vandel/posix/system_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/dm-ioctl.h>
#include <linux/magic.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace vandel::posix {

namespace {

// Reads the decimal number at text[at], before end, moving at past it; false where no digit is there
// or the number doesn't fit.
bool read_digits(const std::string& text, size_t& at, size_t end, unsigned& out) {
    const size_t from = at;
    uint64_t value = 0;
    for (; at < end && text[at] >= '0' && text[at] <= '9'; ++at)
        if ((value = value * 10 + static_cast<uint64_t>(text[at] - '0')) > UINT32_MAX) return false;
    out = static_cast<unsigned>(value);
    return at > from;
}

// The number in the dev file of a device's folder.
bool number_of(const std::string& folder, uint64_t& out) {
    std::string text;
    return read_small_file(folder + "/dev", text) && read_device_number(text, out);
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Returns whether the folder could be read, its names (no hidden ones) sorted into out.
bool names_in(const std::string& folder, std::vector<std::string>& out) {
    out.clear();
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
    std::sort(out.begin(), out.end());
    return true;
}

// A small file's text without the line end /sys adds; false when it can't be read.
bool text_of(const std::string& path, std::string& out) {
    if (!read_small_file(path, out)) return false;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return true;
}

std::string text_of(const std::string& path) {
    std::string text;
    return text_of(path, text) ? text : std::string();
}

std::string last_part(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// A crypt target's line holds its key (and an integrity target's its own): what held one is
// cleared before it is let go.
void forget(std::vector<unsigned char>& bytes) { explicit_bzero(bytes.data(), bytes.size()); }

bool forget(std::vector<map_target>& targets) {
    for (map_target& target : targets) explicit_bzero(target.params.data(), target.params.size());
    targets.clear();
    return false;
}

}  // namespace

bool read_table_status(const unsigned char* reply, size_t size, uint64_t dev, std::vector<map_target>& out) {
    forget(out);
    struct dm_ioctl head {};
    if (!reply || size < sizeof head) return false;
    std::memcpy(&head, reply, sizeof head);
    // The kernel's device numbers are the system's for every 12-bit major.
    if (head.version[0] != DM_VERSION_MAJOR || (head.flags & DM_BUFFER_FULL_FLAG) || head.dev != dev ||
        head.target_count == 0 || head.data_start < sizeof head || head.data_start > head.data_size ||
        head.data_size > size)
        return false;
    const unsigned char* data = reply + head.data_start;
    const size_t length = head.data_size - head.data_start;
    size_t at = 0;  // from the first target
    for (uint32_t i = 0; i < head.target_count; ++i) {
        struct dm_target_spec spec {};
        if (at > length || length - at < sizeof spec) return forget(out);
        std::memcpy(&spec, data + at, sizeof spec);
        const size_t type_size = strnlen(spec.target_type, sizeof spec.target_type);
        const char* params = reinterpret_cast<const char*>(data + at + sizeof spec);
        const size_t room = length - at - sizeof spec;
        const size_t params_size = strnlen(params, room);
        if (type_size == 0 || type_size == sizeof spec.target_type || params_size == room) return forget(out);
        out.push_back({std::string(spec.target_type, type_size), std::string(params, params_size)});
        // Each next target lies after the one before.
        if (i + 1 < head.target_count && spec.next < at + sizeof spec + params_size + 1) return forget(out);
        at = spec.next;
    }
    return true;
}

bool read_device_number(const std::string& text, uint64_t& out) {
    // Digits, a colon, digits, and nothing more but the line end.
    const size_t end = !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
    size_t at = 0;
    unsigned ma = 0, mi = 0;
    if (!read_digits(text, at, end, ma) || at == end || text[at++] != ':' || !read_digits(text, at, end, mi) || at != end)
        return false;
    out = makedev(ma, mi);
    return true;
}

std::string device_number_text(uint64_t dev) {
    return std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
}

device_asker::device_asker(std::string dev) : dev_(std::move(dev)) {}

bool device_asker::ask_loop(const block_device& loop, loop_backing& out) const {
    out = loop_backing();
    if (dev_.empty() || loop.kind != device_kind::loop || loop.disk.empty()) return false;
    const int node = open_to_look(dev_ + "/" + loop.disk, O_NOFOLLOW);
    struct stat st {};
    struct loop_info64 info {};
    bool told = node >= 0 && fstat(node, &st) == 0 && S_ISBLK(st.st_mode) && static_cast<uint64_t>(st.st_rdev) == loop.whole;
    if (told) {
        // A detached loop device writes nowhere.
        out.attached = ioctl(node, LOOP_GET_STATUS64, &info) == 0;
        told = out.attached || errno == ENXIO;
    }
    if (node >= 0) close(node);
    if (!out.attached) return told;
    // The kernel gives the numbers in the system's own encoding; a file's node has none of its own.
    out.device = info.lo_device;
    out.inode = info.lo_inode;
    out.block = info.lo_rdevice;
    return true;
}

std::string device_asker::btrfs_fsid(const std::string& path, uint64_t dev) const {
    const int fd = open_to_look(path, O_NOFOLLOW);
    if (fd < 0) return std::string();
    struct stat st {};
    const std::string fsid = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_dev) == dev ? btrfs_fsid_of(fd) : "";
    close(fd);
    return fsid;
}

std::string btrfs_fsid_of(int fd) {
    struct statfs fs {};
    struct btrfs_ioctl_fs_info_args info {};
    if (fstatfs(fd, &fs) != 0 || static_cast<uint64_t>(fs.f_type) != BTRFS_SUPER_MAGIC ||
        ioctl(fd, BTRFS_IOC_FS_INFO, &info) != 0)
        return std::string();
    char fsid[40];
    const unsigned char* u = info.fsid;
    std::snprintf(fsid, sizeof fsid, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[0], u[1],
                  u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    return fsid;
}

bool device_way::allows(uint64_t dev) const {
    return way_.size() < max_depth && std::find(way_.begin(), way_.end(), dev) == way_.end();
}

device_way device_way::through(uint64_t dev) const {
    device_way deeper = *this;
    deeper.way_.push_back(dev);
    return deeper;
}

namespace {

const device_asker& system_asker() {
    static const device_asker asker;
    return asker;
}

// Asks no device: a made-up /sys names none of this machine's.
const device_asker& no_asker() {
    static const device_asker asker{std::string()};
    return asker;
}

}  // namespace

device_tree::device_tree() : sys_("/sys"), control_("/dev/mapper/control"), asker_(&system_asker()) {}

device_tree::device_tree(std::string sys, std::string control, const device_asker* asker)
    : sys_(std::move(sys)), control_(std::move(control)), asker_(asker ? asker : &no_asker()) {}

bool device_tree::folders_of(uint64_t dev, std::string& folder, std::string& disk) const {
    folder = real_path(sys_ + "/dev/block/" + device_number_text(dev));
    if (folder.empty()) return false;
    disk = exists(folder + "/partition") ? folder.substr(0, folder.find_last_of('/')) : folder;
    return true;
}

bool device_tree::look(uint64_t dev, block_device& out) const {
    out = block_device();
    out.number = out.whole = dev;
    std::string folder, disk;
    if (!folders_of(dev, folder, disk)) return false;
    if (disk != folder && !number_of(disk, out.whole)) return false;
    out.name = last_part(folder);
    out.disk = last_part(disk);
    if (out.name.empty() || out.disk.empty()) return false;
    // Where the disk lies in the tree, below the root whatever that is.
    const std::string root = real_path(sys_);
    const std::string place = !root.empty() && disk.compare(0, root.size(), root) == 0 ? disk.substr(root.size()) : disk;
    out.kind = device_kind_of(out.disk, place);
    // A partition lies on whatever its disk is made of.
    std::vector<std::string> members;
    out.members_known = names_in(disk + "/slaves", members);
    for (const std::string& name : members) {
        uint64_t member = 0;
        if (number_of(real_path(disk + "/slaves/" + name), member))
            out.members.push_back(member);
        else
            out.members_known = false;
    }
    if (out.kind == device_kind::loop) out.backing_file = text_of(disk + "/loop/backing_file");
    if (exists(disk + "/dm")) {
        out.mapped = true;
        out.map_name = text_of(disk + "/dm/name");
        out.map_uuid = text_of(disk + "/dm/uuid");
    }
    return true;
}

std::string device_tree::name_of(uint64_t dev) const {
    std::string folder, disk;
    return folders_of(dev, folder, disk) ? last_part(folder) : std::string();
}

std::vector<std::string> device_tree::disk_names() const {
    std::vector<std::string> names;
    names_in(sys_ + "/block", names);
    return names;
}

bool device_tree::disk_number(const std::string& name, uint64_t& out) const {
    return !name.empty() && name.find('/') == std::string::npos && name[0] != '.' &&
           number_of(sys_ + "/block/" + name, out);
}

bool device_tree::disk_file(uint64_t dev, const std::string& name, std::string& out) const {
    std::string folder, disk;
    return folders_of(dev, folder, disk) && text_of(disk + "/" + name, out);
}

bool device_tree::devices_below(uint64_t dev, devices_found& out, bool through_files, device_way way) const {
    if (!way.allows(dev)) return false;
    if (!out.devices.insert(dev).second) return true;
    block_device device;
    if (!look(dev, device) || !device.members_known) return false;
    out.disks.insert(device.whole);
    way = way.through(dev);
    for (uint64_t member : device.members)
        if (!devices_below(member, out, through_files, way)) return false;
    if (device.kind != device_kind::loop) return true;
    loop_backing backing;
    if (!asker_->ask_loop(device, backing)) return false;
    if (!backing.attached) return true;
    if (backing.block != 0) return devices_below(backing.block, out, through_files, way);
    out.files.insert({backing.device, backing.inode});
    if (!through_files) return true;
    // btrfs shows its files an anonymous device number: they lie on each of its devices.
    std::vector<uint64_t> holders{backing.device};
    if (major(backing.device) == 0 && !btrfs_devices_at(device.backing_file, backing.device, holders)) return false;
    for (uint64_t holder : holders)
        if (!devices_below(holder, out, through_files, way)) return false;
    return true;
}

bool device_tree::btrfs_devices(const std::string& fsid, std::vector<uint64_t>& out) const {
    out.clear();
    const std::string folder = sys_ + "/fs/btrfs/" + fsid + "/devices";
    std::vector<std::string> names;
    if (fsid.empty() || fsid.find('/') != std::string::npos || !names_in(folder, names)) return false;
    bool all = !names.empty();
    for (const std::string& name : names) {
        uint64_t dev = 0;
        if (number_of(folder + "/" + name, dev))
            out.push_back(dev);
        else
            all = false;
    }
    return all;
}

bool device_tree::btrfs_devices_at(const std::string& path, uint64_t dev, std::vector<uint64_t>& out) const {
    out.clear();
    return btrfs_devices(asker_->btrfs_fsid(path, dev), out);
}

int device_tree::open_backing_file(const block_device& loop) const {
    // The name in /sys may be a deleted file's, or another's that took its place since.
    loop_backing backing;
    if (loop.backing_file.empty() || !asker_->ask_loop(loop, backing) || !backing.attached) return -1;
    const int fd = open_to_look(loop.backing_file, O_NOFOLLOW);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_dev) == backing.device &&
        static_cast<uint64_t>(st.st_ino) == backing.inode)
        return fd;
    if (fd >= 0) close(fd);
    return -1;
}

bool device_tree::map_by_table(uint64_t dev, device_map& out) const {
    constexpr size_t most = 32u << 20;  // far more than any map's table
    if (control_.empty()) return false;
    const int control = open_to_look(control_, O_NOFOLLOW);
    if (control < 0) return false;
    struct stat st {};
    bool answered = fstat(control, &st) == 0 && S_ISCHR(st.st_mode);
    std::vector<map_target> targets;
    // A reply that doesn't fit is asked again with twice the room.
    for (size_t size = 16u << 10; answered; size *= 2) {
        std::vector<unsigned char> reply(size);
        struct dm_ioctl head {};
        head.version[0] = DM_VERSION_MAJOR;
        head.data_size = static_cast<uint32_t>(size);
        head.data_start = sizeof head;
        // A look that flushes nothing, and after which the kernel clears its copy of any key.
        head.flags = DM_STATUS_TABLE_FLAG | DM_NOFLUSH_FLAG | DM_SECURE_DATA_FLAG;
        head.dev = dev;
        std::memcpy(reply.data(), &head, sizeof head);
        int r;
        do {
            r = ioctl(control, DM_TABLE_STATUS, reply.data());
        } while (r < 0 && errno == EINTR);
        std::memcpy(&head, reply.data(), sizeof head);
        const bool full = (head.flags & DM_BUFFER_FULL_FLAG) != 0;
        answered = r == 0;
        // A reply still full at the most is read as nothing told.
        if (answered && !full) read_table_status(reply.data(), reply.size(), dev, targets);
        forget(reply);
        if (!full || size >= most) break;
    }
    close(control);
    if (!answered) return false;
    out = map_of_targets(targets);
    forget(targets);
    return true;
}

}  // namespace vandel::posix
