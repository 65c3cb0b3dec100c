#pragma once
// A stream over a file or a raw device, one system call sequence per transfer and no buffering
// of its own. System failures are false results, short counts and the disk_full and file_limit
// flags, never exceptions; misuse throws.
//
// Sharing: on Windows the system enforces the sharing bits. On POSIX they are emulated with
// flock between streams of this library: a stream that lets nobody write besides itself (no
// sharing, or sharing read with write access) holds an exclusive lock, any other a shared one; a
// refused open changes nothing (a file is truncated only after its lock is held). On a block
// device "no sharing" is an exclusive open (O_EXCL), which fails while the device is mounted.
//
// Reading past the cache: a device stream (open_device), and a file stream opened with
// open_no_buffering, read from the medium rather than from the system's cache. On Windows the
// system does this (a raw device handle is not cached; an unbuffered file handle then needs
// sector-aligned buffers, positions and counts). On POSIX each read, direct or not, first writes
// back and drops the pages of its range (and of the cache groups it touches) from the cache, with
// no alignment needed; writes stay buffered.
//
// Direct transfers (open_direct, POSIX only): reads and writes move between the caller's buffer
// and the medium without the system's cache (O_DIRECT), which pays in large requests. A transfer
// whose buffer, position or count is not a multiple of 4096 goes through the cache; a file
// system that refuses direct transfers (at open, or at an aligned transfer) has every transfer
// of the stream go through the cache. Either way the bytes are the same, and flush() is still
// what puts them on the medium for good.
//
// POSIX: only regular files are opened (and with open_device also block devices); folders, FIFOs,
// sockets and character devices are refused. An open for writing never follows a symbolic link
// in the last part of the path: it fails. Growth by set_size allocates the space at once
// (posix_fallocate), so a full disk shows there, unless open_grow_by_writes. A write that meets a
// full disk returns what it wrote and sets disk_full; one that meets the largest size a file may
// have there (FAT32: 4 GiB - 1, or the process's limit) sets file_limit instead.
//
// A file's content is what its file system allocated to it, not its length: allocated_runs tells
// the stretches that hold data or room kept for it (written or not), without its holes.
#include "vandel/files.h"
#include "vandel/stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vandel {

class folder_handle;

// One stretch of a file: length bytes from offset.
struct file_run {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// The open word of file_stream::open. Bits 0-3: the mode.
constexpr uint32_t open_mode_mask = 0x0F;
constexpr uint32_t open_read = 0;                 // read; the file must exist
constexpr uint32_t open_read_write = 1;           // read and write; the file must exist
constexpr uint32_t open_create = 2;               // write; created or truncated
constexpr uint32_t open_create_read_write = 3;    // read and write; created or truncated
constexpr uint32_t open_append = 4;               // write; created when missing; at the end
constexpr uint32_t open_append_read_write = 5;    // read and write; created when missing; at the end
constexpr uint32_t open_create_new = 6;           // write; created, failing when the name exists (a link too)
constexpr uint32_t open_create_new_read_write = 7;  // read and write; created, failing as open_create_new
// Bits 4-7: sharing. Any other value: share reading in mode 0, nothing in the others.
constexpr uint32_t open_share_read_write = 0x10;
constexpr uint32_t open_share_read = 0x20;
constexpr uint32_t open_share_none = 0x30;
// Writes go through to the medium; flush() of such a file stream does nothing (returns false).
constexpr uint32_t open_write_through = 0x100;
// A raw device or volume (or an image file standing for one): no attribute or flag bits apply,
// the size is the device's length, flush() always flushes, reads come from the medium.
constexpr uint32_t open_device = 0x200;
// Transfers bypass the system's cache where they can (see above). Windows: no effect, the
// handle gets only the flags below.
constexpr uint32_t open_direct = 0x400;
// POSIX: growth by set_size reserves nothing; the writes allocate the space as they come, so a
// full disk shows in a write. Windows: no effect.
constexpr uint32_t open_grow_by_writes = 0x800;
// Attributes given to a created file (Windows; on POSIX read-only makes it 0444).
constexpr uint32_t open_attr_archive = 0x00100000;
constexpr uint32_t open_attr_encrypted = 0x00200000;
constexpr uint32_t open_attr_hidden = 0x00400000;
constexpr uint32_t open_attr_read_only = 0x00800000;
constexpr uint32_t open_attr_temporary = 0x01000000;
// Reads come from the medium, not the cache (see above).
constexpr uint32_t open_no_buffering = 0x04000000;
constexpr uint32_t open_random_access = 0x10000000;
constexpr uint32_t open_sequential_scan = 0x20000000;
constexpr uint32_t open_write_through_only = 0x40000000;  // as open_write_through, flush unaffected

// Has a write past the process's file-size limit fail with file_limit instead of ending the
// process (POSIX: SIGXFSZ ignored). Programs that write files call it once at start.
void refuse_writes_past_file_limit();

class file_stream : public seekable_stream {
public:
#ifdef _WIN32
    using native_handle = void*;  // HANDLE; null when closed
#else
    using native_handle = int;  // file descriptor; -1 when closed
#endif
    // Why the last open, transfer, seek, resize or flush was refused, where it was for want of
    // room or because the file is in use.
    enum class refusal : uint8_t { none, disk_full, file_limit, in_use };

    file_stream();
    // Opens at once; callers test is_open().
    file_stream(const std::wstring& path, uint32_t flags, int32_t text_form = 0);
    file_stream(const file_stream&) = delete;
    file_stream& operator=(const file_stream&) = delete;
    ~file_stream() override;

    // Returns whether the path was opened (closing what was open first). An empty path returns
    // false and leaves an open stream open. A mode of 8 or more closes the stream and throws
    // invalid_argument "invalid argument". text_form becomes the stream's text form.
    bool open(const std::wstring& path, uint32_t flags, int32_t text_form = 0);
    // Opens the entry name of folder as open does, never through a link: a link in its place
    // fails the open (on Windows also one that only its folder's listing or its place shows).
    // Returns whether it opened; path() is then the folder's entry_path.
    bool open_at(const folder_handle& folder, const std::wstring& name, uint32_t flags);
    // Opens the named data stream `stream` of the file owner has open, or of the folder owner
    // holds, as open does in mode 0 or 1, through owner's own handle and never by a path: what a
    // path would reach by then (a folder swapped for a junction) plays no part. The stream is
    // opened with the right to remove it (remove_stream). Returns whether it opened; false for any
    // other mode, and for a name with a colon, separator or NUL. path() is then owner's path with
    // ":stream", for messages. Windows only: POSIX keeps no named streams (false).
    bool open_stream(const file_stream& owner, const std::wstring& stream, uint32_t flags);
    bool open_stream(const folder_handle& owner, const std::wstring& stream, uint32_t flags);
    // Removes the named stream open_stream opened, through its own handle (never by a path), and
    // closes the stream either way. Returns whether it went; false for a stream open_stream did
    // not open.
    bool remove_stream();
    // Returns the id of what is open; unknown when closed or when it can't be read.
    file_id id() const;
    // Returns how many names (hard links) what is open has now, read afresh; 0 when closed or
    // when it can't be read.
    virtual uint32_t links() const;
    // Returns 1 when the file is open elsewhere too (another program, another stream), 0 when it
    // is not, -1 when that can't be told. POSIX asks for a lease, which the system grants only
    // while nothing else has the file open (some file systems refuse leases; so does the system
    // for another user's file without the right to); Windows can tell for a stream opened
    // without sharing, which the system refuses while anyone else has the file open.
    int opened_elsewhere() const;
    // Opens as open, then, for an existing non-empty file in a mode that keeps its contents,
    // learns its encoding from a byte-order mark or its first 2048 bytes (detect_encoding;
    // after a mark the position is past it, in the append modes at the end). Returns false,
    // closed, when nothing could be learned. Mode 4 on a non-empty file throws logic_error
    // "stream is not open for reading".
    bool open_text(const std::wstring& path, uint32_t flags, int32_t text_form = 0);
    // Closes the handle; the path and the format stay.
    void close();

    bool readable() const override { return readable_; }
    bool writable() const override { return writable_; }

    // Returns the bytes read, at most count and what remains; fewer means a failed medium.
    // Throws logic_error "stream is not open for reading", invalid_argument "invalid pointer"
    // for a null buffer with a count, length_error "invalid size" for a count that is negative or
    // 4 GiB - 1 or more.
    int64_t read(void* buffer, int64_t count) override;
    // Returns the bytes written; fewer means disk full (disk_full()) or an I/O error. Throws
    // logic_error "stream is not open for writing", and as read for the buffer and count.
    int64_t write(const void* buffer, int64_t count) override;

    // The length taken at open, moved by writes past it, by set_size and by reread_size.
    int64_t size() const override { return size_; }
    // Reads the length again on the open file or device (another program may have written past
    // its end, or cut it) and takes it as the size; a position beyond it moves to it. Returns the
    // length; -1, the size unchanged, when it can't be read or the stream is closed.
    virtual int64_t reread_size();
    int64_t max_size() const override { return INT64_MAX; }
    int64_t position() const override { return position_; }
    // Returns false (nothing changed) for a target below 0 or beyond the size. Throws logic_error
    // "stream is closed".
    bool seek(int64_t offset, int32_t origin) override;
    // Returns whether the file now has that size; a position beyond it moves to it. A failure
    // after the file was touched closes the stream. Throws logic_error "file is not open for
    // writing", length_error "invalid size" for a negative size.
    bool set_size(int64_t size) override;
    // Returns whether what was written reached the medium (fdatasync / FlushFileBuffers); false
    // without a system call for a write-through file stream. Throws logic_error "file is not open
    // for writing".
    virtual bool flush();
    // Returns whether the stretches of the open file within [from, to) that its file system
    // allocated to it were read into out, in order, merged and cut to that range: its data, and
    // room allocated but not yet written (which may still hold what the file held there before),
    // never its holes. POSIX: the file's extents (FIEMAP), else where SEEK_DATA and SEEK_HOLE put
    // its data; Windows: the allocated ranges of a sparse file, the whole range of any other.
    // False where the system tells none of these (or the stream is closed).
    virtual bool allocated_runs(int64_t from, int64_t to, std::vector<file_run>& out) const;
    // Gives the room of length bytes from offset back to the volume: the range reads as zeros from
    // then on and the length stays (a hole). Returns whether it went; false where the file system
    // can't (POSIX: no hole punching; Windows: a file that is not sparse), the range then as it
    // was. Throws logic_error "file is not open for writing".
    virtual bool deallocate(int64_t offset, int64_t length);

    uint32_t flags() const { return flags_; }
    // True while aligned transfers bypass the system's cache (open_direct, accepted so far).
    virtual bool direct() const { return direct_; }
    // True when the last write, seek, resize or flush failed for want of space: a full disk or an
    // exhausted quota.
    virtual bool disk_full() const { return refused_ == refusal::disk_full; }
    // True when the last write or resize failed because the file would pass the largest size its
    // file system (or the process) allows: this file can't grow, other files still may.
    virtual bool file_limit() const { return refused_ == refusal::file_limit; }
    // True when the last open, read or write was refused because the file is in use: another
    // program holds it without sharing it (on POSIX another stream of this library) or has
    // locked the range (Windows), it is a running program or an active swap file (POSIX), or
    // something else holds the block device.
    virtual bool in_use() const { return refused_ == refusal::in_use; }
    native_handle handle() const { return handle_; }
    std::wstring path() const { return path_; }

private:
    // The system side, one body per OS. os_open fills handle_ and the length (why tells a
    // refusal for a file in use); os_read and os_write move at position_ and return the bytes
    // moved (why tells when they stopped for want of room or for a file in use); os_resize
    // returns 0 done, 1 refused with the file untouched, 2 failed after touching it.
    bool os_open(const std::wstring& path, uint32_t flags, int64_t& length, refusal& why);
    // open_stream's work: owner's handle and path, the stream's name.
    bool open_stream_of(native_handle owner, const std::wstring& owner_path, const std::wstring& stream,
                        uint32_t flags);
    bool os_remove_stream();
    void os_close();
    int64_t os_read(void* buffer, int64_t count, refusal& why);
    int64_t os_write(const void* buffer, int64_t count, refusal& why);
    bool os_seek(int64_t target, refusal& why);
    int os_resize(int64_t new_size, refusal& why);
    bool os_flush(refusal& why);
    bool os_runs(int64_t from, int64_t to, std::vector<file_run>& out) const;  // unsorted, uncut
    bool os_deallocate(int64_t offset, int64_t length);
    bool os_length(int64_t& length) const;  // the length the system has now
    file_id os_id() const;  // id_ when os_open could fill it
    uint32_t os_links() const;
    int os_opened_elsewhere() const;

#ifdef _WIN32
    static constexpr native_handle closed_handle = nullptr;
#else
    static constexpr native_handle closed_handle = -1;
#endif

    std::wstring path_;
    // Set by open_at while os_open runs: the path's last component is opened relative to it.
    const folder_handle* folder_ = nullptr;
    // Set by open_stream while os_open runs: the handle whose named stream stream_ is opened.
    native_handle owner_ = closed_handle;
    std::wstring stream_;
    bool named_stream_ = false;  // what is open is a named stream that open_stream opened
    bool readable_ = false;
    bool writable_ = false;
    bool uncached_reads_ = false;
    bool direct_ = false;
    file_id id_;  // what os_open learnt of the open file, where it did
    int64_t size_ = 0;
    int64_t position_ = 0;
    uint32_t flags_ = 0;
    refusal refused_ = refusal::none;
    native_handle handle_ = closed_handle;
};

}  // namespace vandel
