// POSIX block-device tree: the folders of /sys/dev/block, /sys/block and /sys/fs/btrfs, read
// through a given root; a loop device's own word on its backing file (LOOP_GET_STATUS64); the
// device mapper's on a map's table (DM_TABLE_STATUS).
#include "vandel/posix/device_tree.h"
#include "vandel/posix/system_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/dm-ioctl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace vandel::posix {

namespace {

std::string number_text(uint64_t dev) { return std::to_string(major(dev)) + ":" + std::to_string(minor(dev)); }

bool parse_number(const std::string& text, uint64_t& out) {
    unsigned ma = 0, mi = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%u:%u%c", &ma, &mi, &rest) < 2 || (rest != 0 && rest != '\n')) return false;
    out = makedev(ma, mi);
    return true;
}

// The number in the dev file of a device's folder.
bool number_of(const std::string& folder, uint64_t& out) {
    std::string text;
    return read_small_file(folder + "/dev", text) && parse_number(text, out);
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> out;
    DIR* d = opendir(folder.c_str());
    if (!d) return out;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// A small file's text without the line end /sys adds; empty when it can't be read.
std::string text_of(const std::string& path) {
    std::string text;
    if (!read_small_file(path, text)) return std::string();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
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

bool device_way::allows(uint64_t dev) const {
    return way_.size() < max_depth && std::find(way_.begin(), way_.end(), dev) == way_.end();
}

device_way device_way::through(uint64_t dev) const {
    device_way deeper = *this;
    deeper.way_.push_back(dev);
    return deeper;
}

device_tree::device_tree() : sys_("/sys"), control_("/dev/mapper/control") {}

device_tree::device_tree(std::string sys, std::string control) : sys_(std::move(sys)), control_(std::move(control)) {}

bool device_tree::look(uint64_t dev, block_device& out) const {
    out = block_device();
    out.number = out.whole = dev;
    const std::string folder = real_path(sys_ + "/dev/block/" + number_text(dev));
    if (folder.empty()) return false;
    std::string disk = folder;
    if (exists(folder + "/partition")) {
        disk = folder.substr(0, folder.find_last_of('/'));
        if (!number_of(disk, out.whole)) return false;
    }
    out.name = last_part(folder);
    out.disk = last_part(disk);
    if (out.name.empty() || out.disk.empty()) return false;
    // Where the disk lies in the tree, below the root whatever that is.
    const std::string root = real_path(sys_);
    const std::string place = !root.empty() && disk.compare(0, root.size(), root) == 0 ? disk.substr(root.size()) : disk;
    out.kind = device_kind_of(out.disk, place);
    // A partition lies on whatever its disk is made of.
    for (const std::string& name : names_in(disk + "/slaves")) {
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

bool device_tree::devices_below(uint64_t dev, std::set<uint64_t>& out, const backing_devices& backing,
                                device_way way) const {
    if (!way.allows(dev)) return false;
    if (!out.insert(dev).second) return true;
    block_device device;
    if (!look(dev, device) || !device.members_known) return false;
    way = way.through(dev);
    for (uint64_t member : device.members)
        if (!devices_below(member, out, backing, way)) return false;
    if (!backing || device.backing_file.empty()) return true;
    std::vector<uint64_t> holders;
    if (!backing(device.backing_file, holders)) return false;
    for (uint64_t holder : holders)
        if (!devices_below(holder, out, backing, way)) return false;
    return true;
}

std::vector<uint64_t> device_tree::btrfs_devices(const std::string& fsid) const {
    std::vector<uint64_t> out;
    const std::string folder = sys_ + "/fs/btrfs/" + fsid + "/devices";
    for (const std::string& name : names_in(folder)) {
        uint64_t dev = 0;
        if (number_of(folder + "/" + name, dev)) out.push_back(dev);
    }
    return out;
}

std::vector<uint64_t> device_tree::btrfs_devices_with(uint64_t member) const {
    std::vector<uint64_t> out;
    for (const std::string& fsid : names_in(sys_ + "/fs/btrfs")) {
        const std::vector<uint64_t> devices = btrfs_devices(fsid);
        if (std::find(devices.begin(), devices.end(), member) != devices.end())
            out.insert(out.end(), devices.begin(), devices.end());
    }
    return out;
}

int device_tree::open_backing_file(const block_device& loop, const std::string& dev) const {
    if (loop.backing_file.empty()) return -1;
    // The name in /sys may be a deleted file's, or another's that took its place since.
    struct loop_info64 info {};
    const int node = open_to_look(dev + "/" + loop.disk);
    struct stat st {};
    const bool told = node >= 0 && fstat(node, &st) == 0 && S_ISBLK(st.st_mode) &&
                      static_cast<uint64_t>(st.st_rdev) == loop.whole && ioctl(node, LOOP_GET_STATUS64, &info) == 0;
    if (node >= 0) close(node);
    if (!told) return -1;
    const int fd = open_to_look(loop.backing_file, O_NOFOLLOW);
    // The kernel gives the file's device number in the system's own encoding.
    if (fd >= 0 && fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_dev) == info.lo_device &&
        static_cast<uint64_t>(st.st_ino) == info.lo_inode)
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
