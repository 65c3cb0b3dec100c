#pragma once
// POSIX side only: the rules that say where an overwrite lands, as pure functions of plain facts:
// a file system's statfs type, a file's attributes, its extents' FIEMAP flags and places, the
// journal's mode, what a block device is and what lies below it. The look-ups that gather those
// facts are in reach_looks.h.
#include "vandel/overwrite_reach.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vandel::posix {

// Whether an ext3/ext4 file's written content passes through the journal (data=journal, or the
// file's own journal-data attribute where delayed allocation is off).
enum class data_journal : uint8_t { no, yes, unknown };

// Whether an ext3/ext4 file's content goes through the journal, by its journal-data attribute
// (FS_JOURNAL_DATA_FL) and its mount's options as /proc/fs/ext4/<dev>/options lists them, one a
// line: yes under data=journal, and for the attribute where delayed allocation is off (the kernel
// honours it only then); no where the file system keeps no journal (no data= line).
data_journal journal_of(bool journal_data_attribute, const std::string& options);

// What a block device is, as far as where its writes land goes.
enum class device_kind : uint8_t {
    local,   // a disk, or made of other devices (the device mapper, md): judged by those
    loop,    // writes into its backing file
    remote,  // passes its writes to a server (nbd, rbd, drbd, rnbd, ATA over Ethernet, iSCSI, NVMe
             // over fabrics) or to a program (ublk)
};

// The kind of the whole disk of that kernel name ("loop0", "nbd1", "sdb"), whose folder under
// /sys/devices is at path.
device_kind device_kind_of(const std::string& name, const std::string& path);

struct file_layout {
    uint64_t fs_type = 0;                // statfs's f_type
    bool no_cow = false;                 // the no-copy-on-write attribute (FS_NOCOW_FL)
    bool extents_known = false;          // the extents below were read (FIEMAP)
    std::vector<uint32_t> extent_flags;  // FIEMAP's flags of each of the file's extents
    data_journal journal = data_journal::no;
};

// Returns where an overwrite of a file so laid out lands. In place only on file systems known to
// write in place (ext2/3/4 unless the content is journaled, xfs, FAT, exFAT, NTFS, HFS+, JFS, UDF,
// tmpfs, ramfs), and there only for a file none of whose extents is shared or inline; btrfs only
// into a no-copy-on-write file's own extents that are neither shared, inline nor encoded; zfs,
// bcachefs, f2fs, nilfs2 and the flash file systems never; of every other type (FUSE, network,
// stacked, unknown) it is unknown, with no type named (the rules don't know its name). An
// overlay's own type is not decided here.
overwrite_reach_info reach_of(const file_layout& layout);

// The type statfs reports for an overlay.
constexpr uint64_t overlay_magic = 0x794C7630;

// Returns where a fill of the free space of a file system of that statfs type lands, by its type
// alone: unknown, with no type named, where the rules know nothing of the type (FUSE, network,
// unknown); in_place for every other, even where an overwrite of a file goes elsewhere, since a
// fill writes the free space itself (an overlay fills its upper layer).
overwrite_reach_info fill_reach(uint64_t fs_type);

// One of a file's extents as FIEMAP gives it.
struct extent_record {
    uint64_t logical = 0, physical = 0, length = 0;
    uint32_t flags = 0;
};

// Where an overwrite of an extended attribute's value (the same length, in its place) lands, by
// the statfs type of its file system and, where that keeps large values apart, by its size.
enum class value_reach : uint8_t {
    in_place,     // over the old value (ext2/3/4, tmpfs, ramfs)
    kept_block,   // over it only while the attributes keep their place (attribute_place_kept), and
                  // in the home blocks only once the file system writes its metadata there (xfs)
    own_inode,    // ext4 keeps it in an inode of its own (ea_inode), which an overwrite replaces
    elsewhere,    // never over it: btrfs, and every type reach_of says writes elsewhere
    unknown,      // any other type
};
// size: the value's bytes; block: the file system's block size.
value_reach value_reach_of(uint64_t fs_type, uint64_t size, uint64_t block);

// Whether a file system of that statfs type shares one attribute block between files whose
// attributes are alike (ext2/3/4): where an overwrite makes a file's block alike another's, it
// takes the other's and frees its own, unwritten.
bool shares_alike_attribute_blocks(uint64_t fs_type);

// Returns whether an overwrite of xfs attributes laid out as before (the places of their blocks)
// went over the old values, laid out as after: they lie in the inode or in one block of block bytes, the same
// before and after. Where they fill more (a tree of blocks, values in blocks of their own), xfs
// writes a value anew elsewhere and frees its old block unwritten.
bool attribute_place_kept(const std::vector<extent_record>& before, const std::vector<extent_record>& after,
                          uint64_t block);

// Returns the places of the content among extents. An unwritten extent holds no content; one
// whose place the system won't give (unknown, delayed, inline, a packed tail) is a run of unknown
// place, which can't be compared: only a real hole (no extent at all) is a block the volume freed.
std::vector<file_place> places_of(const std::vector<extent_record>& extents);

// What a device-mapper device does with a write: told by the targets of its table where the
// device mapper lists them, else only by the uuid its maker gave it.
enum class device_map : uint8_t {
    in_place,      // each block onto one place of its members, or nowhere
    keeps_blocks,  // it keeps old blocks or copies of its own (a thin pool, a snapshot, a cache)
    unknown,       // not told
};

// Returns what the device-mapper device of that uuid (/sys/block/dm-N/dm/uuid) does with a write:
// in_place for dm-crypt, an LVM logical volume (whose thin pool or snapshot layers are devices of
// their own below it), multipath, a partition map; keeps_blocks for LVM's thin pool, a snapshot's
// origin or its copy-on-write store; unknown for any other maker's, or a map made by hand (a thin
// pool or a snapshot looks like a linear map there).
device_map map_of(const std::string& uuid);

// One target of a device-mapper device's table, as the device mapper lists it.
struct map_target {
    std::string type;    // "linear", "crypt", "thin-pool", ...
    std::string params;  // its line of the table after the type ("8:16 2048")
};

// Returns what a device-mapper device whose table holds those targets does with a write: in_place
// where every target writes each block onto one place of its members (linear, striped, crypt,
// multipath, mirror, era, raid without a write journal, integrity without a journal) or holds
// nothing (zero, error); else keeps_blocks where one keeps old blocks or copies of its own (thin,
// thin-pool, snapshot, snapshot-origin, snapshot-merge, cache, writecache, vdo, clone, log-writes,
// raid with a write journal, integrity with a journal); else unknown (a type not known here, or
// no target at all).
device_map map_of_targets(const std::vector<map_target>& targets);

// Returns where an overwrite through a device that writes through each of its members lands (the
// members of a device-mapper or md device, the devices of a multi-device btrfs), from each
// member's: in place only where it is through every one, with the files that hold them all; else
// as through the first that isn't.
overwrite_reach_info reach_of_members(std::vector<overwrite_reach_info> members);

// Returns where an overwrite through a device-mapper device (name: its maker's name for it, else
// the kernel's) with that map lands, from its members' (reach_of_members): through them where it
// maps in place, or where they aren't in place; else mapped_device, with holder_reach shared where
// it keeps old blocks of its own and unknown where its map can't be told.
overwrite_reach_info reach_of_mapped(device_map map, const std::wstring& name, overwrite_reach_info members);

// Returns where an overwrite through a device lands whose writes go to a server or a program
// (device_kind::remote), of that kernel name: remote_device, not known how.
overwrite_reach_info reach_of_remote(const std::wstring& name);

// Returns where an overwrite through a loop device lands whose backing file (path as /sys names
// it) can't be looked at: deleted, replaced by another, unreadable, or deeper than a look goes.
overwrite_reach_info unseen_backing_file(const std::wstring& path);

// Returns where an overwrite through a loop device lands from the reach of its backing file,
// proved the one the device writes to (path, id): in place where the file is, it then holds the
// volume (one more of holding_files, with its places as looked at); in_backing_file,
// remote_device and mapped_device as found below the file; else in_backing_file with the file's
// own reach as holder_reach.
overwrite_reach_info reach_through_file(overwrite_reach_info file, const std::wstring& path, const file_id& id);

}  // namespace vandel::posix
