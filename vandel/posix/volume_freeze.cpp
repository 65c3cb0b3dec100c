// POSIX: a freeze (FIFREEZE, FITHAW) with a forked guard that thaws when this process is gone.
#include "vandel/posix/volume_freeze.h"

#include <cerrno>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vandel::posix {

namespace {

ssize_t read_byte(int fd, char& byte) {
    ssize_t n;
    do n = read(fd, &byte, 1);
    while (n < 0 && errno == EINTR);
    return n;
}

// The guard, in the forked child: it holds fd and its end of the socket. Only async-signal-safe
// calls: the parent may have had other threads, whose locks the child inherits held.
[[noreturn]] void guard(int fd, int link) {
    // Its own session: a signal meant for the parent's group (Ctrl-C) does not end it too.
    setsid();
    char byte = 1;
    send(link, &byte, 1, MSG_NOSIGNAL);
    // One byte: the parent left nothing frozen. The end of the stream: the parent is gone.
    if (read_byte(link, byte) != 1) ioctl(fd, FITHAW, 0);
    _exit(0);
}

}  // namespace

int guarded_freeze::freeze(int fd) {
    thaw();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return errno;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        guard(fd, ends[1]);
    }
    const int failed = child < 0 ? errno : 0;
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        return failed;
    }
    link_ = ends[0];
    guard_ = child;
    // Frozen only once the guard stands.
    char ready = 0;
    if (read_byte(link_, ready) != 1) {
        thaw();
        return ECHILD;
    }
    if (ioctl(fd, FIFREEZE, 0) != 0) {
        const int refused = errno;
        thaw();
        return refused;
    }
    fd_ = fd;
    return 0;
}

int guarded_freeze::thaw() {
    int refused = 0;
    if (fd_ >= 0 && ioctl(fd_, FITHAW, 0) != 0) refused = errno;
    fd_ = -1;
    if (link_ >= 0) {
        // Unless this thaw failed, the guard is told to leave the file system as it is; the bare
        // end of the stream has it try the thaw itself.
        const char done = 1;
        if (refused == 0) send(link_, &done, 1, MSG_NOSIGNAL);
        close(link_);
        link_ = -1;
    }
    if (guard_ > 0) {
        while (waitpid(guard_, nullptr, 0) < 0 && errno == EINTR) {
        }
        guard_ = -1;
    }
    return refused;
}

}  // namespace vandel::posix
