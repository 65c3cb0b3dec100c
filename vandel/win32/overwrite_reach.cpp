// Win32 overwrite reach: NTFS and FAT write an overwrite where the content lies.
#include "vandel/overwrite_reach.h"

namespace vandel {

overwrite_reach_info find_overwrite_reach(const folder_handle&, const std::wstring&) { return {}; }

}  // namespace vandel
