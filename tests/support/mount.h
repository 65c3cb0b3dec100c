#pragma once
// A small tmpfs that a test mounts itself inside its sandbox (Linux, as root); unmounted when the
// scope ends. Where mounting is not possible, mounted() is false and the test skips.
#include "tests/support/sandbox.h"

#include <cstdint>
#include <memory>
#include <string>

namespace oblivar::test {

// True when the mount table lists "/" (Linux). In a chroot, and in some containers, it doesn't:
// the system's volume and disks are then unknown, and every volume and disk counts as the
// system's. Tests that need to know them skip there.
bool root_is_a_listed_mount();

class scoped_tmpfs {
public:
    // Creates the folder at path (inside sb) and mounts a tmpfs of size_kib there; options are
    // further mount options ("nr_inodes=4").
    scoped_tmpfs(const sandbox& sb, const std::wstring& path, int size_kib, const std::string& options = "");
    ~scoped_tmpfs();
    scoped_tmpfs(const scoped_tmpfs&) = delete;
    scoped_tmpfs& operator=(const scoped_tmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
    bool mounted_ = false;
};

// A ramfs that a test mounts itself inside its sandbox (Linux, as root): a file system in memory
// that refuses direct transfers. It has no size limit: tests keep what they write small.
// Unmounted when the scope ends; where mounting is not possible, mounted() is false.
class scoped_ramfs {
public:
    scoped_ramfs(const sandbox& sb, const std::wstring& path);
    ~scoped_ramfs();
    scoped_ramfs(const scoped_ramfs&) = delete;
    scoped_ramfs& operator=(const scoped_ramfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
    bool mounted_ = false;
};

// The guarded loop device (Linux, as root): attaches an image file inside the sandbox, checks in
// /sys/block/loopN/loop/backing_file that the device is backed by exactly that file, and detaches
// it when the scope ends. Where it can't, attached() is false and the test skips.
class scoped_loop_device {
public:
    scoped_loop_device(const sandbox& sb, const std::wstring& image);
    ~scoped_loop_device();
    scoped_loop_device(const scoped_loop_device&) = delete;
    scoped_loop_device& operator=(const scoped_loop_device&) = delete;

    bool attached() const { return fd_ >= 0; }
    // "/dev/loopN".
    const std::wstring& device() const { return device_; }

private:
    std::wstring device_;
    int fd_ = -1;
};

// A file system on a loop device whose image lies inside the sandbox (see scoped_loop_device),
// mounted at a folder inside the sandbox (Linux, as root); unmounted, with everything written
// back, when the scope ends. Where it can't, mounted() is false and the test skips. options: the
// file system's own mount options ("data=journal").
class scoped_mount {
public:
    scoped_mount(const sandbox& sb, const std::wstring& device, const std::wstring& folder, const std::string& type,
                 const std::string& options = "");
    ~scoped_mount();
    scoped_mount(const scoped_mount&) = delete;
    scoped_mount& operator=(const scoped_mount&) = delete;

    bool mounted() const { return mounted_; }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
    bool mounted_ = false;
};

// A file system made on a sparse image file of mib MiB inside the sandbox (mkfs is run with the
// image's path appended), attached to the guarded loop device and mounted at folder inside the
// sandbox (Linux, as root), with the mount options given. Where a step can't be done, mounted() is
// false and failure() says which; the test skips.
class scoped_image_fs {
public:
    scoped_image_fs(const sandbox& sb, const std::wstring& image, const std::wstring& folder, uint64_t mib,
                    const std::string& mkfs, const std::string& type, const std::string& options = "");
    ~scoped_image_fs();
    scoped_image_fs(const scoped_image_fs&) = delete;
    scoped_image_fs& operator=(const scoped_image_fs&) = delete;

    bool mounted() const { return mount_ && mount_->mounted(); }
    const std::string& failure() const { return failure_; }
    const std::wstring& path() const { return folder_; }
    // "/dev/loopN"; empty when not attached.
    std::wstring device() const { return loop_ ? loop_->device() : std::wstring(); }
    // Unmounts (everything written back) and detaches: the image then holds all the file system wrote.
    void release();

private:
    std::wstring folder_;
    std::string failure_;
    std::unique_ptr<scoped_loop_device> loop_;
    std::unique_ptr<scoped_mount> mount_;
};

// How a scoped_overlay is mounted: by mount(2) with one text of options (the kernel then lists
// its lower layer as lowerdir=), or by the new mount API, one option at a time (listed as
// lowerdir+=).
enum class overlay_api { mount_call, new_api };

// An overlay of the folder lower under upper (work: its empty work folder, on upper's file
// system), mounted at folder; every folder lies inside the sandbox (Linux, as root). Through
// mount(2), lower may name several lower layers, top first, joined by colons. options are
// further overlay options ("userxattr,index=off"). Unmounted when the scope ends; where it can't
// be mounted, mounted() is false.
class scoped_overlay {
public:
    scoped_overlay(const sandbox& sb, const std::wstring& lower, const std::wstring& upper, const std::wstring& work,
                   const std::wstring& folder, const std::string& options = "",
                   overlay_api api = overlay_api::mount_call);
    ~scoped_overlay();
    scoped_overlay(const scoped_overlay&) = delete;
    scoped_overlay& operator=(const scoped_overlay&) = delete;

    bool mounted() const { return mounted_; }
    const std::wstring& path() const { return path_; }
    // Unmounts it now.
    void release();

private:
    std::wstring path_;
    bool mounted_ = false;
};

// The file or folder at source bound over the one at target, both inside the sandbox (Linux, as
// root); unbound when the scope ends. Where it can't be bound, bound() is false.
class scoped_bind {
public:
    scoped_bind(const sandbox& sb, const std::wstring& source, const std::wstring& target);
    ~scoped_bind();
    scoped_bind(const scoped_bind&) = delete;
    scoped_bind& operator=(const scoped_bind&) = delete;

    bool bound() const { return bound_; }

private:
    std::wstring target_;
    bool bound_ = false;
};

}  // namespace oblivar::test
