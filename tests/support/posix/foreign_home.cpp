// POSIX test helper: a home that belongs to a made-up user (lstat, chown).
#include "tests/support/posix/foreign_home.h"

#include "vandel/os_text.h"

#include <sys/stat.h>
#include <unistd.h>

namespace oblivar::test {

std::pair<long, long> owner_of(const std::wstring& path) {
    struct stat st {};
    if (lstat(vandel::to_os_bytes(path).c_str(), &st) != 0) return {-1, -1};
    return {static_cast<long>(st.st_uid), static_cast<long>(st.st_gid)};
}

foreign_home::foreign_home(const sandbox& sb) : path_(sb.path(L"home")), home_("HOME", path_) {
    if (geteuid() != 0) return;
    make_dirs(path_);
    ready_ = chown(vandel::to_os_bytes(path_).c_str(), static_cast<uid_t>(home_owner.first),
                   static_cast<gid_t>(home_owner.second)) == 0;
}

}  // namespace oblivar::test
