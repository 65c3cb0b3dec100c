// POSIX: xfs's map of attribute blocks, its superblock and inode numbers, read raw from the
// volume's device.
#include "vandel/posix/value_home.h"
#include "vandel/posix/device_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unordered_set>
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

namespace {

// An entry's flags: its value lies in the entry; its namespace (none of these: the user's); xfs
// is midway through changing it.
constexpr uint8_t entry_local = 0x01, entry_incomplete = 0x80;
constexpr uint8_t entry_not_user = 0x02 | 0x04 | 0x08;  // trusted, security, parent pointer

// Bytes at [from, to) of one region read.
struct span {
    size_t from = 0, to = 0;
};

// One region read from the medium (the inode, or one attribute block): the spans its live
// entries and structures use, the user values found in it.
struct region {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    std::vector<span> used;
    void use(size_t from, size_t to) { used.push_back({std::min(from, size), std::min(to, size)}); }
    // The bytes nothing uses.
    std::vector<span> room() const {
        std::vector<span> sorted = used, out;
        std::sort(sorted.begin(), sorted.end(), [](const span& a, const span& b) { return a.from < b.from; });
        size_t at = 0;
        for (const span& s : sorted) {
            if (s.from > at) out.push_back({at, s.from});
            at = std::max(at, s.to);
        }
        if (at < size) out.push_back({at, size});
        return out;
    }
};

struct user_entry {
    std::string name;
    const uint8_t* value = nullptr;  // null: the value lies in blocks of its own
    size_t size = 0;
};

struct layout_read {
    std::vector<region> regions;
    std::vector<user_entry> entries;
    bool midway = false;  // an entry xfs is changing
};

size_t round4(size_t n) { return (n + 3) & ~size_t{3}; }

// A fork of the inode (bytes of size, in format), as far as what it uses goes; an attribute
// fork held in the inode also gives its entries. records: its extents' count; local: the bytes
// a data fork held in the inode uses.
void read_fork(layout_read& out, region& r, size_t from, size_t size, uint8_t format, uint64_t records, uint64_t local,
               bool attributes) {
    const uint8_t* p = r.bytes + from;
    switch (format) {
    case 1:  // held in the inode
        if (!attributes) {
            r.use(from, from + std::min<uint64_t>(local, size));
            return;
        }
        if (size >= 4) {
            const size_t total = static_cast<size_t>(big_endian(p, 2)), count = p[2];
            if (total >= 4 && total <= size) {
                r.use(from, from + total);
                size_t at = 4;
                for (size_t i = 0; i < count && at + 3 <= total; ++i) {
                    const size_t name = p[at], value = p[at + 1];
                    const uint8_t flags = p[at + 2];
                    if (at + 3 + name + value > total) break;
                    if (!(flags & entry_not_user))
                        out.entries.push_back({std::string(reinterpret_cast<const char*>(p + at + 3), name),
                                               p + at + 3 + name, value});
                    at += 3 + name + value;
                }
                return;
            }
        }
        break;
    case 2:  // a list of extents
        r.use(from, from + std::min<uint64_t>(records * 16, size));
        return;
    case 3: {  // the root of a tree of extents: its keys, then its pointers where the most keys end
        if (size < 4) break;
        const size_t count = static_cast<size_t>(big_endian(p + 2, 2)), most = (size - 4) / 16;
        if (count > most) break;
        r.use(from, from + 4 + count * 8);
        r.use(from + 4 + most * 8, from + 4 + most * 8 + count * 8);
        return;
    }
    default:
        break;
    }
    r.use(from, from + size);  // not known here: taken as used
}

// The inode: its data fork and its attribute fork, each as far as it is used.
bool read_inode_forks(layout_read& out, const uint8_t* bytes, size_t size) {
    if (size < 100 || big_endian(bytes, 2) != 0x494e) return false;  // "IN"
    const uint8_t version = bytes[4];
    const size_t literal = version >= 3 ? 176 : 100;
    const size_t fork_offset = size_t{bytes[82]} * 8;
    if (literal + fork_offset > size) return false;
    // Large extent counts (version 3 only) move the counts to fields of their own.
    const bool large = version >= 3 && (big_endian(bytes + 120, 8) & 0x10) != 0;
    const uint64_t data_records = large ? big_endian(bytes + 24, 8) : big_endian(bytes + 76, 4);
    const uint64_t attribute_records = large ? big_endian(bytes + 76, 4) : big_endian(bytes + 80, 2);
    region r{bytes, size, {}};
    r.use(0, literal);
    const size_t data_end = fork_offset != 0 ? literal + fork_offset : size;
    read_fork(out, r, literal, data_end - literal, bytes[5], data_records, big_endian(bytes + 56, 8), false);
    if (fork_offset != 0) read_fork(out, r, data_end, size - data_end, bytes[83], attribute_records, 0, true);
    out.regions.push_back(std::move(r));
    return true;
}

// One attribute block: a leaf (entries, names and values) or a node of their tree (hashes).
bool read_attribute_block(layout_read& out, const uint8_t* bytes, size_t size) {
    if (size < 80) return false;
    const uint64_t magic = big_endian(bytes + 8, 2);
    const bool v5 = magic == 0x3bee || magic == 0x3ebe;
    region r{bytes, size, {}};
    if (magic == 0x3ebe || magic == 0xfebe) {
        const size_t header = v5 ? 64 : 16, count = static_cast<size_t>(big_endian(bytes + header - (v5 ? 8 : 4), 2));
        if (header + count * 8 > size) return false;
        r.use(0, header + count * 8);
        out.regions.push_back(std::move(r));
        return true;
    }
    if (magic != 0x3bee && magic != 0xfbee) return false;
    const size_t header = v5 ? 80 : 32, count = static_cast<size_t>(big_endian(bytes + (v5 ? 56 : 12), 2));
    if (header + count * 8 > size) return false;
    r.use(0, header + count * 8);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes + header + i * 8;
        const size_t at = static_cast<size_t>(big_endian(e + 4, 2));
        const uint8_t flags = e[6];
        if (flags & entry_incomplete) {
            out.midway = true;
            continue;
        }
        if (flags & entry_local) {
            if (at + 3 > size) return false;
            const size_t value = static_cast<size_t>(big_endian(bytes + at, 2)), name = bytes[at + 2];
            if (at + 3 + name + value > size) return false;
            r.use(at, at + round4(3 + name + value));
            if (!(flags & entry_not_user))
                out.entries.push_back(
                    {std::string(reinterpret_cast<const char*>(bytes + at + 3), name), bytes + at + 3 + name, value});
        } else {
            if (at + 9 > size) return false;
            const size_t name = bytes[at + 8];
            if (at + 9 + name > size) return false;
            r.use(at, at + round4(9 + name));
            if (!(flags & entry_not_user))
                out.entries.push_back({std::string(reinterpret_cast<const char*>(bytes + at + 9), name), nullptr, 0});
        }
    }
    out.regions.push_back(std::move(r));
    return true;
}

bool all_zero(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

uint64_t eight_at(const uint8_t* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, 8);
    return v;
}

// Whether bytes of an old value lie in the room nothing uses: any eight of its bytes in a row
// (other than zeros, which free room holds anyway), or where it is shorter, its whole entry as xfs
// writes it (name, then value), so that a few bytes met by chance are no proof of anything.
bool old_bytes_left(const layout_read& read, const std::vector<overwritten_value>& values) {
    std::unordered_set<uint64_t> pieces;
    std::vector<std::vector<uint8_t>> short_entries;
    for (const overwritten_value& v : values) {
        if (v.before == v.now || all_zero(v.before)) continue;
        if (v.before.size() >= 8) {
            for (size_t i = 0; i + 8 <= v.before.size(); ++i)
                if (const uint64_t piece = eight_at(v.before.data() + i)) pieces.insert(piece);
        } else {
            std::vector<uint8_t> entry(v.name.begin(), v.name.end());
            entry.insert(entry.end(), v.before.begin(), v.before.end());
            short_entries.push_back(std::move(entry));
        }
    }
    for (const region& r : read.regions)
        for (const span& s : r.room()) {
            const uint8_t *from = r.bytes + s.from, *to = r.bytes + s.to;
            if (!pieces.empty())
                for (const uint8_t* p = from; p + 8 <= to; ++p)
                    if (pieces.count(eight_at(p)) != 0) return true;
            for (const std::vector<uint8_t>& entry : short_entries)
                if (std::search(from, to, entry.begin(), entry.end()) != to) return true;
        }
    return false;
}

}  // namespace

values_seen find_values(const uint8_t* inode, size_t inode_size, const std::vector<uint8_t>& blocks, uint32_t block,
                        const std::vector<overwritten_value>& values) {
    layout_read read;
    if (!read_inode_forks(read, inode, inode_size)) return values_seen::not_yet;
    if (block == 0 || blocks.size() % block != 0) return values_seen::not_yet;
    for (size_t at = 0; at < blocks.size(); at += block)
        if (!read_attribute_block(read, blocks.data() + at, block)) return values_seen::not_yet;
    if (read.midway) return values_seen::not_yet;
    for (const overwritten_value& v : values) {
        const bool found = std::any_of(read.entries.begin(), read.entries.end(), [&](const user_entry& e) {
            return e.name == v.name && e.value && e.size == v.now.size() && std::equal(v.now.begin(), v.now.end(), e.value);
        });
        if (!found) return values_seen::not_yet;
    }
    return old_bytes_left(read, values) ? values_seen::left : values_seen::home;
}

int read_device_runs(const std::string& path, const std::vector<volume_run>& runs, std::vector<uint8_t>& out,
                     bool past_cache) {
    out.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (past_cache ? O_DIRECT : 0));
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
