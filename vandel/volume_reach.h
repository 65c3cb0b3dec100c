#pragma once
// Whether what is written to a volume's device reaches the medium where the old content lies. A
// loop device writes into its backing file, which is only as in place as its own file system,
// extents and device make it; a network block device passes its writes to a server that keeps
// them where it likes; a device-mapper or md device is as in place as its members, unless the
// map keeps old blocks of its own (a thin pool, a snapshot) or can't be told. Of a file system on
// the network, run by a program or of a type nothing is known of, not even a fill of its free
// space is known to reach its old blocks.
#include "vandel/overwrite_reach.h"

#include <string>

namespace vandel {

// Returns where a fill of the free space of the volume that holds folder lands: unknown where
// its file system can't tell (Linux: FUSE, network and unknown types; Windows: a volume on the
// network, whatever name it gives, and any volume under Wine); else in_backing_file,
// remote_device or mapped_device where what lies below the volume's device decides; else
// in_place, with the files that hold the volume below its device. What lies below is looked at once per device where a job's memory is given.
overwrite_reach_info find_volume_reach(const std::wstring& folder, below_memory* memory = nullptr);

// Returns where an overwrite through the block device at path (a volume's or a disk's raw path)
// lands: in_backing_file, remote_device or mapped_device where what lies below decides, else
// in_place, with the files that hold it; in_place for a path that is no block device; unknown
// under Wine.
overwrite_reach_info find_device_reach(const std::wstring& path, below_memory* memory = nullptr);

}  // namespace vandel
