// Win32 side of the test mounts: nothing can be mounted here; the tests that need it skip.
#include "tests/support/mount.h"

namespace oblivar::test {

// Keeps only the path for the accessors; the size and options are ignored and nothing is mounted.
scoped_tmpfs::scoped_tmpfs(const sandbox&, const std::wstring& path, int, const std::string&) : path_(path) {}

// Nothing was mounted, so there is nothing to undo.
scoped_tmpfs::~scoped_tmpfs() = default;

scoped_ramfs::scoped_ramfs(const sandbox&, const std::wstring& path) : path_(path) {}

scoped_ramfs::~scoped_ramfs() = default;

// No loop device is attached, and the image path is not kept.
scoped_loop_device::scoped_loop_device(const sandbox&, const std::wstring&) {}

scoped_loop_device::~scoped_loop_device() = default;

// Only the folder is kept as the path; the device, the type and the options are ignored.
scoped_mount::scoped_mount(const sandbox&, const std::wstring&, const std::wstring& folder, const std::string&,
                           const std::string&)
    : path_(folder) {}

scoped_mount::~scoped_mount() = default;

// The failure text is kept for tests to report, along with the folder; the other arguments are
// ignored.
scoped_image_fs::scoped_image_fs(const sandbox&, const std::wstring&, const std::wstring& folder, uint64_t,
                                 const std::string&, const std::string&, const std::string&)
    : folder_(folder), failure_("no loop devices on Windows") {}

scoped_image_fs::~scoped_image_fs() = default;

// Nothing was made, so there is nothing to release.
void scoped_image_fs::release() {}

scoped_overlay::scoped_overlay(const sandbox&, const std::wstring&, const std::wstring&, const std::wstring&,
                               const std::wstring& folder, const std::string&, overlay_api)
    : path_(folder) {}

scoped_overlay::~scoped_overlay() = default;

void scoped_overlay::release() {}

// Keeps only the target folder; nothing is bound.
scoped_bind::scoped_bind(const sandbox&, const std::wstring&, const std::wstring& target) : target_(target) {}

scoped_bind::~scoped_bind() = default;

}  // namespace oblivar::test
