// Linux only: FUSE mirrors by bindfs.
#include "tests/support/posix/fuse_mirror.h"
#include "tests/support/posix/volume_tools.h"
#include "vandel/files.h"
#include "vandel/os_text.h"

#include <sys/mount.h>

namespace oblivar::test {

scoped_fuse_mirror::scoped_fuse_mirror(const sandbox& sb, const std::wstring& source, const std::wstring& folder,
                                       const std::string& options)
    : path_(folder) {
    // Both paths are checked against the sandbox before any folder is made.
    sb.require_inside(source);
    sb.require_inside(folder);
    make_dirs(folder);
    // mounted_ only tells whether the bindfs command succeeded.
    mounted_ = run_quietly("bindfs " + (options.empty() ? "" : options + " ") + shell_quoted(source) + " " + shell_quoted(folder));
}

scoped_fuse_mirror::~scoped_fuse_mirror() {
    // MNT_DETACH detaches the mount lazily, so it goes away even while something still uses it.
    if (mounted_) umount2(vandel::to_os_bytes(path_).c_str(), MNT_DETACH);
}

}  // namespace oblivar::test
