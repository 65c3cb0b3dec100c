#pragma once
// Linux only: a /sys of block devices made up in a sandbox folder, and the kernel's word on its
// devices, for the device tree and what asks it (the overwrite reach, the system-disk guard).
#include "vandel/posix/device_tree.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace oblivar::test {

// A /sys of block devices in a sandbox folder, laid out as the kernel lays its own: each device's
// folder under devices/ with its dev file and slaves/, linked from dev/block/<major:minor> and,
// for a whole disk, from block/<name>; members linked from slaves/; a btrfs's devices linked from
// fs/btrfs/<fsid>/devices/.
class made_up_sys {
public:
    explicit made_up_sys(const std::wstring& root);
    const std::string& root() const { return root_; }

    void disk(const std::string& name, unsigned ma, unsigned mi, const std::string& under = "devices/virtual/block");
    void partition(const std::string& disk, const std::string& name, unsigned ma, unsigned mi);
    void member(const std::string& device, const std::string& member);
    // A member link that leads nowhere: the member can't be read.
    void broken_member(const std::string& device, const std::string& name);
    void backing_file(const std::string& loop, const std::string& path);
    void map(const std::string& dm, const std::string& name, const std::string& uuid);
    // Lists the device among the devices of the btrfs fsid (no device: a link that leads nowhere).
    void btrfs_device(const std::string& fsid, const std::string& device);

private:
    void add(const std::string& name, const std::string& folder, unsigned ma, unsigned mi);

    std::string root_;
    std::map<std::string, std::string> folders_;
};

// What the kernel says of a made-up /sys: what each loop device writes to, which btrfs each path
// lies on. A loop device or path it wasn't told of can't be asked.
class made_up_kernel : public vandel::posix::device_asker {
public:
    made_up_kernel() : device_asker(std::string()) {}

    // The loop device (by its whole disk's number) writes into the inode of the file system on device.
    void loop_file(uint64_t loop, uint64_t device, uint64_t inode);
    // The loop device writes onto the block device.
    void loop_device(uint64_t loop, uint64_t block);
    void detached(uint64_t loop);
    // The btrfs fsid holds path, whose files show the device number dev.
    void btrfs(const std::string& path, uint64_t dev, const std::string& fsid);

    bool ask_loop(const vandel::posix::block_device& loop, vandel::posix::loop_backing& out) const override;
    std::string btrfs_fsid(const std::string& path, uint64_t dev) const override;

private:
    std::map<uint64_t, vandel::posix::loop_backing> loops_;
    std::map<std::pair<std::string, uint64_t>, std::string> fsids_;
};

}  // namespace oblivar::test
