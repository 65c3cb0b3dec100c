/*
 * Keeps the platform-neutral state of an open file around the os_ members: mode-derived read and
 * write rights, cached size and position, flags, and the last refusal. Every open path goes
 * through open, which closes first; open_at and open_stream_of set folder_, owner_ and stream_
 * only for that one call and clear them afterwards. Each transfer, seek, resize and flush replaces
 * refused_ with its own outcome. After close the stream is reusable.
 */
#include "vandel/file_stream.h"

#include "vandel/folder_handle.h"

#include <algorithm>
#include <stdexcept>

namespace vandel {

namespace {

constexpr int64_t max_transfer = 0xFFFFFFFFLL;  // one transfer stays below 4 GiB - 1

// A null buffer is allowed only with a zero count.
void check_transfer(const void* buffer, int64_t count) {
    if (buffer == nullptr && count != 0) throw std::invalid_argument("invalid pointer");
}

// Rejects negative counts and any count of max_transfer or more. For example, 0xFFFFFFFE bytes
// passes and 0xFFFFFFFF throws.
void check_count(int64_t count) {
    if (count < 0 || count >= max_transfer) throw std::length_error("invalid size");
}

}  // namespace

file_stream::file_stream() = default;

file_stream::file_stream(const std::wstring& path, uint32_t flags, int32_t text_form) {
    open(path, flags, text_form);
}

file_stream::~file_stream() { close(); }

bool file_stream::open(const std::wstring& path, uint32_t flags, int32_t text_form) {
    // An empty path fails without closing what is already open.
    if (path.empty()) return false;
    close();
    const uint32_t mode = flags & open_mode_mask;
    // This check comes after close, so an invalid mode throws with the previous file already
    // closed.
    if (mode > open_create_new_read_write) throw std::invalid_argument("invalid argument");
    int64_t length = 0;
    refusal why = refusal::none;
    // On refusal only refused_ is kept, and the stream stays closed.
    if (!os_open(path, flags, length, why)) {
        refused_ = why;
        return false;
    }
    flags_ = flags;
    size_ = length;
    position_ = 0;
    // The create, append and create_new modes are write-only; only open_read forbids writing.
    readable_ = mode != open_create && mode != open_append && mode != open_create_new;
    writable_ = mode != open_read;
    uncached_reads_ = (flags & (open_device | open_no_buffering)) != 0;
    // Append modes start with position_ equal to size_.
    if (mode == open_append || mode == open_append_read_write) seek(0, from_end);
    set_text_form(text_form);
    // path_ is what open_stream joins a stream name to.
    path_ = path;
    return true;
}

bool file_stream::open_at(const folder_handle& folder, const std::wstring& name, uint32_t flags) {
    // folder_ is set only while open runs and is cleared whether or not it opened, so no pointer
    // to the caller's folder is kept.
    if (!folder.is_open() || !is_entry_name(name)) return false;
    folder_ = &folder;
    const bool opened = open(folder.entry_path(name), flags);
    folder_ = nullptr;
    return opened;
}

bool file_stream::open_stream(const file_stream& owner, const std::wstring& stream, uint32_t flags) {
    // Opening closes what is open first: a stream can't be its own owner.
    return &owner != this && owner.handle_ != closed_handle &&
           open_stream_of(owner.handle_, owner.path_, stream, flags);
}

bool file_stream::open_stream(const folder_handle& owner, const std::wstring& stream, uint32_t flags) {
    return owner.is_open() && open_stream_of(owner.native(), owner.path(), stream, flags);
}

bool file_stream::open_stream_of(native_handle owner, const std::wstring& owner_path, const std::wstring& stream,
                                 uint32_t flags) {
    // The stream's own name only: no other stream type, no path below or beside the owner.
    if (stream.empty() || stream.find_first_of(std::wstring(L":\\/\0", 4)) != std::wstring::npos) return false;
    const uint32_t mode = flags & open_mode_mask;
    // Create modes are refused, so a stream that does not exist is never made.
    if (mode != open_read && mode != open_read_write) return false;
    owner_ = owner;
    stream_ = stream;
    // For example, owner path "C:\\Photos" and stream "Thumbnail" give "C:\\Photos:Thumbnail".
    // named_stream_ is set after open because open's close resets it.
    const bool opened = open(owner_path + L":" + stream, flags);
    owner_ = closed_handle;
    stream_.clear();
    named_stream_ = opened;
    return opened;
}

bool file_stream::remove_stream() {
    // Only a stream opened through open_stream_of can be removed. The stream is closed whether or
    // not removal succeeds.
    const bool removed = handle_ != closed_handle && named_stream_ && os_remove_stream();
    close();
    return removed;
}

file_id file_stream::id() const { return handle_ == closed_handle ? file_id() : os_id(); }

uint32_t file_stream::links() const { return handle_ == closed_handle ? 0 : os_links(); }

int file_stream::opened_elsewhere() const { return handle_ == closed_handle ? -1 : os_opened_elsewhere(); }

bool file_stream::open_text(const std::wstring& path, uint32_t flags, int32_t text_form) {
    if (!open(path, flags, text_form)) return false;
    const uint32_t mode = flags & open_mode_mask;
    // Create modes and empty files have nothing to detect.
    if (mode == open_create || mode == open_create_read_write || size_ <= 0) return true;
    rewind();
    if (!detect_encoding(2048)) {
        close();
        return false;
    }
    // Detection moved the position from the start, so append modes go back to the end.
    if (mode == open_append || mode == open_append_read_write) seek(0, from_end);
    return true;
}

void file_stream::close() {
    if (handle_ != closed_handle) os_close();
    handle_ = closed_handle;
    readable_ = writable_ = uncached_reads_ = direct_ = named_stream_ = false;
    id_ = file_id();
    size_ = position_ = 0;
    flags_ = 0;
    refused_ = refusal::none;
}

int64_t file_stream::read(void* buffer, int64_t count) {
    if (!readable_) throw std::logic_error("stream is not open for reading");
    // Clamped before the null check, so a read at the end with a null buffer returns 0 without a
    // system call.
    if (count > remaining()) count = remaining();
    check_transfer(buffer, count);
    if (count == 0) return 0;
    check_count(count);
    refusal why = refusal::none;
    const int64_t n = os_read(buffer, count, why);
    // A transfer that succeeds clears an earlier refusal, as in_use checks rely on.
    refused_ = why;
    position_ += n;
    return n;
}

int64_t file_stream::write(const void* buffer, int64_t count) {
    if (!writable_) throw std::logic_error("stream is not open for writing");
    check_transfer(buffer, count);
    if (count == 0) return 0;
    check_count(count);
    refusal why = refusal::none;
    const int64_t n = os_write(buffer, count, why);
    refused_ = why;
    position_ += n;
    if (position_ > size_) size_ = position_;
    return n;
}

bool file_stream::seek(int64_t offset, int32_t origin) {
    if (!readable_ && !writable_) throw std::logic_error("stream is closed");
    int64_t base = 0;
    if (origin == from_current) base = position_;
    if (origin == from_end) base = size_;
    int64_t target = 0;
    // The target must lie in [0, size_]; seeking past the end fails rather than growing the file.
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > size_) return false;
    refusal why = refusal::none;
    const bool ok = os_seek(target, why);
    refused_ = why;
    // position_ moves only once os_seek has succeeded.
    if (ok) position_ = target;
    return ok;
}

bool file_stream::set_size(int64_t size) {
    if (!writable_) throw std::logic_error("file is not open for writing");
    if (size == size_) return true;
    if (size < 0) throw std::length_error("invalid size");
    refusal why = refusal::none;
    const int r = os_resize(size, why);
    // close resets refused_, so why is stored after it and the refusal survives the close.
    if (r == 2) close();  // the file and the stream no longer agree
    refused_ = why;
    if (r != 0) return false;
    size_ = size;
    // A shrink pulls position_ back to the new end.
    if (position_ > size) position_ = size;
    return true;
}

int64_t file_stream::reread_size() {
    int64_t length = 0;
    if (handle_ == closed_handle || !os_length(length)) return -1;
    size_ = length;
    refusal why = refusal::none;
    // If the file shrank, the position is pulled back only when the system seek succeeds.
    if (position_ > size_ && os_seek(size_, why)) position_ = size_;
    return length;
}

bool file_stream::flush() {
    if (!writable_) throw std::logic_error("file is not open for writing");
    // A device handle is never opened write-through, whatever the word says: it is flushed.
    if ((flags_ & open_write_through) && !(flags_ & open_device)) return false;
    // Whatever the writes before were refused, this flush's own failure is what the flag tells:
    // an I/O error after a short write is no full disk.
    refusal why = refusal::none;
    const bool ok = os_flush(why);
    refused_ = why;
    return ok;
}

bool file_stream::allocated_runs(int64_t from, int64_t to, std::vector<file_run>& out) const {
    out.clear();
    if (handle_ == closed_handle || from < 0) return false;
    // An empty or inverted range succeeds with no runs.
    if (to <= from) return true;
    std::vector<file_run> found;
    if (!os_runs(from, to, found)) return false;
    // Sorting lets each run merge with the last one kept.
    std::sort(found.begin(), found.end(), [](const file_run& a, const file_run& b) { return a.offset < b.offset; });
    const uint64_t begin = static_cast<uint64_t>(from), end = static_cast<uint64_t>(to);
    for (const file_run& r : found) {
        // Each run is clipped to [from, to), then merged with the previous run if they touch or
        // overlap. For example, with from 0 and to 12288, runs {0,4096}, {4096,4096} and
        // {8192,8192} become {0,12288}.
        const uint64_t a = std::max(r.offset, begin);
        const uint64_t b = std::min(r.offset + r.length, end);
        if (a >= b) continue;
        if (!out.empty() && out.back().offset + out.back().length >= a)
            out.back().length = std::max(out.back().offset + out.back().length, b) - out.back().offset;
        else
            out.push_back({a, b - a});
    }
    return true;
}

bool file_stream::deallocate(int64_t offset, int64_t length) {
    if (!writable_) throw std::logic_error("file is not open for writing");
    // Negative input fails; a zero length succeeds without a system call.
    if (offset < 0 || length < 0) return false;
    return length == 0 || os_deallocate(offset, length);
}

}  // namespace vandel
