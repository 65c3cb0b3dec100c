#pragma once
// POSIX side only: what lies below a block device, as /sys tells it: its whole disk, the members a
// device-mapper or md device is made of, a loop device's backing file, the devices of a
// multi-device btrfs; and what /sys doesn't tell, as the kernel tells it: what a device-mapper
// device's table holds, what a loop device writes to, which btrfs a file lies on. /sys is read
// through a root given and the kernel asked through an asker given, so that a test can hand in a
// tree of its own; what each caller asks of the tree (the system disk, where an overwrite lands)
// stays its own.
#include "vandel/posix/overwrite_rules.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vandel::posix {

// Returns whether text is a device number as the kernel writes it ("8:1", with or without the line
// end /sys adds), read into out.
bool read_device_number(const std::string& text, uint64_t& out);

// Returns the device number dev as the kernel writes it ("8:1").
std::string device_number_text(uint64_t dev);

// What /sys tells of one block device.
struct block_device {
    uint64_t number = 0;
    std::string name;         // the kernel's name ("sda1", "dm-0", "loop3")
    uint64_t whole = 0;       // its whole disk's number: its own unless it is a partition
    std::string disk;         // the whole disk's name
    device_kind kind = device_kind::local;  // the whole disk's
    // The devices the whole disk is made of (its slaves/: a device-mapper or md device's);
    // members_known is false where one of them, or the folder of them, can't be read.
    std::vector<uint64_t> members;
    bool members_known = true;
    std::string backing_file;  // a loop device's, as /sys names it (maybe a deleted or replaced file's)
    bool mapped = false;       // a device-mapper device, with the name and uuid its maker gave it
    std::string map_name;
    std::string map_uuid;
};

// What a loop device says it writes to, whatever its backing file is called now: the device and
// inode of that file (or of the node of a block device), and where it is a block device's node,
// that device's number.
struct loop_backing {
    bool attached = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t block = 0;  // 0 for a file
};

// The kernel's word where /sys doesn't tell. A test hands in its own for a made-up /sys.
class device_asker {
public:
    // Asks a block device through its node under dev ("/dev"); none where dev is empty.
    explicit device_asker(std::string dev = "/dev");
    virtual ~device_asker() = default;

    // Returns whether the loop device told what it writes to (LOOP_GET_STATUS64), read into out
    // (attached false where it writes nowhere); false where it can't be asked: no node under dev
    // that is the device, no rights.
    virtual bool ask_loop(const block_device& loop, loop_backing& out) const;

    // Returns the fsid ("0f3c...-...") of the btrfs file system that holds path, proved the one
    // whose files show the device number dev; empty where it is no btrfs or that can't be told.
    virtual std::string btrfs_fsid(const std::string& path, uint64_t dev) const;

private:
    std::string dev_;
};

// Returns the fsid of the btrfs file system the open fd lies on; empty where it lies on none or
// that isn't told.
std::string btrfs_fsid_of(int fd);

// Block devices below a device, with the whole disks they lie on, and the files loop devices among
// them write to, by device and inode.
struct devices_found {
    std::set<uint64_t> devices;
    std::set<uint64_t> disks;
    std::set<std::pair<uint64_t, uint64_t>> files;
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

// Returns whether reply (size bytes, as the kernel filled it) answers DM_TABLE_STATUS with
// DM_STATUS_TABLE_FLAG for the device-mapper device dev, its live table's targets read into out;
// false, out empty, where the reply is cut short or malformed, names another device or lists no
// target.
bool read_table_status(const unsigned char* reply, size_t size, uint64_t dev, std::vector<map_target>& out);

class device_tree {
public:
    // The system's: /sys, the devices' nodes under /dev, and the device mapper's control node.
    device_tree();
    // A tree read through another root, which asks the device mapper only through a control node
    // given, and the kernel only through asker (null: it asks no device).
    explicit device_tree(std::string sys, std::string control = std::string(), const device_asker* asker = nullptr);

    // Returns whether /sys knows the block device dev, read into out.
    bool look(uint64_t dev, block_device& out) const;

    // Returns the kernel's name of the block device dev ("sda1", "dm-0"), by which /sys/fs and
    // /proc/fs name the file system on it; empty when not told.
    std::string name_of(uint64_t dev) const;

    // Returns the names of the whole disks /sys lists (its block folder), sorted.
    std::vector<std::string> disk_names() const;

    // Returns whether /sys knows a whole disk of that name, its number read into out.
    bool disk_number(const std::string& name, uint64_t& out) const;

    // Returns whether the file name below the folder of the whole disk that dev lies on
    // ("removable", "device/serial") was read into out, without the line end /sys adds.
    bool disk_file(uint64_t dev, const std::string& name, std::string& out) const;

    // Adds dev and every device below it to out: the members in turn, and for a loop device what
    // it says it writes to (never what its backing file is called): a block device in turn, or a
    // file, which with through_files adds the devices that hold it in turn (each of a btrfs's).
    // Returns false where that can't be told: a device /sys doesn't know or whose members it
    // doesn't tell, a loop device that can't be asked, a file's devices not told, a cycle, a way
    // deeper than max_depth.
    bool devices_below(uint64_t dev, devices_found& out, bool through_files, device_way way = {}) const;

    // Returns whether the devices of the btrfs file system of that fsid ("0f3c...-...") were read
    // into out; false where /sys lists none, or a link to one can't be read (out then holds those
    // that could).
    bool btrfs_devices(const std::string& fsid, std::vector<uint64_t>& out) const;

    // Returns whether the devices of the btrfs file system that holds path, proved the one whose
    // files show the (anonymous) device number dev, were read into out.
    bool btrfs_devices_at(const std::string& path, uint64_t dev, std::vector<uint64_t>& out) const;

    // Opens the loop device's backing file to look at it, proved the one the device writes to
    // (the file is the device and inode the loop device names). Returns the descriptor, -1 where
    // it can't be opened or proved.
    int open_backing_file(const block_device& loop) const;

    // Returns whether the device mapper answered for the device-mapper device dev (a whole disk),
    // with what its live table's targets do with a write in out (map_of_targets; unknown where the
    // answer can't be read); false where it can't be asked: no control node, no device mapper in
    // the kernel, no rights, or the request refused.
    bool map_by_table(uint64_t dev, device_map& out) const;

private:
    // The folder of the device dev and of its whole disk; false where /sys doesn't know it.
    bool folders_of(uint64_t dev, std::string& folder, std::string& disk) const;

    std::string sys_;
    std::string control_;
    const device_asker* asker_;
};

}  // namespace vandel::posix
