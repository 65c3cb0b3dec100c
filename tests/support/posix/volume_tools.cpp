// Linux only: the shell, syncfs, freezing, the attribute ioctls and FICLONE.
#include "tests/support/posix/volume_tools.h"
#include "vandel/files.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace oblivar::test {

// Wraps the path's OS bytes in single quotes, so spaces and other shell characters stay inside one
// word of the command line.
std::string shell_quoted(const std::wstring& path) { return "'" + vandel::to_os_bytes(path) + "'"; }

// Both output streams go to /dev/null, and the raw status from std::system is compared with 0, so
// a shell that can't start and a command ending with any other code both give false.
bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

void sync_volume(const std::wstring& folder) {
    const int fd = open(vandel::to_os_bytes(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // ASSERT_GE returns from this void function when the folder can't be opened, so syncfs never
    // gets a negative descriptor.
    ASSERT_GE(fd, 0);
    syncfs(fd);
    close(fd);
}

uint64_t all_free_bytes(const std::wstring& folder) {
    // The sync comes first, so the free space is read only after everything written is on the
    // medium.
    sync_volume(folder);
    struct vandel::volume_info info;
    return vandel::volume_info(folder, info) ? info.free_total_bytes : 0;
}

void settle_volume(const std::wstring& folder) {
    const int fd = open(vandel::to_os_bytes(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Freezing waits for the work a file system does in the background; thawed at once.
    const bool frozen = ioctl(fd, FIFREEZE, 0) == 0;
    // Thaws only after a freeze that succeeded.
    if (frozen) ioctl(fd, FITHAW, 0);
    close(fd);
    // Asserted only after close, so a refused freeze does not leave the descriptor open.
    ASSERT_TRUE(frozen);
}

bool change_attributes(const std::wstring& path, int add, int remove) {
    const int fd = open(vandel::to_os_bytes(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool changed = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Keeps every bit outside add and remove, and a bit named in both ends up cleared: flags
    // 0b0100 with add 0b0011 and remove 0b0001 give 0b0110.
    flags = (flags | add) & ~remove;
    changed = changed && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return changed;
}

bool clone_file(const std::wstring& source, const std::wstring& copy) {
    const int from = open(vandel::to_os_bytes(source).c_str(), O_RDONLY | O_CLOEXEC);
    const int to = open(vandel::to_os_bytes(copy).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // The && chain runs the ioctl only when both descriptors are open; FICLONE is issued on the
    // destination, with the source descriptor as its argument.
    const bool cloned = from >= 0 && to >= 0 && ioctl(to, FICLONE, from) == 0;
    if (from >= 0) close(from);
    if (to >= 0) close(to);
    return cloned;
}

}  // namespace oblivar::test
