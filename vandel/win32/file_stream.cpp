// Win32 file and device stream: CreateFileW, ReadFile/WriteFile at the file pointer,
// SetFilePointerEx, SetEndOfFile, FlushFileBuffers, IOCTL_DISK_GET_LENGTH_INFO, a sparse file's
// allocated ranges and zeroed data; a named stream opened by NtCreateFile relative to its file's
// handle and removed by its delete disposition.
#include "vandel/file_stream.h"
#include "vandel/files.h"
#include "vandel/folder_handle.h"
#include "vandel/win32/allocated_ranges.h"
#include "vandel/win32/entry_views.h"
#include "vandel/win32/file_ids.h"
#include "vandel/win32/windows.h"

#include <winioctl.h>
#include <winternl.h>

namespace vandel {

namespace {

// Another program holds the file without sharing it, or has locked the range.
bool in_use_error(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// What a refusal was: for want of room (a full disk or an exhausted quota, or a file at the
// largest size its file system allows, where other files may still grow), or for a file in use.
file_stream::refusal refusal_of(DWORD error) {
    constexpr DWORD disk_quota_exceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, missing from mingw's headers
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == disk_quota_exceeded)
        return file_stream::refusal::disk_full;
    if (in_use_error(error)) return file_stream::refusal::in_use;
    return error == ERROR_FILE_TOO_LARGE ? file_stream::refusal::file_limit : file_stream::refusal::none;
}

DWORD share_mode(uint32_t flags) {
    switch (flags & 0xF0) {
    case open_share_read_write:
        return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case open_share_read:
        return FILE_SHARE_READ;
    case open_share_none:
        return 0;
    default:
        return (flags & open_mode_mask) == open_read ? FILE_SHARE_READ : 0;
    }
}

DWORD flags_and_attributes(uint32_t flags) {
    if (flags & open_device) return 0;
    DWORD attributes = 0;
    if (flags & open_attr_archive) attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (flags & open_attr_encrypted) attributes |= FILE_ATTRIBUTE_ENCRYPTED;
    if (flags & open_attr_hidden) attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (flags & open_attr_read_only) attributes |= FILE_ATTRIBUTE_READONLY;
    if (flags & open_attr_temporary) attributes |= FILE_ATTRIBUTE_TEMPORARY;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    // FILE_FLAG_OVERLAPPED is never given: every call here is synchronous, without an OVERLAPPED.
    if (flags & open_no_buffering) attributes |= FILE_FLAG_NO_BUFFERING;
    if (flags & open_random_access) attributes |= FILE_FLAG_RANDOM_ACCESS;
    if (flags & open_sequential_scan) attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
    if (flags & (open_write_through | open_write_through_only)) attributes |= FILE_FLAG_WRITE_THROUGH;
    return attributes;
}

bool move_pointer(HANDLE h, int64_t target, file_stream::refusal& why) {
    LARGE_INTEGER to{};
    to.QuadPart = target;
    const bool ok = SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
    if (!ok) why = refusal_of(GetLastError());
    return ok;
}

// The length of what h opened with flags: a device's as the disk tells it, a file's (or that of
// an image file standing for a device) as the file system does. False when neither is told.
bool length_of(HANDLE h, uint32_t flags, int64_t& length) {
    GET_LENGTH_INFORMATION device_length{};
    DWORD returned = 0;
    LARGE_INTEGER size{};
    if ((flags & open_device) && DeviceIoControl(h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &device_length,
                                                 sizeof device_length, &returned, nullptr)) {
        length = device_length.Length.QuadPart;
    } else if (GetFileSizeEx(h, &size)) {
        length = size.QuadPart;
    } else {
        return false;
    }
    return true;
}

// CreateFileW's options for the open word's flags, as NtCreateFile takes them.
ULONG create_options(uint32_t flags) {
    ULONG options = FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT;
    if (flags & open_no_buffering) options |= FILE_NO_INTERMEDIATE_BUFFERING;
    if (flags & open_random_access) options |= FILE_RANDOM_ACCESS;
    if (flags & open_sequential_scan) options |= FILE_SEQUENTIAL_ONLY;
    if (flags & (open_write_through | open_write_through_only)) options |= FILE_WRITE_THROUGH;
    return options;
}

// Opens the named data stream `stream` of what owner has open (a file or a folder), to read, or
// to read and write, with the right to remove it: relative to owner's handle, as ":stream", so
// that no path is walked and no other file's stream can be reached. Null when it can't be opened
// (the thread's last error tells why).
HANDLE open_named_stream(HANDLE owner, const std::wstring& stream, uint32_t flags) {
    using create_fn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                       ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
    using error_fn = ULONG(NTAPI*)(NTSTATUS);
    static const HMODULE ntdll = GetModuleHandleW(L"ntdll");
    static const auto create = reinterpret_cast<create_fn>(
        reinterpret_cast<void (*)()>(ntdll ? GetProcAddress(ntdll, "NtCreateFile") : nullptr));
    static const auto error_of = reinterpret_cast<error_fn>(
        reinterpret_cast<void (*)()>(ntdll ? GetProcAddress(ntdll, "RtlNtStatusToDosError") : nullptr));
    std::wstring name = L":" + stream;
    if (!create || !error_of || name.size() * sizeof(wchar_t) > 0xFFFE) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return nullptr;
    }
    UNICODE_STRING text;
    text.Buffer = name.data();
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, owner, nullptr);
    const ACCESS_MASK access = ((flags & open_mode_mask) == open_read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE) |
                               DELETE | SYNCHRONIZE;
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    const NTSTATUS status = create(&h, access, &object, &io, nullptr, 0, share_mode(flags), FILE_OPEN,
                                   create_options(flags), nullptr, 0);
    if (status < 0) {
        SetLastError(error_of(status));
        return nullptr;
    }
    return h;
}

// Whether the file h opened is sparse: only such a file has holes.
bool sparse(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE);
}

}  // namespace

// Windows refuses such a write (ERROR_FILE_TOO_LARGE) without a signal.
void refuse_writes_past_file_limit() {}

bool file_stream::os_open(const std::wstring& path, uint32_t flags, int64_t& length, refusal& why) {
    static const DWORD access[] = {GENERIC_READ, GENERIC_READ | GENERIC_WRITE, GENERIC_WRITE,
                                   GENERIC_READ | GENERIC_WRITE, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE,
                                   GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    static const DWORD disposition[] = {OPEN_EXISTING, OPEN_EXISTING, CREATE_ALWAYS,
                                        CREATE_ALWAYS, OPEN_ALWAYS,   OPEN_ALWAYS, CREATE_NEW, CREATE_NEW};
    // The system would cut the name at a NUL and open something else.
    if (path.find(L'\0') != std::wstring::npos) return false;
    const bool stream = owner_ != closed_handle;
    const std::wstring p = add_long_path_prefix(path);
    const uint32_t mode = flags & open_mode_mask;
    // Opened from a folder handle: the entry itself, never what a link in its place names. It is
    // not opened at all where any view of it says link, and what opened must be that entry.
    win32::entry_place at;
    if (folder_) {
        at = win32::place_in(folder_->native(), p, file_name_part(path, true));
        struct file_info found;
        const win32::scoped_handle entry = win32::open_entry(p);
        if (entry && (win32::describe_entry(entry.get(), at, found) == kind_missing || found.reparse_point)) return false;
    }
    const DWORD no_follow = folder_ ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    win32::scoped_handle h(stream ? open_named_stream(owner_, stream_, flags)
                                  : CreateFileW(p.c_str(), access[mode], share_mode(flags), nullptr,
                                                disposition[mode], flags_and_attributes(flags) | no_follow, nullptr));
    if (!h) {
        if (in_use_error(GetLastError())) why = refusal::in_use;
        return false;
    }
    if (folder_ && win32::where(h.get(), at) != win32::place::same) return false;
    // Without backup semantics no folder itself opens; a folder's named stream is told by the
    // folder's attributes.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h.get()) != FILE_TYPE_DISK ||
        (!stream && GetFileInformationByHandle(h.get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    if (!length_of(h.get(), flags, length)) return false;
    handle_ = h.release();
    return true;
}

void file_stream::os_close() { CloseHandle(handle_); }

int64_t file_stream::os_read(void* buffer, int64_t count, refusal& why) {
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        DWORD got = 0;
        if (!ReadFile(handle_, out + done, static_cast<DWORD>(count - done), &got, nullptr)) {
            if (in_use_error(GetLastError())) why = refusal::in_use;
            break;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

int64_t file_stream::os_write(const void* buffer, int64_t count, refusal& why) {
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        DWORD wrote = 0;
        if (!WriteFile(handle_, in + done, static_cast<DWORD>(count - done), &wrote, nullptr)) {
            why = refusal_of(GetLastError());
            break;
        }
        if (wrote == 0) break;
        done += wrote;
    }
    return done;
}

bool file_stream::os_seek(int64_t target, refusal& why) { return move_pointer(handle_, target, why); }

int file_stream::os_resize(int64_t new_size, refusal& why) {
    if (!move_pointer(handle_, new_size, why)) return 1;
    if (!SetEndOfFile(handle_)) {
        why = refusal_of(GetLastError());
        return 2;
    }
    if (position_ < new_size && !move_pointer(handle_, position_, why)) return 2;
    return 0;
}

bool file_stream::os_flush(refusal& why) {
    const bool ok = FlushFileBuffers(handle_) != 0;
    if (!ok) why = refusal_of(GetLastError());
    return ok;
}

bool file_stream::os_runs(int64_t from, int64_t to, std::vector<file_run>& out) const {
    if (!sparse(handle_)) {
        out.push_back({static_cast<uint64_t>(from), static_cast<uint64_t>(to - from)});
        return true;
    }
    return win32::read_allocated_ranges(from, to, win32::system_ranges(handle_), out);
}

bool file_stream::os_remove_stream() {
    // Marked to go as its handle closes; on a named stream that removes the stream, not its file.
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle_, FileDispositionInfo, &gone, sizeof gone) != 0;
}

bool file_stream::os_deallocate(int64_t offset, int64_t length) {
    // On a file that is not sparse the system writes zeros in place: no room goes back.
    if (!sparse(handle_)) return false;
    FILE_ZERO_DATA_INFORMATION zero{};
    zero.FileOffset.QuadPart = offset;
    zero.BeyondFinalZero.QuadPart = offset + length;
    DWORD returned = 0;
    return DeviceIoControl(handle_, FSCTL_SET_ZERO_DATA, &zero, sizeof zero, nullptr, 0, &returned, nullptr) != 0;
}

bool file_stream::os_length(int64_t& length) const { return length_of(handle_, flags_, length); }

file_id file_stream::os_id() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info)) return file_id();
    return win32::id_of(handle_, info);
}

uint32_t file_stream::os_links() const {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handle_, &info) ? info.nNumberOfLinks : 0;
}

int file_stream::os_opened_elsewhere() const {
    // Opened without sharing, it was refused while another had it open, and keeps others out since.
    return share_mode(flags_) == 0 ? 0 : -1;
}

}  // namespace vandel
