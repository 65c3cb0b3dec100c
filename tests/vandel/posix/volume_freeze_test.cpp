// A frozen file system blocks every writer on it, the system's too: a process that froze one and
// ended before its thaw must not leave it so. Its guard thaws it.
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"
#include "vandel/posix/volume_freeze.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

TEST(volume_freeze, the_guard_thaws_what_a_process_that_ended_left_frozen) {
    sandbox sb;
    scoped_image_fs fs(sb, sb.path(L"volume.img"), sb.path(L"mnt"), 16, "mkfs.ext4 -q -F", "ext4");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    const std::string mount = vandel::to_os_bytes(fs.path());
    // The keeper takes in the guard once its parent is gone, so that its end can be waited for;
    // then it tells whether the file system is frozen still (a second freeze is refused then) and
    // thaws it in any case. Exit 0: thawed by the guard; 1: left frozen; 2: the freeze failed.
    const pid_t keeper = fork();
    ASSERT_GE(keeper, 0);
    if (keeper == 0) {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        const int fd = open(mount.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const pid_t freezer = fork();
        if (freezer == 0) {
            vandel::posix::guarded_freeze freeze;
            if (freeze.freeze(fd) != 0) _exit(2);
            raise(SIGKILL);  // ends frozen, with no thaw
        }
        int status = 0, froze = 0;
        for (pid_t ended; (ended = wait(&status)) > 0 || errno == EINTR;)
            if (ended == freezer) froze = WIFSIGNALED(status) ? 0 : 2;
        const bool thawed = ioctl(fd, FIFREEZE, 0) == 0;
        ioctl(fd, FITHAW, 0);
        _exit(froze != 0 ? froze : thawed ? 0 : 1);
    }
    int status = 0;
    while (waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
