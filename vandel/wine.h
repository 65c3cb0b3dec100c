#pragma once
// Whether the Windows build runs under Wine, which answers for a Linux system in Windows' terms:
// every Linux file system is "NTFS" to it, links and mount points below a drive are hidden, and
// the shell's recycle bin is the Linux Trash of the home folder. Nothing that rests on such an
// answer can be proved.

namespace vandel {

// Returns true when the Windows build runs under Wine; false on Windows itself and on POSIX.
bool under_wine();

// Stands in for the system's answer (tests of the Windows build that exercise what it does on
// Windows itself answer no).
class wine_probe {
public:
    virtual ~wine_probe() = default;
    virtual bool under_wine() = 0;
};

// Installs p as the process's answer; nullptr restores the system's. Returns the previous one
// (nullptr for the system's). Install before other threads ask.
wine_probe* set_wine_probe(wine_probe* p);

namespace detail {
bool system_under_wine();
}  // namespace detail

}  // namespace vandel
