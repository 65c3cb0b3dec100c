// POSIX volume reach: a block device's folder in /sys (its kind, a loop device's backing file), the
// loop device's own word on that file (LOOP_GET_STATUS64), btrfs's devices by its fsid.
#include "vandel/volume_reach.h"
#include "vandel/os_text.h"
#include "vandel/posix/overwrite_rules.h"
#include "vandel/posix/system_files.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vandel {

namespace posix {

namespace {

// name is prefix followed by a number.
bool numbered(const std::string& name, const std::string& prefix) {
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// An iSCSI disk lies below the folder of its session ("session3").
bool below_iscsi_session(const std::string& path) {
    for (size_t at = path.find("/session"); at != std::string::npos; at = path.find("/session", at + 1)) {
        const size_t end = path.find('/', at + 1);
        if (numbered(path.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1), "session"))
            return true;
    }
    return false;
}

std::string number_text(uint64_t dev) { return std::to_string(major(dev)) + ":" + std::to_string(minor(dev)); }

// The whole disk that a block device is, or is a partition of, in /sys.
struct disk_folder {
    std::string sys;   // its folder, to read ("/sys/dev/block/7:0")
    std::string path;  // where that lies below /sys ("../../devices/virtual/block/loop0")
    std::string name;  // "loop0"
};

bool whole_disk_of(uint64_t dev, disk_folder& out) {
    out.sys = "/sys/dev/block/" + number_text(dev);
    if (!read_link(out.sys, out.path)) return false;
    struct stat st {};
    if (stat((out.sys + "/partition").c_str(), &st) == 0) {
        out.sys += "/..";
        out.path.erase(out.path.find_last_of('/'));
    }
    out.name = out.path.substr(out.path.find_last_of('/') + 1);
    return !out.name.empty();
}

// Loops over loops are followed this deep at most; deeper ones count as not looked at.
constexpr int max_levels = 8;
thread_local int levels_below = 0;

struct level {
    level() { ++levels_below; }
    ~level() { --levels_below; }
    level(const level&) = delete;
    level& operator=(const level&) = delete;
};

// Where an overwrite through the loop device whose whole disk is disk lands: where an overwrite
// of its backing file does, looked at only where that file is proved the one the device writes to.
overwrite_reach_info backing_file_reach(const disk_folder& disk) {
    overwrite_reach_info unseen(overwrite_reach::in_backing_file, L"");
    unseen.holder_reach = overwrite_reach::unknown;
    std::string backing, number;
    if (!read_small_file(disk.sys + "/loop/backing_file", backing)) return unseen;
    while (!backing.empty() && backing.back() == '\n') backing.pop_back();
    unseen.holder = from_os_bytes(backing);
    if (levels_below >= max_levels) return unseen;
    const level deeper;

    // The name in /sys may be a deleted file's, or another's that took its place since.
    struct loop_info64 info {};
    unsigned ma = 0, mi = 0;
    const int loop = open_to_look("/dev/" + disk.name);
    struct stat node {};
    const bool told = loop >= 0 && read_small_file(disk.sys + "/dev", number) &&
                      std::sscanf(number.c_str(), "%u:%u", &ma, &mi) == 2 && fstat(loop, &node) == 0 &&
                      S_ISBLK(node.st_mode) && node.st_rdev == makedev(ma, mi) &&
                      ioctl(loop, LOOP_GET_STATUS64, &info) == 0;
    if (loop >= 0) close(loop);
    if (!told) return unseen;
    const int fd = open_to_look(backing, O_NOFOLLOW);
    if (fd < 0) return unseen;
    struct stat st {};
    overwrite_reach_info found = unseen;
    // The kernel gives the file's device number in the system's own encoding.
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_dev) == info.lo_device && st.st_ino == info.lo_inode) {
        if (S_ISREG(st.st_mode))
            found = reach_of_file(fd);
        else if (S_ISBLK(st.st_mode))
            found = reach_below(st.st_rdev);
    }
    close(fd);
    if (found.reach == overwrite_reach::in_place && found.places_known) {
        // In place by its rules: the first pass will show whether its places held.
        found.holding_files.push_back(
            {unseen.holder, {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true},
             found.file_system, std::move(found.places)});
        found.places.clear();
        found.places_known = false;
    }
    if (found.reach == overwrite_reach::in_place || found.reach == overwrite_reach::in_backing_file ||
        found.reach == overwrite_reach::remote_device)
        return found;
    overwrite_reach_info out(overwrite_reach::in_backing_file, found.file_system);
    out.holder = unseen.holder;
    out.holder_reach = found.reach;
    return out;
}

// The devices of the btrfs file system the open fd lies on, as /sys/fs/btrfs/<fsid>/devices lists
// them (btrfs gives its files an anonymous device number); empty when not told.
std::vector<uint64_t> btrfs_devices(int fd) {
    std::vector<uint64_t> out;
    struct statfs fs {};
    struct btrfs_ioctl_fs_info_args info {};
    if (fstatfs(fd, &fs) != 0 || static_cast<uint64_t>(fs.f_type) != BTRFS_SUPER_MAGIC ||
        ioctl(fd, BTRFS_IOC_FS_INFO, &info) != 0)
        return out;
    char fsid[40];
    const unsigned char* u = info.fsid;
    std::snprintf(fsid, sizeof fsid, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[0], u[1],
                  u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    const std::string folder = std::string("/sys/fs/btrfs/") + fsid + "/devices";
    DIR* d = opendir(folder.c_str());
    if (!d) return out;
    while (const dirent* e = readdir(d)) {
        std::string number;
        unsigned ma = 0, mi = 0;
        if (e->d_name[0] != '.' && read_small_file(folder + "/" + e->d_name + "/dev", number) &&
            std::sscanf(number.c_str(), "%u:%u", &ma, &mi) == 2)
            out.push_back(makedev(ma, mi));
    }
    closedir(d);
    return out;
}

}  // namespace

device_kind device_kind_of(const std::string& name, const std::string& path) {
    if (numbered(name, "loop")) return device_kind::loop;
    for (const char* prefix : {"nbd", "rbd", "drbd", "rnbd", "ublkb"})
        if (numbered(name, prefix)) return device_kind::remote;
    // ATA over Ethernet names its disks by shelf and slot ("etherd!e1.0").
    if (name.compare(0, 8, "etherd!e") == 0) return device_kind::remote;
    if (path.find("/nvme-fabrics/") != std::string::npos || below_iscsi_session(path)) return device_kind::remote;
    return device_kind::local;
}

overwrite_reach_info reach_below(uint64_t dev) {
    disk_folder disk;
    if (!whole_disk_of(dev, disk)) return {};
    switch (device_kind_of(disk.name, disk.path)) {
    case device_kind::loop: return backing_file_reach(disk);
    case device_kind::remote: {
        overwrite_reach_info found(overwrite_reach::remote_device, L"");
        found.holder = from_os_bytes(disk.name);
        found.holder_reach = overwrite_reach::unknown;
        return found;
    }
    default: return {};
    }
}

overwrite_reach_info reach_below_file(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return {};
    if (major(st.st_dev) != 0) return reach_below(st.st_dev);
    overwrite_reach_info all;
    for (uint64_t dev : btrfs_devices(fd)) {
        overwrite_reach_info found = reach_below(dev);
        if (found.reach != overwrite_reach::in_place) return found;
        for (holding_file& file : found.holding_files) all.holding_files.push_back(std::move(file));
    }
    return all;
}

}  // namespace posix

overwrite_reach_info find_volume_reach(const std::wstring& folder) {
    const int fd = posix::open_to_look(to_os_bytes(folder), O_DIRECTORY);
    if (fd < 0) return {};
    // A fill writes into its own file system's free space before any device's.
    overwrite_reach_info found = posix::fill_reach_by_type(fd);
    if (found.reach == overwrite_reach::in_place) found = posix::reach_below_file(fd);
    close(fd);
    return found;
}

overwrite_reach_info find_device_reach(const std::wstring& path) {
    struct stat st {};
    if (stat(to_os_bytes(path).c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
    return posix::reach_below(st.st_rdev);
}

}  // namespace vandel
