#pragma once
// Whether what is written to a volume's device reaches the medium where the old content lies. A
// loop device writes into its backing file, which is only as in place as its own file system,
// extents and device make it; a network block device passes its writes to a server that keeps
// them where it likes. The device mapper and md are not looked into.
#include "vandel/overwrite_reach.h"

#include <string>

namespace vandel {

// Returns where an overwrite through the device of the volume that holds folder lands:
// in_backing_file or remote_device where that device decides, else in_place (also where the
// volume has no device: a file system of memory or of the network is judged by its type).
overwrite_reach_info find_volume_reach(const std::wstring& folder);

// The same for the block device at path (a volume's or a disk's raw path); in_place for a path
// that is no block device.
overwrite_reach_info find_device_reach(const std::wstring& path);

}  // namespace vandel
