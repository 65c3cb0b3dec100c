#pragma once
// POSIX side only: what the program makes inside the home of another user belongs to that user.
// Run as root with the user's HOME kept (sudo -E), a ~/.config or a log folder made as root
// would lock the user's own programs out of it.
#include <string>
#include <sys/types.h>

namespace vandel::posix {

// Gives the entry just made at path (absolute, or relative to the current folder) to the owner
// of the home it lies in, when the program runs as root, HOME names an absolute folder, path lies
// inside it and that folder belongs to another user. fd is the entry, open, or -1: it is then
// named by path, and a link there is never followed. Returns false only when the hand-over failed.
bool hand_new_entry_to_home_owner(const std::string& path, int fd);

// As hand_new_entry_to_home_owner for path and every folder between the home and it that the
// program owns (it made them, or something made them for it). Returns false when one failed.
bool hand_path_to_home_owner(const std::string& path);

// Returns whether an entry of that owner at path belongs to the program: the effective user owns
// it, or the user to whom hand_new_entry_to_home_owner gives what the program makes there.
bool owned_by_program(uid_t owner, const std::string& path);

}  // namespace vandel::posix
