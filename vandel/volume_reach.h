#pragma once
// Whether what is written to a volume's device reaches the medium where the old content lies. A
// loop device writes into its backing file, which is only as in place as its own file system,
// extents and device make it; a network block device passes its writes to a server that keeps
// them where it likes. The device mapper and md are not looked into. Of a file system on the
// network, run by a program or of a type nothing is known of, not even a fill of its free space
// is known to reach its old blocks.
#include "vandel/overwrite_reach.h"

#include <string>

namespace vandel {

// Returns where a fill of the free space of the volume that holds folder lands: unknown where
// its file system can't tell (Linux: FUSE, network and unknown types; Windows: a volume on the
// network, whatever name it gives); else in_backing_file or remote_device where the volume's
// device decides; else in_place, with the files that hold the volume below its device.
overwrite_reach_info find_volume_reach(const std::wstring& folder);

// Returns where an overwrite through the block device at path (a volume's or a disk's raw path)
// lands: in_backing_file or remote_device where that device decides, else in_place, with the
// files that hold it; in_place for a path that is no block device.
overwrite_reach_info find_device_reach(const std::wstring& path);

}  // namespace vandel
