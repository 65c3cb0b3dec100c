#pragma once
// Win32 side only: the native volume query (NtQueryVolumeInformationFile), for what the documented
// calls don't tell: a volume's device characteristics, the free units its file system keeps back.
#include "vandel/win32/windows.h"

namespace vandel::win32 {

// Returns whether the system answered the native volume query of that information class
// (FS_INFORMATION_CLASS) about the volume of the open file, into out (size bytes).
bool query_volume(HANDLE file, void* out, unsigned long size, int info_class);

}  // namespace vandel::win32
