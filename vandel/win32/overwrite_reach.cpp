// Win32 overwrite reach: the volume's file-system name and the file's attributes.
#include "vandel/overwrite_reach.h"
#include "vandel/strings.h"
#include "vandel/win32/overwrite_rules.h"
#include "vandel/win32/windows.h"

namespace vandel {

namespace win32 {

overwrite_reach_info reach_by_name(const std::wstring& file_system, uint32_t attributes) {
    const std::wstring name = to_upper(file_system);
    if (name != L"NTFS" && name != L"FAT" && name != L"FAT32" && name != L"EXFAT")
        return {overwrite_reach::unknown, file_system};
    // Compression writes a changed compression unit to new clusters.
    if (attributes & FILE_ATTRIBUTE_COMPRESSED) return {overwrite_reach::elsewhere, file_system + L", compressed"};
    return {overwrite_reach::in_place, file_system};
}

}  // namespace win32

overwrite_reach_info find_overwrite_reach(const folder_handle& folder, const std::wstring& name) {
    // Opened for its attributes only: no access a wipe could be refused for, and never followed.
    const win32::scoped_handle file(CreateFileW(folder.entry_path(name).c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    wchar_t file_system[MAX_PATH + 1] = {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !GetVolumeInformationByHandleW(file.get(), nullptr, 0, nullptr, nullptr, nullptr, file_system,
                                                MAX_PATH + 1) ||
        !GetFileInformationByHandle(file.get(), &info))
        return {overwrite_reach::unknown, file_system};
    return win32::reach_by_name(file_system, info.dwFileAttributes);
}

bool read_places(const file_stream&, std::vector<file_place>&) { return false; }

}  // namespace vandel
