#pragma once
// Win32 side only: where an overwrite lands, by what the system tells of the file and its volume.
#include "vandel/overwrite_reach.h"
#include "vandel/win32/windows.h"

#include <cstdint>
#include <string>

namespace vandel::win32 {

// What the system answered about a file and the volume it lies on.
struct file_facts {
    std::wstring file_system;  // the volume's file-system name; a remote volume's is its server's word
    bool remote = false;       // the volume lies on the network
    uint32_t attributes = 0;   // FILE_ATTRIBUTE_*
    uint32_t reparse_tag = 0;  // IO_REPARSE_TAG_* of a reparse point; 0 where it could not be read
    bool resident = false;     // the system said the file's data has no clusters of its own
    bool wine = false;         // the answers are Wine's (see vandel/wine.h)
};

// Returns all that can be said under Wine of where any overwrite lands: unknown, on the file
// system Wine named (through_wine).
overwrite_reach_info wine_reach(const std::wstring& file_system);

// Returns where an overwrite of such a file lands. Unknown under Wine and on a remote volume,
// whatever name they give, and on any file system but NTFS, FAT, FAT32 and exFAT (ReFS). On those: elsewhere for a
// file NTFS compresses (also behind a WOF reparse point), keeps sparse or encrypts, since a
// rewritten unit of such a file goes to new clusters; shared for a deduplicated one, whose content
// lies in a chunk store; unknown behind any other reparse
// point that is no link, whose data a filter of its own places; in metadata for a non-empty NTFS
// file kept in its MFT record; in place otherwise.
overwrite_reach_info reach_of(const file_facts& facts);

// Returns where a fill of the free space of a volume with such facts lands: unknown under Wine and
// on a remote volume, as for their files; in place on any other (a file's own attributes play no
// part).
overwrite_reach_info fill_reach(const file_facts& facts);

// Reads the volume facts of the file open as file, reached by path: its file system's name,
// whether it lies on the network (by its device, or by the path's form) and whether they are
// Wine's answers. Returns false where the system does not tell them.
bool read_volume_facts(HANDLE file, const std::wstring& path, file_facts& facts);

}  // namespace vandel::win32
