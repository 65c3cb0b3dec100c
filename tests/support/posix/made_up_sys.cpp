// Linux only: a made-up /sys of block devices and the kernel's word on them.
#include "tests/support/posix/made_up_sys.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace oblivar::test {

namespace {

std::wstring wide(const std::string& s) { return vandel::from_os_bytes(s); }

// The parent folders of at are made first so that the link can be created at any depth; ASSERT_EQ
// returns from this helper on failure and reports the link's path.
void link(const std::string& target, const std::string& at) {
    make_dirs(wide(at.substr(0, at.find_last_of('/'))));
    ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
}

}  // namespace

// root_ is kept as OS bytes, so every path below is built by plain string concatenation and
// converted back only for the file helpers.
made_up_sys::made_up_sys(const std::wstring& root) : root_(vandel::to_os_bytes(root)) {}

// Only a whole disk gets a block/<name> link. For example, disk("sda", 8, 0) makes
// root/devices/virtual/block/sda and links dev/block/8:0 and block/sda to it.
void made_up_sys::disk(const std::string& name, unsigned ma, unsigned mi, const std::string& under) {
    add(name, root_ + "/" + under + "/" + name, ma, mi);
    link(folders_[name], root_ + "/block/" + name);
}

// The partition's folder is nested in its disk's folder, which is looked up by name, so the disk
// must be added first. The partition file holds "1\n", as the kernel's does.
void made_up_sys::partition(const std::string& disk, const std::string& name, unsigned ma, unsigned mi) {
    add(name, folders_[disk] + "/" + name, ma, mi);
    write_bytes(wide(folders_[name] + "/partition"), "1\n");
}

// Both device and member must already be added; the link goes from the device's slaves/ to the
// member's folder.
void made_up_sys::member(const std::string& device, const std::string& member) {
    link(folders_[member], folders_[device] + "/slaves/" + member);
}

// The target under devices/gone is never created, so the link dangles.
void made_up_sys::broken_member(const std::string& device, const std::string& name) {
    link(root_ + "/devices/gone/" + name, folders_[device] + "/slaves/" + name);
}

void made_up_sys::backing_file(const std::string& loop, const std::string& path) {
    make_dirs(wide(folders_[loop] + "/loop"));
    write_bytes(wide(folders_[loop] + "/loop/backing_file"), path + "\n");
}

void made_up_sys::map(const std::string& dm, const std::string& name, const std::string& uuid) {
    make_dirs(wide(folders_[dm] + "/dm"));
    write_bytes(wide(folders_[dm] + "/dm/name"), name + "\n");
    write_bytes(wide(folders_[dm] + "/dm/uuid"), uuid + "\n");
}

// find is used rather than operator[] so that an unknown device adds no empty entry to folders_;
// it gets a dangling link under devices/gone instead.
void made_up_sys::btrfs_device(const std::string& fsid, const std::string& device) {
    const auto known = folders_.find(device);
    link(known != folders_.end() ? known->second : root_ + "/devices/gone/" + device,
         root_ + "/fs/btrfs/" + fsid + "/devices/" + device);
}

// The folder is recorded before anything is written, so later calls can find it by name. slaves/
// is made even when it stays empty, and dev holds "major:minor\n", e.g. "8:1\n", also the name of
// the dev/block link.
void made_up_sys::add(const std::string& name, const std::string& folder, unsigned ma, unsigned mi) {
    folders_[name] = folder;
    make_dirs(wide(folder + "/slaves"));
    write_bytes(wide(folder + "/dev"), std::to_string(ma) + ":" + std::to_string(mi) + "\n");
    link(folder, root_ + "/dev/block/" + std::to_string(ma) + ":" + std::to_string(mi));
}

// Overwrites anything this loop number was told before; the trailing zero stands for no block
// device.
void made_up_kernel::loop_file(uint64_t loop, uint64_t device, uint64_t inode) {
    loops_[loop] = {true, device, inode, 0};
}

void made_up_kernel::loop_device(uint64_t loop, uint64_t block) {
    loops_[loop] = {true, 0, 0, block};
}

// A value-initialised record. ask_loop still finds it and returns true, unlike a loop number never
// told of, for which it returns false.
void made_up_kernel::detached(uint64_t loop) { loops_[loop] = {}; }

// The key is the pair (path, dev), so the same path with another device number is a separate
// entry.
void made_up_kernel::btrfs(const std::string& path, uint64_t dev, const std::string& fsid) { fsids_[{path, dev}] = fsid; }

// Looked up by the whole disk's number. For an unknown number, out is left untouched.
bool made_up_kernel::ask_loop(const vandel::posix::block_device& loop, vandel::posix::loop_backing& out) const {
    const auto told = loops_.find(loop.whole);
    if (told == loops_.end()) return false;
    out = told->second;
    return true;
}

std::string made_up_kernel::btrfs_fsid(const std::string& path, uint64_t dev) const {
    const auto told = fsids_.find({path, dev});
    return told == fsids_.end() ? std::string() : told->second;
}

}  // namespace oblivar::test
