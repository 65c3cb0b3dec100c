#pragma once
// POSIX side only: the look-ups that gather what the overwrite rules (overwrite_rules.h) judge: a
// file's statfs type, attributes, extents and journal mode, the type of the mount it was reached
// through, and what lies below a block device (device_tree.h).
#include "vandel/overwrite_reach.h"
#include "vandel/posix/device_tree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vandel::posix {

// How a look below a file system goes on: which /sys it reads (null: the system's), the devices
// it came down through, and the job's memory of what was found below each device (null: none,
// every look is made anew).
struct below_look {
    const device_tree* tree = nullptr;
    device_way way;
    below_memory* memory = nullptr;

    const device_tree& devices() const;
    // The look one device (dev) further down; a job's memory is asked at the top only.
    below_look through(uint64_t dev) const;
};

// Returns whether the extents of the open file fd were read into out, its delayed writes put on
// the medium first (so that each has its real place); false where FIEMAP is not supported or fails.
bool read_extents(int fd, std::vector<extent_record>& out);

// The reach of the regular file open read-only as fd, by its own file system (not an overlay)
// and, where that writes in place, by what lies below its device; with its places.
overwrite_reach_info reach_of_open_file(int fd, const below_look& below = {});

// The reach of the regular file open read-only as fd, seen through an overlay or not.
overwrite_reach_info reach_of_file(int fd, const below_look& below = {});

// Where a fill of the free space of the file system the open fd lies on lands, by its type
// (fill_reach), the type named by the mount table where the rules don't know it.
overwrite_reach_info fill_reach_of(int fd);

// Where an overwrite through the block devices that hold the file system of the open fd lands,
// by what lies below them (reach_below; all the devices of a multi-device btrfs); in_place where
// it lies on none.
overwrite_reach_info reach_below_file(int fd, const below_look& below = {});

// Where an overwrite through the block device dev (a volume's, or a partition's) lands: a loop
// device's backing file judged as a file (its own file system, overlay included, its extents,
// attributes and device in turn), a remote device's as not known, a device-mapper or md device's
// by its members (and a device-mapper map by its table's targets where the device mapper tells
// them, else by the uuid /sys tells); in_place for a disk, and for a device /sys doesn't know.
overwrite_reach_info reach_below(uint64_t dev, const below_look& below = {});

// The type of the mount fd was reached through, as the mount table names it ("fuse.sshfs");
// empty when not told.
std::string mount_type_of(int fd);

}  // namespace vandel::posix
