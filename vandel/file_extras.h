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
#include <memory>
#include <string>
#include <vector>

namespace vandel {

// What the wipe of a file's attributes did not reach: the first attribute whose overwrite failed,
// and why; or, where every one was overwritten, why their old values may remain on the medium.
struct attribute_fault {
    std::wstring name;    // as the system names it ("user.xdg.origin.url")
    std::wstring reason;  // the system's reason
    // Set where every value was overwritten, but the overwrite is known not to go over the old
    // values on the medium, or can't be told to: why ("xfs wrote the new values elsewhere ...").
    std::wstring unsettled;
};

// Gives n bytes to overwrite a value with (n is at most 65536); they stay valid until the next call.
using attribute_filler = std::function<const uint8_t*(size_t n)>;

// Whether values held (held_values) are on the medium, over the old ones.
enum class value_home : uint8_t {
    home,     // there, or nothing more is needed than a sync of the volume
    not_yet,  // not yet: the file system writes them there when it chooses
    stays,    // not, and waiting won't change that (why_not tells): they can't be read there, or
              // bytes of the old values lie where no overwrite goes
};

// The overwritten values of one file's or folder's attributes, held where they lie: the file or
// folder stays open, so that removing its name frees none of the blocks or the inode that hold
// them before the volume has the overwrite on the medium. Letting go (release, or the end of the
// object) frees them.
class held_values {
public:
    held_values();
    held_values(held_values&& other) noexcept;
    held_values& operator=(held_values&& other) noexcept;
    ~held_values();

    bool empty() const;
    // The volume that holds them (its device number).
    uint64_t volume() const;
    // Puts what the system holds of the volume's metadata on the medium (Linux: syncfs); on a
    // file system that writes its blocks home as it syncs (ext4), the values are home then.
    // Returns whether it was done.
    bool sync() const;
    // After a sync, whether the values are home: xfs's sync writes its log only, so there the
    // blocks that hold them are read from the volume's device (which needs the right to read it).
    value_home home() const;
    // Why the last home() did not find them home.
    std::wstring why_not() const;
    void release();

    struct state;  // the platform's
    explicit held_values(std::unique_ptr<state> s);

private:
    std::unique_ptr<state> state_;
};

// Overwrites in place, at its own length and with bytes from fill, the value of every attribute
// of the open file or folder that holds what users and programs put there (Linux: the user
// namespace; security, system and trusted attributes hold none and stay), and holds them (held)
// until the caller has them on the medium. Windows: there are none. Returns true when every one
// was overwritten, also when there were none (with fault.unsettled telling where the old values
// may remain all the same); false with fault telling the first that stayed (the others were
// still overwritten where they could be, and are held as well).
bool wipe_user_attributes(const file_stream& file, const attribute_filler& fill, attribute_fault& fault,
                          held_values& held);
bool wipe_user_attributes(const folder_handle& folder, const attribute_filler& fill, attribute_fault& fault,
                          held_values& held);

// The longest a caller need wait, after a sync, for held values to be home: the period at which
// the file system that may not have written them there yet (xfs) does, and some to spare.
uint64_t value_home_wait_ms();

// How many files and folders a caller may hold open at once (held_values) and leave room for the
// rest of its work; the system's limit on open files is raised to its ceiling where it is lower.
size_t handles_to_hold();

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
