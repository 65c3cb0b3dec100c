#pragma once
// Whose a file or folder is. A unit of its own, so that a program that never asks links nothing
// of what the answer needs (on Windows the security calls of advapi32).
#include "vandel/file_stream.h"
#include "vandel/folder_handle.h"

namespace vandel {

// Returns whether what stream has open belongs to the user this process runs as, or to the one
// it gives what it makes at that place: POSIX its owner is the effective user, or the home's
// owner as hand_to_home_owner tells; Windows its owner is the process's user, or the owner the
// process's token gives what it makes (an administrators' group, for an elevated administrator).
// False when closed or when the owner can't be read.
bool owned_by_process(const file_stream& stream);
// The same for the folder that folder has open.
bool owned_by_process(const folder_handle& folder);

}  // namespace vandel
