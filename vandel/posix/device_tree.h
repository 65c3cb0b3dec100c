#pragma once
// POSIX side only: what lies below a block device, as /sys tells it: its whole disk, the members a
// device-mapper or md device is made of, a loop device's backing file, the devices of a
// multi-device btrfs; and what a device-mapper device's table holds, as the device mapper tells
// it. /sys is read through a root given, so that a test can hand in a tree of its own; what each
// caller asks of the tree (the system disk, where an overwrite lands) stays its own.
#include "vandel/posix/overwrite_rules.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vandel::posix {

// What /sys tells of one block device.
struct block_device {
    uint64_t number = 0;
    std::string name;         // the kernel's name ("sda1", "dm-0", "loop3")
    uint64_t whole = 0;       // its whole disk's number: its own unless it is a partition
    std::string disk;         // the whole disk's name
    device_kind kind = device_kind::local;  // the whole disk's
    // The devices the whole disk is made of (its slaves/: a device-mapper or md device's);
    // members_known is false where one of them can't be told.
    std::vector<uint64_t> members;
    bool members_known = true;
    std::string backing_file;  // a loop device's, as /sys names it (maybe a deleted or replaced file's)
    bool mapped = false;       // a device-mapper device, with the name and uuid its maker gave it
    std::string map_name;
    std::string map_uuid;
};

// The block devices on the way down from where a walk began. A walk that meets a device already on
// its way (a cycle, which only a made-up /sys can show) or goes deeper than max_depth is refused.
class device_way {
public:
    static constexpr size_t max_depth = 16;

    // Returns whether the walk may go on into dev from here.
    bool allows(uint64_t dev) const;
    // Returns the way one device (dev) further down.
    device_way through(uint64_t dev) const;
    size_t depth() const { return way_.size(); }

private:
    std::vector<uint64_t> way_;
};

// Returns, for a loop device's backing file as /sys names it, the block devices that hold it (its
// file system's); false where they can't be told.
using backing_devices = std::function<bool(const std::string& file, std::vector<uint64_t>& out)>;

// Returns whether reply (size bytes, as the kernel filled it) answers DM_TABLE_STATUS with
// DM_STATUS_TABLE_FLAG for the device-mapper device dev, its live table's targets read into out;
// false, out empty, where the reply is cut short or malformed, names another device or lists no
// target.
bool read_table_status(const unsigned char* reply, size_t size, uint64_t dev, std::vector<map_target>& out);

class device_tree {
public:
    // The system's: /sys, and the device mapper's control node.
    device_tree();
    // A tree read through another root, which asks the device mapper only through a control node
    // given.
    explicit device_tree(std::string sys, std::string control = std::string());

    // Returns whether /sys knows the block device dev, read into out.
    bool look(uint64_t dev, block_device& out) const;

    // Adds dev and every device below it to out: the members, and with backing the devices that
    // hold a loop device's backing file, in turn. Returns false where that can't be told: a device
    // /sys doesn't know or whose members it doesn't tell, a backing file's devices not told, a
    // cycle, a way deeper than max_depth.
    bool devices_below(uint64_t dev, std::set<uint64_t>& out, const backing_devices& backing = nullptr,
                       device_way way = {}) const;

    // Returns the devices of the btrfs file system of that fsid ("0f3c...-..."); empty when not told.
    std::vector<uint64_t> btrfs_devices(const std::string& fsid) const;

    // Returns the devices of every btrfs file system that has member among its devices; empty
    // when none has.
    std::vector<uint64_t> btrfs_devices_with(uint64_t member) const;

    // Opens the loop device's backing file to look at it, proved the one the device writes to
    // (the device's node under dev is the device, and the file is the device and inode the loop
    // device names). Returns the descriptor, -1 where it can't be opened or proved.
    int open_backing_file(const block_device& loop, const std::string& dev = "/dev") const;

    // Returns whether the device mapper answered for the device-mapper device dev (a whole disk),
    // with what its live table's targets do with a write in out (map_of_targets; unknown where the
    // answer can't be read); false where it can't be asked: no control node, no device mapper in
    // the kernel, no rights, or the request refused.
    bool map_by_table(uint64_t dev, device_map& out) const;

private:
    std::string sys_;
    std::string control_;
};

}  // namespace vandel::posix
