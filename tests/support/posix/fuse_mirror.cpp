// Linux only: FUSE mirrors by bindfs.
#include "tests/support/posix/fuse_mirror.h"
#include "vandel/files.h"
#include "vandel/os_text.h"

#include <cstdlib>
#include <sys/mount.h>

namespace oblivar::test {

namespace {

std::string quoted(const std::wstring& path) { return "'" + vandel::to_os_bytes(path) + "'"; }

}  // namespace

scoped_fuse_mirror::scoped_fuse_mirror(const sandbox& sb, const std::wstring& source, const std::wstring& folder)
    : path_(folder) {
    sb.require_inside(source);
    sb.require_inside(folder);
    make_dirs(folder);
    mounted_ = std::system(("bindfs " + quoted(source) + " " + quoted(folder) + " >/dev/null 2>&1").c_str()) == 0;
}

scoped_fuse_mirror::~scoped_fuse_mirror() {
    if (mounted_) umount2(vandel::to_os_bytes(path_).c_str(), MNT_DETACH);
}

}  // namespace oblivar::test
