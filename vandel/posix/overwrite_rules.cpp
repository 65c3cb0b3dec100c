// POSIX overwrite rules: pure functions of statfs types, FIEMAP's flags and places, ext4's listed
// options, /sys's names of block devices, device-mapper uuids and targets. No system call goes here.
#include "vandel/posix/overwrite_rules.h"

#include <linux/fiemap.h>
#include <utility>

namespace vandel::posix {

namespace {

constexpr uint64_t btrfs_magic = 0x9123683E;
constexpr uint64_t ext_magic = 0xEF53;
constexpr uint64_t xfs_magic = 0x58465342;
constexpr uint64_t tmpfs_magic = 0x01021994;
constexpr uint64_t ramfs_magic = 0x858458F6;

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
    {tmpfs_magic, L"tmpfs"},  {ramfs_magic, L"ramfs"},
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

bool has_line(const std::string& text, const std::string& line) {
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        if ((at == 0 || text[at - 1] == '\n') && (at + line.size() == text.size() || text[at + line.size()] == '\n'))
            return true;
    return false;
}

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

bool starts_with(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// The words of a line of a device-mapper table, which separates them by spaces.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> out;
    for (size_t at = line.find_first_not_of(' '); at != std::string::npos; at = line.find_first_not_of(' ', at)) {
        const size_t end = line.find(' ', at);
        out.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return out;
}

device_map map_of_target(const map_target& target) {
    // era only records which blocks were written when; zero and error keep no write at all.
    for (const char* type : {"linear", "striped", "crypt", "multipath", "mirror", "era", "zero", "error"})
        if (target.type == type) return device_map::in_place;
    for (const char* type : {"thin", "thin-pool", "snapshot", "snapshot-origin", "snapshot-merge", "cache",
                             "writecache", "vdo", "clone", "log-writes"})
        if (target.type == type) return device_map::keeps_blocks;
    if (target.type == "raid") {
        // A write journal holds copies of what is written on a device of its own.
        for (const std::string& word : words_of(target.params))
            if (word == "journal_dev") return device_map::keeps_blocks;
        return device_map::in_place;
    }
    if (target.type == "integrity") {
        // "<device> <offset> <tag size> <mode> ...": in journal mode (J) every write goes through the
        // journal first, where its copy stays until newer writes take its place; direct (D) and
        // bitmap (B) mode write in place; recovery mode (R) takes no write.
        const std::vector<std::string> words = words_of(target.params);
        if (words.size() < 4) return device_map::unknown;
        if (words[3] == "D" || words[3] == "B") return device_map::in_place;
        if (words[3] == "J") return device_map::keeps_blocks;
    }
    return device_map::unknown;
}

}  // namespace

data_journal journal_of(bool journal_data_attribute, const std::string& options) {
    if (has_line(options, "data=journal")) return data_journal::yes;
    const bool journal = has_line(options, "data=ordered") || has_line(options, "data=writeback");
    return journal && journal_data_attribute && has_line(options, "nodelalloc") ? data_journal::yes : data_journal::no;
}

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

overwrite_reach_info fill_reach(uint64_t fs_type) {
    // An overlay fills its upper layer, a file system of its own.
    if (fs_type == overlay_magic) return {};
    file_layout layout;
    layout.fs_type = fs_type;
    const overwrite_reach_info found = reach_of(layout);
    if (found.reach == overwrite_reach::unknown && found.file_system.empty()) return found;
    return {};
}

value_reach value_reach_of(uint64_t fs_type, uint64_t size, uint64_t block) {
    // Beside the header of an attribute block and the shortest entry, nothing larger fits in one:
    // ext4 made with ea_inode puts such a value in an inode of its own, and ext4 without can't
    // hold it at all.
    constexpr uint64_t block_overhead = 56;
    if (fs_type == ext_magic) return size + block_overhead > block ? value_reach::own_inode : value_reach::in_place;
    if (fs_type == tmpfs_magic || fs_type == ramfs_magic) return value_reach::in_place;
    if (fs_type == xfs_magic) return value_reach::kept_block;
    if (fs_type == btrfs_magic) return value_reach::elsewhere;
    for (const known_type& t : writes_elsewhere)
        if (fs_type == t.magic) return value_reach::elsewhere;
    return value_reach::unknown;
}

bool shares_alike_attribute_blocks(uint64_t fs_type) { return fs_type == ext_magic; }

bool attribute_place_kept(const std::vector<extent_record>& before, const std::vector<extent_record>& after,
                          uint64_t block) {
    if (before.size() != after.size() || before.size() > 1) return false;
    if (before.empty()) return true;
    const extent_record &b = before.front(), &a = after.front();
    return b.logical == 0 && b.length <= block && a.logical == b.logical && a.physical == b.physical &&
           a.length == b.length;
}

std::vector<file_place> places_of(const std::vector<extent_record>& extents) {
    constexpr uint32_t no_place =
        FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL;
    std::vector<file_place> out;
    for (const extent_record& e : extents) {
        if (e.flags & no_place)
            out.push_back({e.logical, 0, e.length, false});
        else if (!(e.flags & FIEMAP_EXTENT_UNWRITTEN))
            out.push_back({e.logical, e.physical, e.length, true});
    }
    return out;
}

device_kind device_kind_of(const std::string& name, const std::string& path) {
    if (numbered(name, "loop")) return device_kind::loop;
    for (const char* prefix : {"nbd", "rbd", "drbd", "rnbd", "ublkb"})
        if (numbered(name, prefix)) return device_kind::remote;
    // ATA over Ethernet names its disks by shelf and slot ("etherd!e1.0").
    if (name.compare(0, 8, "etherd!e") == 0) return device_kind::remote;
    if (path.find("/nvme-fabrics/") != std::string::npos || below_iscsi_session(path)) return device_kind::remote;
    return device_kind::local;
}

device_map map_of(const std::string& uuid) {
    // cryptsetup: "CRYPT-<type>-<uuid>-<name>"; its integrity and verity devices (and a LUKS2
    // device's integrity layer, SUBDEV) are no plain maps.
    for (const char* crypt : {"CRYPT-LUKS1-", "CRYPT-LUKS2-", "CRYPT-PLAIN-", "CRYPT-TCRYPT-", "CRYPT-BITLK-",
                              "CRYPT-LOOPAES-", "CRYPT-FVAULT2-"})
        if (starts_with(uuid, crypt)) return device_map::in_place;
    // LVM: "LVM-" and the group's and the volume's ids (32 characters each); a layer of its own
    // that a volume lies on adds "-<layer>".
    if (starts_with(uuid, "LVM-") && uuid.size() >= 68) {
        if (uuid.size() == 68) return device_map::in_place;
        const std::string layer = uuid.substr(68);
        for (const char* keeps : {"-tpool", "-real", "-cow"})
            if (layer == keeps) return device_map::keeps_blocks;
        return device_map::unknown;
    }
    // multipath's maps of one disk's paths, and kpartx's partitions of a map ("part1-mpath-...").
    if (starts_with(uuid, "mpath-")) return device_map::in_place;
    if (numbered(uuid.substr(0, uuid.find('-')), "part") && uuid.find('-') != std::string::npos)
        return device_map::in_place;
    return device_map::unknown;
}

device_map map_of_targets(const std::vector<map_target>& targets) {
    if (targets.empty()) return device_map::unknown;
    device_map found = device_map::in_place;
    for (const map_target& target : targets) {
        const device_map map = map_of_target(target);
        // Old blocks kept are the more telling reason.
        if (map == device_map::keeps_blocks) return map;
        if (map == device_map::unknown) found = map;
    }
    return found;
}

overwrite_reach_info reach_of_members(std::vector<overwrite_reach_info> members) {
    overwrite_reach_info all;
    for (overwrite_reach_info& member : members) {
        if (member.reach != overwrite_reach::in_place) return std::move(member);
        for (holding_file& file : member.holding_files) all.holding_files.push_back(std::move(file));
    }
    return all;
}

overwrite_reach_info reach_of_mapped(device_map map, const std::wstring& name, overwrite_reach_info members) {
    // What the members already tell is the more telling reason.
    if (map == device_map::in_place || members.reach != overwrite_reach::in_place) return members;
    overwrite_reach_info found(overwrite_reach::mapped_device, L"");
    found.holder = name;
    found.holder_reach = map == device_map::keeps_blocks ? overwrite_reach::shared : overwrite_reach::unknown;
    return found;
}

overwrite_reach_info reach_of_remote(const std::wstring& name) {
    overwrite_reach_info found(overwrite_reach::remote_device, L"");
    found.holder = name;
    found.holder_reach = overwrite_reach::unknown;
    return found;
}

overwrite_reach_info unseen_backing_file(const std::wstring& path) {
    overwrite_reach_info found(overwrite_reach::in_backing_file, L"");
    found.holder = path;
    found.holder_reach = overwrite_reach::unknown;
    return found;
}

overwrite_reach_info reach_through_file(overwrite_reach_info file, const std::wstring& path, const file_id& id) {
    if (file.reach == overwrite_reach::in_place && file.places_known) {
        // In place by its rules: the first pass will show whether its places held.
        file.holding_files.push_back({path, id, file.file_system, std::move(file.places)});
        file.places.clear();
        file.places_known = false;
    }
    if (file.reach == overwrite_reach::in_place || file.reach == overwrite_reach::in_backing_file ||
        file.reach == overwrite_reach::remote_device || file.reach == overwrite_reach::mapped_device)
        return file;
    overwrite_reach_info out(overwrite_reach::in_backing_file, file.file_system);
    out.holder = path;
    out.holder_reach = file.reach;
    return out;
}

}  // namespace vandel::posix
