#pragma once
// Win32 side only: where an overwrite lands, by the volume's file-system name and the file's
// attributes.
#include "vandel/overwrite_reach.h"

#include <cstdint>
#include <string>

namespace vandel::win32 {

// Returns where an overwrite of a file with these attributes (FILE_ATTRIBUTE_*) lands on a
// volume of that file-system name: in place on NTFS, FAT, FAT32 and exFAT, except for an
// NTFS-compressed file, whose rewritten clusters go elsewhere; unknown on any other (ReFS).
overwrite_reach_info reach_by_name(const std::wstring& file_system, uint32_t attributes);

}  // namespace vandel::win32
