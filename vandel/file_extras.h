#pragma once
// What a file holds beside its content: the attributes users and programs put on it (Linux:
// extended attributes of the user namespace, such as a download's origin and referrer addresses)
// and its named data streams (Windows: Zone.Identifier and the like). And the push of a volume's
// metadata to the medium: a journaling file system writes a metadata block to its home only at
// writeback, and a block it frees before then keeps what it held before, former names and
// values included.
#include "vandel/file_stream.h"
#include "vandel/folder_handle.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vandel {

// What the wipe of a file's attributes did not reach: the first attribute that stayed, at which
// step and why; or, where every one went, why their old values may remain on the medium.
struct attribute_fault {
    std::wstring name;        // as the system names it ("user.xdg.origin.url")
    bool removing = false;    // false: its overwrite (or the push of it to the medium) failed
    std::wstring reason;      // the system's reason
    // Set where every value was overwritten and removed, but the overwrite is not known to have
    // gone over the old values on the medium: why ("xfs wrote the new values elsewhere ...").
    std::wstring unsettled;
};

// Gives n bytes to overwrite a value with (n is at most 65536); they stay valid until the next call.
using attribute_filler = std::function<const uint8_t*(size_t n)>;

// Overwrites in place, at its own length and with bytes from fill, the value of every attribute
// of the open file or folder that holds what users and programs put there (Linux: the user
// namespace; security, system and trusted attributes hold none and stay), puts the overwrite on
// the medium, over the old values, where there was one (syncfs; on xfs, which writes its metadata
// home only when it chooses, a freeze and thaw of the volume), then removes them. An attribute
// whose overwrite failed is not removed (that would free its value unwritten). Windows: there are
// none. Returns true when every one was overwritten and removed, also when there were none (with
// fault.unsettled telling where the old values may remain all the same); false with fault telling
// the first that stayed (the others were still wiped where they could be).
bool wipe_user_attributes(const file_stream& file, const attribute_filler& fill, attribute_fault& fault);
bool wipe_user_attributes(const folder_handle& folder, const attribute_filler& fill, attribute_fault& fault);

// Puts what the system holds of the metadata of the volume that holds the open folder on the
// medium (Linux: syncfs), so that a block freed afterwards holds what was written last, not what
// it held before: in its home blocks where the file system writes them there as it syncs (ext4),
// only in its log on xfs. Windows: not done (NTFS keeps the changes of its metadata in its log,
// out of reach either way). Returns whether it was done.
bool sync_volume(const folder_handle& folder);

// One named data stream of a file.
struct named_stream {
    std::wstring name;  // the stream's own name, without colons or type ("Zone.Identifier")
    uint64_t size = 0;
};

// Lists the named data streams of files (the seam tests replace: Wine keeps none).
class stream_lister {
public:
    virtual ~stream_lister() = default;
    // As list_named_streams.
    virtual bool list(const std::wstring& path, std::vector<named_stream>& out) = 0;
};

// Installs p for the whole process; nullptr restores the system's own. Returns the previous one
// (nullptr for the system's). Install before other threads list streams.
stream_lister* set_stream_lister(stream_lister* p);

// Appends the named data streams of the file at path (Windows; none on POSIX, and none where the
// file system keeps none). Returns false when they can't be listed. Each is opened, written and
// removed through its own file's handle (file_stream::open_stream), never by a path.
bool list_named_streams(const std::wstring& path, std::vector<named_stream>& out);

namespace detail {
bool system_list_named_streams(const std::wstring& path, std::vector<named_stream>& out);
}  // namespace detail

}  // namespace vandel
