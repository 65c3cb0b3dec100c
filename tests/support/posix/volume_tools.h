#pragma once
// Linux only: what tests of file systems do to the files and volumes they made themselves.
#include <cstdint>
#include <string>

namespace oblivar::test {

// The path as one word of a shell's command line.
std::string shell_quoted(const std::wstring& path);

// Runs a shell command line with its output thrown away; true when it ended with 0.
bool run_quietly(const std::string& command);

// Puts everything written on the volume that holds folder on its medium (syncfs).
void sync_volume(const std::wstring& folder);

// Returns every free byte of the volume that holds folder, also what its file system keeps back
// from programs, everything written put on the medium first; 0 when it can't be read.
uint64_t all_free_bytes(const std::wstring& folder);

// Has the file system that holds folder (a mount point of the test's own) finish its background
// work, such as xfs freeing the blocks of an unlinked file, by freezing and thawing it.
void settle_volume(const std::wstring& folder);

// Adds and then removes attribute flags (FS_*_FL) of a file; false where the file system (or the
// process's rights) refuse them.
bool change_attributes(const std::wstring& path, int add, int remove = 0);

// Makes copy (made when missing) share every block of source, a reflink; false where the file
// system refuses it.
bool clone_file(const std::wstring& source, const std::wstring& copy);

}  // namespace oblivar::test
