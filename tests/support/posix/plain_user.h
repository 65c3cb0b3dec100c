#pragma once
// POSIX, as root: work done by a plain user (user and group 65534, no other group, no privilege),
// to whom the system's permission checks apply as to anyone's own programs; root passes them all
// and would prove nothing. The user owns a folder of the sandbox, which the sandbox's own folders
// (root's, closed to others) keep out of its reach: its processes reach that folder, and what is
// mounted inside it, as /tmp, a mount made in a mount namespace of their own, which nothing else
// sees and which goes with them.
#include "tests/support/sandbox.h"

#include <functional>
#include <string>
#include <vector>

namespace oblivar::test {

class plain_user {
public:
    // The user's and its group's number.
    static constexpr unsigned id = 65534;

    // Makes the folder rel of sb for the user, and tells whether the user's work can run here.
    plain_user(const sandbox& sb, const std::wstring& rel);

    // Why the user's work can't run here (not root, or no mount namespace); empty when it can.
    const std::string& unavailable() const { return unavailable_; }
    // A path inside the folder as this process reaches it, and as the user's processes do.
    std::wstring path(const std::wstring& rel) const;
    static std::wstring seen(const std::wstring& rel);
    // Gives the folder and everything in it to the user (made by the test as root); a link is
    // never followed.
    void hand_over() const;
    // Runs body in a child process as the user, in the folder (seen as /tmp). Returns what body
    // returns (0 to 124); -1 when the child could not become the user there.
    int run(const std::function<int()>& body) const;
    // Runs program (its path as this process reaches it) with args as the user, with standard
    // output and error into the file output (a path of this process), and HOME, TMPDIR and the
    // XDG folders in the user's folder. Returns its exit code; -1 when it could not be run.
    int run_program(const std::wstring& program, const std::vector<std::wstring>& args,
                    const std::wstring& output) const;

private:
    std::wstring folder_;
    std::string unavailable_;
};

// Returns the permission bits of the entry (a link's own); -1 when it can't be read.
int mode_of(const std::wstring& path);
// Sets the permission bits of the entry (never through a link); fails the test when it can't.
void set_mode(const std::wstring& path, int mode);

}  // namespace oblivar::test
