#pragma once
// Win32 side only: whose a file or folder is.
#include "vandel/win32/windows.h"

namespace vandel::win32 {

// Returns whether what h has open (with READ_CONTROL) is owned by the process's user, or by the
// owner the process's token gives what it makes (an administrators' group, for an elevated
// administrator); false when either can't be read.
bool owned_by_process(HANDLE h);

}  // namespace vandel::win32
