// Linux only: posix_spawn, which returns once the program runs, and kill.
#include "tests/support/posix/running_copy.h"
#include "vandel/os_text.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace oblivar::test {

// /bin/sleep is copied and made executable, then started with 600 seconds. pid_ is set only when
// posix_spawn succeeds, so running() stays false after any earlier failure.
running_copy::running_copy(const sandbox& sb, const std::wstring& path) {
    bytes_ = read_bytes(L"/bin/sleep");
    if (bytes_.empty()) return;
    sb.require_inside(path);
    write_bytes(path, bytes_);
    const std::string exe = vandel::to_os_bytes(path);
    if (chmod(exe.c_str(), 0755) != 0) return;
    char seconds[] = "600";
    char* argv[] = {const_cast<char*>(exe.c_str()), seconds, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) == 0) pid_ = pid;
}

running_copy::~running_copy() {
    if (pid_ <= 0) return;
    // SIGKILL cannot be caught. waitpid then reaps the child, retrying on EINTR, so no zombie is
    // left.
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace oblivar::test
