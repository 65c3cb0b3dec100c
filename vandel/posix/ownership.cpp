// POSIX ownership: the owner fstat tells, against the effective user and the home's owner.
#include "vandel/ownership.h"
#include "vandel/posix/home_owner.h"
#include "vandel/posix/native_path.h"

#include <sys/stat.h>

namespace vandel {

namespace {

bool owned(int fd, const std::wstring& path) {
    struct stat st {};
    std::string p;
    return fd >= 0 && fstat(fd, &st) == 0 && posix::to_native_path(normalize_path(path), p) &&
           posix::owned_by_program(st.st_uid, p);
}

}  // namespace

bool owned_by_process(const file_stream& stream) { return owned(stream.handle(), stream.path()); }

bool owned_by_process(const folder_handle& folder) { return owned(folder.native(), folder.path()); }

}  // namespace vandel
