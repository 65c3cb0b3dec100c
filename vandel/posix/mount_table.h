#pragma once
// POSIX side only: the system's table of mounts, as /proc/self/mountinfo lists them.
#include <cstdint>
#include <string>
#include <vector>

namespace vandel::posix {

struct mount_entry {
    int id = -1;         // the mount's id (as /proc/self/fdinfo's mnt_id gives it)
    uint64_t device = 0; // the device number of the mounted file system
    std::string root;    // the folder of its file system that is mounted there
    std::string point;   // where it is mounted
    std::string type;    // file-system type
    std::string source;  // what was mounted ("/dev/sdb1", "tmpfs")
    std::string options; // the file system's own options, as listed (their values still escaped)
};

// Returns every mount of the table file in its order (a later mount at the same point lies on
// top of an earlier one); empty when the file can't be read.
std::vector<mount_entry> read_mount_table(const std::string& file = "/proc/self/mountinfo");

// Returns the mount a descriptor was reached through (its id as /proc/self/fdinfo gives it);
// false when not told or not in the table.
bool mount_of(int fd, mount_entry& out);

// Undoes the octal escapes (\040 and the like) the table and the options in it use.
std::string unescape_field(const std::string& s);

}  // namespace vandel::posix
