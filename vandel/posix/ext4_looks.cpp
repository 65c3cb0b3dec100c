// POSIX ext4 look-ups: superblocks and inodes read from the volume's device (through its cache,
// which holds what ext4 wrote last), FIEMAP's extents and attribute room, the charge statx and
// fstat give.
#include "vandel/posix/ext4_looks.h"
#include "vandel/posix/reach_looks.h"
#include "vandel/posix/value_home.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace vandel::posix {

namespace {

constexpr uint64_t ext_magic = 0xEF53;

// Reads size bytes at offset of the device at path into out, through its cache; false where they
// can't be read whole.
bool read_device(const std::string& path, uint64_t offset, size_t size, std::vector<uint8_t>& out) {
    return !path.empty() && read_device_runs(path, {{offset, size}}, out, false) == 0;
}

// A mounted volume: its device, the mount (unique where the system numbers mounts so), and the
// file system's id. A device may carry another file system after an unmount.
using volume_key = std::tuple<uint64_t, uint64_t, uint32_t, int, int>;

struct volume_facts {
    ext4_volume volume;
    std::string device;  // its path, where its superblock was read
};

// The facts of the volume that fd lies on (st and fs: fd's), read the first time its mount is asked.
volume_facts facts_of(int fd, const struct stat& st, const struct statfs& fs) {
    struct statx sx {};
    const bool mount = statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID | STATX_MNT_ID_UNIQUE, &sx) == 0;
    const volume_key key{static_cast<uint64_t>(st.st_dev), mount ? sx.stx_mnt_id : 0,
                         mount ? sx.stx_mask & (STATX_MNT_ID | STATX_MNT_ID_UNIQUE) : 0, fs.f_fsid.__val[0],
                         fs.f_fsid.__val[1]};
    static std::mutex lock;
    static std::map<volume_key, volume_facts> known;
    {
        const std::lock_guard<std::mutex> held(lock);
        const auto found = known.find(key);
        if (found != known.end()) return found->second;
    }
    volume_facts facts;
    facts.device = block_device_path(static_cast<uint64_t>(st.st_dev));
    if (!read_ext4_volume(facts.device, facts.volume)) {
        facts.volume = ordinary_ext4_volume(static_cast<uint32_t>(fs.f_bsize));
        facts.device.clear();
    }
    const std::lock_guard<std::mutex> held(lock);
    // Mounts come and go: a long-lived process keeps only the recent ones.
    if (known.size() >= 64) known.clear();
    known.emplace(key, facts);
    return facts;
}

// Where FIEMAP's map of fd's attributes places them (place: the byte it names).
ext4_room room_of(int fd, uint64_t& place) {
    std::vector<unsigned char> buffer(sizeof(struct fiemap) + sizeof(struct fiemap_extent));
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_XATTR;
    map->fm_extent_count = 1;
    int r;
    do {
        r = ioctl(fd, FS_IOC_FIEMAP, map);
    } while (r != 0 && errno == EINTR);
    if (r != 0 || map->fm_mapped_extents == 0) return ext4_room::unknown;
    place = map->fm_extents[0].fe_physical;
    return map->fm_extents[0].fe_flags & FIEMAP_EXTENT_DATA_INLINE ? ext4_room::in_inode : ext4_room::block;
}

// Reads the facts of fd's inode (number ino, placed by its attribute room) from the device.
bool read_inode(int fd, const volume_facts& facts, const struct stat& st, uint64_t room_place,
                ext4_inode_facts& out) {
    unsigned int generation = 0;
    std::vector<uint8_t> bytes;
    return ioctl(fd, FS_IOC_GETVERSION, &generation) == 0 &&
           read_device(facts.device, ext4_inode_offset(facts.volume, room_place, static_cast<uint64_t>(st.st_ino)),
                       facts.volume.inode_size, bytes) &&
           read_ext4_inode(bytes.data(), bytes.size(), static_cast<uint32_t>(st.st_mode), generation, out);
}

}  // namespace

bool read_ext4_volume(const std::string& path, ext4_volume& out) {
    std::vector<uint8_t> bytes;
    return read_device(path, 1024, 1024, bytes) && read_ext4_superblock(bytes.data(), bytes.size(), out);
}

bool ext4_values_apart(int fd) {
    struct statfs fs {};
    struct stat st {};
    if (fstatfs(fd, &fs) != 0 || static_cast<uint64_t>(fs.f_type) != ext_magic) return false;
    if (fstat(fd, &st) != 0) return true;
    const volume_facts facts = facts_of(fd, st, fs);
    if (!ext4_may_keep_values_apart(facts.volume)) return false;
    ext4_file file;
    int flags = 0;
    // The extents first: they put its delayed writes on the medium, whose reservation ext4 charges too.
    file.extents_known = read_extents(fd, file.extents) && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fstat(fd, &st) != 0) return true;
    file.flags = static_cast<uint32_t>(flags);
    file.charged = static_cast<uint64_t>(st.st_blocks) * 512;
    file.size = static_cast<uint64_t>(st.st_size);
    file.regular = S_ISREG(st.st_mode);
    uint64_t place = 0;
    file.room = room_of(fd, place);
    ext4_values found = ext4_values_of(facts.volume, file);
    if (found == ext4_values::ask_inode) {
        file.inode_known = read_inode(fd, facts, st, place, file.inode);
        found = file.inode_known ? ext4_values_of(facts.volume, file) : ext4_values::apart;
    }
    return found != ext4_values::together;
}

}  // namespace vandel::posix
