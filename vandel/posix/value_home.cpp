// POSIX: xfs's map of attribute blocks, its superblock and inode numbers, read raw from the
// volume's device.
#include "vandel/posix/value_home.h"
#include "vandel/posix/device_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandel::posix {

namespace {

uint64_t big_endian(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// Every read is aligned to this, which serves devices of 512-byte and of 4 KiB sectors alike.
constexpr uint64_t direct_unit = 4096;

struct aligned_free {
    void operator()(uint8_t* p) const { std::free(p); }
};

// xfs's map of the blocks of a file's or folder's attributes (XFS_IOC_GETBMAPA, which, unlike
// FIEMAP, it gives for folders too): its struct getbmap, in units of 512 bytes.
struct xfs_map_entry {
    int64_t offset = 0, block = 0, length = 0;  // block < 0: a hole
    int32_t count = 0, entries = 0;             // of the first entry, which asks
};
constexpr unsigned long xfs_attribute_map = _IOWR('X', 44, struct xfs_map_entry);

}  // namespace

bool read_attribute_places(int fd, std::vector<extent_record>& out) {
    out.clear();
    // Each call maps what follows the last run of the one before.
    constexpr int32_t batch = 32;
    int64_t next = 0;
    for (;;) {
        std::vector<xfs_map_entry> map(batch + 1);
        map[0].offset = next;
        map[0].length = -1;
        map[0].count = batch + 1;
        if (ioctl(fd, xfs_attribute_map, map.data()) != 0) return false;
        const int32_t got = std::min(map[0].entries, batch);
        for (int32_t i = 1; i <= got; ++i) {
            const xfs_map_entry& e = map[static_cast<size_t>(i)];
            if (e.block >= 0)
                out.push_back({static_cast<uint64_t>(e.offset) * 512, static_cast<uint64_t>(e.block) * 512,
                               static_cast<uint64_t>(e.length) * 512, 0});
        }
        if (got < batch) return true;
        const xfs_map_entry& last = map[static_cast<size_t>(got)];
        // A map that doesn't move on would be read forever.
        if (last.length <= 0 || last.offset + last.length <= next) return false;
        next = last.offset + last.length;
    }
}

bool read_xfs_layout(const uint8_t* bytes, size_t size, xfs_layout& out) {
    out = {};
    if (size < 128 || big_endian(bytes, 4) != 0x58465342) return false;  // "XFSB"
    out.block = static_cast<uint32_t>(big_endian(bytes + 4, 4));
    out.ag_blocks = static_cast<uint32_t>(big_endian(bytes + 84, 4));
    out.inode = static_cast<uint32_t>(big_endian(bytes + 104, 2));
    out.inode_per_block_log = bytes[123];
    out.ag_block_log = bytes[124];
    const bool sane = out.block >= 512 && out.block <= 65536 && out.inode >= 256 && out.inode <= out.block &&
                      out.ag_blocks != 0 && out.ag_block_log < 32 && out.inode_per_block_log < 8 &&
                      (out.block >> out.inode_per_block_log) == out.inode &&
                      (uint64_t{1} << out.ag_block_log) >= out.ag_blocks;
    if (!sane) out = {};
    return sane;
}

uint64_t xfs_inode_offset(const xfs_layout& layout, uint64_t ino) {
    const unsigned in_block = layout.inode_per_block_log, in_group = layout.ag_block_log + in_block;
    const uint64_t group = ino >> in_group;
    const uint64_t block = (ino >> in_block) & ((uint64_t{1} << layout.ag_block_log) - 1);
    const uint64_t slot = ino & ((uint64_t{1} << in_block) - 1);
    return (group * layout.ag_blocks + block) * layout.block + slot * layout.inode;
}

bool is_xfs_inode(const uint8_t* bytes, size_t size, uint64_t ino) {
    if (size < 176 || big_endian(bytes, 2) != 0x494e) return false;  // "IN"
    // Version 3 inodes carry their own number.
    return bytes[4] < 3 || big_endian(bytes + 152, 8) == ino;
}

std::vector<uint8_t> local_value_entry(const std::string& name_in_namespace, const uint8_t* value, size_t size) {
    std::vector<uint8_t> entry(name_in_namespace.begin(), name_in_namespace.end());
    entry.insert(entry.end(), value, value + size);
    return entry;
}

int read_device_runs(const std::string& path, const std::vector<volume_run>& runs, std::vector<uint8_t>& out) {
    out.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0) return errno;
    int failed = 0;
    for (const volume_run& run : runs) {
        const uint64_t first = run.offset / direct_unit * direct_unit;
        const uint64_t span = (run.offset + run.length + direct_unit - 1) / direct_unit * direct_unit - first;
        std::unique_ptr<uint8_t, aligned_free> buffer(static_cast<uint8_t*>(std::aligned_alloc(direct_unit, span)));
        if (!buffer) {
            failed = ENOMEM;
            break;
        }
        uint64_t got = 0;
        errno = 0;
        while (got < span) {
            const ssize_t n = pread(fd, buffer.get() + got, span - got, static_cast<off_t>(first + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<uint64_t>(n);
        }
        if (got < span) {
            failed = errno != 0 ? errno : EIO;
            break;
        }
        const uint8_t* from = buffer.get() + (run.offset - first);
        out.insert(out.end(), from, from + run.length);
    }
    close(fd);
    return failed;
}

std::string block_device_path(uint64_t dev) {
    char link[4096];
    const std::string sys = "/sys/dev/block/" + device_number_text(dev);
    const ssize_t n = readlink(sys.c_str(), link, sizeof link - 1);
    if (n <= 0) return "";
    const std::string target(link, static_cast<size_t>(n));
    const std::string path = "/dev/" + target.substr(target.find_last_of('/') + 1);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != dev) return "";
    return path;
}

}  // namespace vandel::posix
