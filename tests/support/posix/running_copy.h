#pragma once
// Linux only: a small program of the system copied into the sandbox and left running there, so
// that the copy is a running program's file, which the system keeps from being opened to write.
#include "tests/support/sandbox.h"

#include <string>
#include <sys/types.h>

namespace oblivar::test {

class running_copy {
public:
    // Copies sleep to path (inside sb) and starts the copy; running() is false where it can't.
    running_copy(const sandbox& sb, const std::wstring& path);
    // Ends the program and waits for it.
    ~running_copy();
    running_copy(const running_copy&) = delete;
    running_copy& operator=(const running_copy&) = delete;

    bool running() const { return pid_ > 0; }
    // What the copy holds.
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    pid_t pid_ = -1;
};

}  // namespace oblivar::test
