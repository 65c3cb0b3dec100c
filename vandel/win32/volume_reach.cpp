// Win32 volume reach: nothing below a volume's device is looked into here.
#include "vandel/volume_reach.h"

namespace vandel {

overwrite_reach_info find_volume_reach(const std::wstring&) { return {}; }

overwrite_reach_info find_device_reach(const std::wstring&) { return {}; }

}  // namespace vandel
