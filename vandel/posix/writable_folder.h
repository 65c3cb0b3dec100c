#pragma once
// POSIX side only: renaming and removing entries of a folder whose owner took away its own write
// permission, with that folder's mode put back at once, for the path functions and the folder
// handles alike.
#include "vandel/files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace vandel::posix {

// Runs op, which returns 0, or -1 with errno set. When op is refused (EACCES) and the folder
// (name relative to dirfd; "." for dirfd itself) lacks its owner's write or search permission,
// gives the owner both for one more run of op and puts the folder's mode back right after,
// whatever op gave: the folder stays as protected as it was, and every entry operation gets the
// same rights. A mode that can't be put back is noted under shown. Returns whether op succeeded;
// errno is op's when not.
template <class Op>
bool with_writable_folder(int dirfd, const char* name, const std::wstring& shown, Op op) {
    if (op() == 0) return true;
    if (errno != EACCES) return false;
    struct stat st {};
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        errno = EACCES;
        return false;
    }
    const mode_t was = st.st_mode & 07777;
    const mode_t lifted = was | S_IWUSR | S_IXUSR;
    if (lifted == was || fchmodat(dirfd, name, lifted, 0) != 0) {
        errno = EACCES;
        return false;
    }
    const bool done = op() == 0;
    const int error = errno;
    // The system may drop a bit on the way (a group's inherited id): the mode read back tells.
    if (fchmodat(dirfd, name, was, 0) != 0 || fstatat(dirfd, name, &st, 0) != 0 || (st.st_mode & 07777) != was)
        detail::note_left_unprotected(shown);
    errno = error;
    return done;
}

}  // namespace vandel::posix
