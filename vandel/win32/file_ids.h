#pragma once
// Win32 side only: the ids of files, the volume's own identity with the file's 128-bit id, and
// the seam through which a volume's identity is asked.
#include "vandel/files.h"
#include "vandel/win32/windows.h"

#include <cstdint>
#include <string>

namespace vandel::win32 {

// Names the volume that holds an open file. The system's answer serves unless a test installs
// its own (to make two volumes answer one serial, as a cloned disk beside its source does).
class volume_namer {
public:
    virtual ~volume_namer() = default;
    // Returns the identity of the volume that holds what h has open; empty when it can't be told.
    virtual std::wstring volume_of(HANDLE h) = 0;
};

// Installs p as the process's namer; nullptr restores the system's answer. Returns the one
// before (nullptr for the system's). Install before other threads look at files.
volume_namer* set_volume_namer(volume_namer* p);

// The system's answer: the volume's GUID path ("\\?\Volume{...}"), which no other volume
// attached shares; where the volume has none (a share on the network, a drive Wine maps to a
// folder), its drive or share ("E:", "\\server\share") or else its device, each with its serial;
// where nothing names it (a path of Wine's outside its drives), its serial alone.
std::wstring system_volume_of(HANDLE h);

// Returns the id of what h has open: its volume's identity with the 128-bit file id, or the
// 64-bit index info holds (GetFileInformationByHandle's) where the system has no 128-bit one.
// Unknown when the volume can't be told.
file_id id_of(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info);

// Returns the path of what h has open in the form kind asks (GetFinalPathNameByHandleW's flags);
// empty when it can't be read.
std::wstring final_path(HANDLE h, DWORD kind);

// Returns the system's own name of what h has open (NtQueryObject's ObjectNameInformation), of
// any length: "\Device\HarddiskVolume3\path", or Wine's "\??\C:\path"; empty when it can't be read.
// Wine tells no final path past MAX_PATH, but tells this one.
std::wstring object_name(HANDLE h);

}  // namespace vandel::win32
