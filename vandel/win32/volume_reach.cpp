// Win32 volume reach: the volume's own facts; nothing below a volume's device is looked into here.
#include "vandel/volume_reach.h"
#include "vandel/files.h"
#include "vandel/win32/overwrite_rules.h"
#include "vandel/win32/windows.h"
#include "vandel/wine.h"

namespace vandel {

overwrite_reach_info find_volume_reach(const std::wstring& folder, below_memory*) {
    // "E:" alone names the drive's current folder, not its root.
    const std::wstring path = add_trailing_separator(folder);
    const win32::scoped_handle root(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    win32::file_facts facts;
    // What can't be asked can't be told.
    if (!root || !win32::read_volume_facts(root.get(), path, facts)) return {overwrite_reach::unknown, facts.file_system};
    return win32::fill_reach(facts);
}

// Under Wine a drive's device is whatever Linux keeps below it, hidden from this side.
overwrite_reach_info find_device_reach(const std::wstring&, below_memory*) {
    return under_wine() ? win32::wine_reach(L"") : overwrite_reach_info();
}

}  // namespace vandel
