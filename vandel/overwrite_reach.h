#pragma once
// Whether overwriting a file reaches the blocks that hold its content. Only where that is known
// does a wipe count as done: some file systems write an overwrite to new blocks and free the old
// ones untouched (copy-on-write, log-structured, encoded), keep copies in a journal or inside
// their metadata, share blocks between files, or, as an overlay, leave a lower layer's file as it
// was; of network, user-space (FUSE) and unknown file systems nothing can be known. The file's own
// places are read before its first write and again after the first pass: a place that moved means
// the overwrite went elsewhere, whatever the file system's rule said; a place the system won't
// give proves nothing. A volume is only as in place as the devices under it (volume_reach.h).
#include "vandel/file_stream.h"
#include "vandel/files.h"
#include "vandel/folder_handle.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vandel {

enum class overwrite_reach {
    in_place,     // the overwrite lands on the blocks that hold the content
    elsewhere,    // the file system writes it to new blocks (copy-on-write, log-structured, encoded)
    shared,       // the content's blocks are shared with another file or a snapshot
    in_metadata,  // the content lies inside the file system's metadata (small inline files)
    lower_layer,  // the file lies in an overlay's lower layer, which no write through it changes
    journaled,    // the file system keeps copies of the written content in its journal
    unknown,      // nothing tells what this file system does with an overwrite
    moved,        // the first pass was found on other blocks than the content it overwrote
    // Below the file system, the volume's device decides: the volume lies in a file (a loop
    // device's) that isn't overwritten in place or can't be looked at, the device passes its
    // writes to a server on the network or to a program, or a device-mapper device below keeps
    // old blocks of its own or maps them in a way that can't be told.
    in_backing_file,
    remote_device,
    mapped_device,
};

// One run of a file's content: length bytes from offset logical of the file at offset physical
// of its volume; where known is false, at a place the system won't give (delayed, inline).
struct file_place {
    uint64_t logical = 0;
    uint64_t physical = 0;
    uint64_t length = 0;
    bool known = true;
};

// A file below a volume's device that holds the volume (a loop device's backing file) and whose
// rules say it is overwritten in place, with where its content lay when it was looked at: its
// file system may still write it elsewhere (btrfs after a deleted snapshot), which only a look
// after the first pass shows.
struct holding_file {
    std::wstring path;
    file_id id;
    std::wstring file_system;  // its own file system's type
    std::vector<file_place> places;
};

struct overwrite_reach_info {
    overwrite_reach_info() = default;
    overwrite_reach_info(overwrite_reach r, std::wstring type) : reach(r), file_system(std::move(type)) {}

    overwrite_reach reach = overwrite_reach::in_place;
    // The file system's type ("ext4", "btrfs", "overlay", "fuse.sshfs"); empty when not told.
    std::wstring file_system;
    // The Windows build under Wine: the file system's name is Wine's word, which tells nothing of
    // the one below (the reach is then unknown).
    bool through_wine = false;
    // Where the volume's device decides: the file that holds the volume (in_backing_file) or the
    // device's name (remote_device, mapped_device); and for that file, where an overwrite of it
    // lands (unknown where it can't be looked at: deleted, unreadable or another file now), for a
    // mapped device shared where it keeps old blocks of its own and unknown where its map can't be
    // told. file_system then names the holding file's file system.
    std::wstring holder;
    overwrite_reach holder_reach = overwrite_reach::in_place;
    // Where the content lay before the first write; places_known only where it could be read.
    bool places_known = false;
    std::vector<file_place> places;
    // Where the reach is in place: the files below the volume's device that hold it, one for each
    // level of loops over loops.
    std::vector<holding_file> holding_files;
};

// What lies below the devices of the volumes a job writes to, looked at the first time the job
// asks of each device and kept for the rest of the job, the places of the files that hold a
// volume among it: the baseline that each first pass below is compared with (holding_file_kept).
// A change below after that (a snapshot, the file replaced) shows in that comparison.
class below_memory {
public:
    // Returns what was found below the device dev; null where it wasn't looked at yet.
    const overwrite_reach_info* find(uint64_t dev) const;
    // Keeps what was found below dev and returns it.
    const overwrite_reach_info& keep(uint64_t dev, overwrite_reach_info found);

private:
    std::map<uint64_t, overwrite_reach_info> devices_;
};

// Finds out, before it is written, whether overwriting the file name of folder reaches its
// content, by the file's own file system and extents and, where those write in place, by what
// lies below the volume's device (looked at once per device where a job's memory is given);
// opens it only to read (an overlay copies nothing up). What can't be looked at counts as not
// reached on any file system where it might not be.
overwrite_reach_info find_overwrite_reach(const folder_handle& folder, const std::wstring& name,
                                          below_memory* memory = nullptr);

// Returns the places of the open file's content, its pending writes put on the medium first;
// false where the system does not tell them.
bool read_places(const file_stream& file, std::vector<file_place>& out);

// Returns whether none of the content the file had a place for when it was looked at has another
// place now (places_not_moved: a place the volume freed since, which punches a hole in the file,
// is none an overwrite went to): the file found again by its path and proved the same file, its
// pending writes put on the medium first; false where it can't be found, proved or read.
bool holding_file_kept(const holding_file& file);

// Returns whether every byte that had a place in before is at that same place in after (a place
// not known in either proves nothing).
bool places_kept(const std::vector<file_place>& before, const std::vector<file_place>& after);

// Returns whether no byte that had a place in before has another place in after; one that has
// none in after stays (it was freed, not written elsewhere), one whose place isn't known in
// either proves nothing.
bool places_not_moved(const std::vector<file_place>& before, const std::vector<file_place>& after);

}  // namespace vandel
