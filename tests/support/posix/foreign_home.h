#pragma once
// POSIX, as root: a sandbox folder that belongs to a made-up user and is HOME (with the
// configuration folder ~/.config) for the scope, as when a program runs through sudo -E.
#include "tests/support/env.h"
#include "tests/support/sandbox.h"

#include <string>
#include <utility>

namespace oblivar::test {

// The made-up owner of the home: user and group.
inline const std::pair<long, long> home_owner{4242, 4243};

// Returns the entry's owner and group (a link's own); {-1, -1} when it can't be read.
std::pair<long, long> owner_of(const std::wstring& path);

class foreign_home {
public:
    // Makes the folder "home" in sb and gives it to home_owner; nothing when not run as root.
    explicit foreign_home(const sandbox& sb);

    // False when the process is not root: only root makes what another user must be given.
    bool ready() const { return ready_; }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
    bool ready_ = false;
    scoped_env home_;
    scoped_env config_{"XDG_CONFIG_HOME", std::nullopt};
};

}  // namespace oblivar::test
