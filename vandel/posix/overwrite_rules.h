#pragma once
// POSIX side only: the rules that say where an overwrite lands, as pure functions of what the
// system tells about a file (its file system's statfs type, its attributes, its extents' FIEMAP
// flags, the journal's mode), and the parts of the look that the overlay's look shares.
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
    local,   // a disk, or made of disks (the device mapper, md): not looked into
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

// The reach of the regular file open read-only as fd, by its own file system (not an overlay)
// and, where that writes in place, by what lies below its device; with its places.
overwrite_reach_info reach_of_open_file(int fd);

// Where a fill of the free space of the file system that the open fd lies on lands, by its type
// alone: unknown, with the type named, where the rules know nothing of that type (FUSE, network,
// unknown); in_place for every other, even where an overwrite of a file goes elsewhere, since a
// fill writes the free space itself (an overlay fills its upper layer).
overwrite_reach_info fill_reach_by_type(int fd);

// The reach of the regular file open read-only as fd, seen through an overlay or not.
overwrite_reach_info reach_of_file(int fd);

// Where an overwrite through the block devices that hold the file system of the open fd lands,
// by what lies below them (reach_below); in_place where it lies on none.
overwrite_reach_info reach_below_file(int fd);

// Where an overwrite through the block device dev (a volume's, or a partition's) lands: a loop
// device's backing file judged as a file (its own file system, overlay included, its extents,
// attributes and device in turn; in place, it joins the holding files with its places), a remote
// device's as not known; in_place for any other.
overwrite_reach_info reach_below(uint64_t dev);

// The type of the mount fd was reached through, as the mount table names it ("fuse.sshfs");
// empty when not told.
std::string mount_type_of(int fd);

}  // namespace vandel::posix
