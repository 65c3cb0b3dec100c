// Win32 file system: the wide-character file API on normalised paths.
#include "vandel/files.h"
#include "vandel/convert.h"
#include "vandel/win32/entry_views.h"
#include "vandel/win32/file_ids.h"
#include "vandel/win32/host_links.h"
#include "vandel/win32/nt_volume.h"
#include "vandel/win32/windows.h"

#include <algorithm>

namespace vandel {

namespace {

using win32::scoped_handle;

// The system would cut a path at an embedded NUL and act on what is left: refuse it.
bool usable(const std::wstring& p) { return !p.empty() && p.find(L'\0') == std::wstring::npos; }

DWORD attributes_of(const std::wstring& p) {
    return usable(p) ? GetFileAttributesW(p.c_str()) : INVALID_FILE_ATTRIBUTES;
}

int64_t unix_seconds(const FILETIME& ft) {
    const uint64_t raw = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const int64_t ticks = static_cast<int64_t>(raw) - 116444736000000000LL;
    // Rounded down, so a moment before 1970 stays before it.
    int64_t seconds = ticks / 10000000;
    if (ticks % 10000000 < 0) --seconds;
    return seconds;
}

// A handle for reading metadata only (no data access), as the size and time queries use it.
scoped_handle open_for_query(const std::wstring& p) {
    return scoped_handle(CreateFileW(p.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

bool write_time_of(HANDLE h, int64_t& seconds) {
    FILETIME ft{};
    if (!GetFileTime(h, nullptr, nullptr, &ft)) return false;
    seconds = unix_seconds(ft);
    return true;
}

// Runs op; when it fails on a read-only entry, clears that attribute (keeping the others) and
// runs op once more. An entry that stays gets its read-only attribute back.
bool without_read_only(const std::wstring& p, BOOL(WINAPI* op)(LPCWSTR)) {
    if (!usable(p)) return false;
    if (op(p.c_str())) return true;
    const DWORD error = GetLastError();
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_READONLY) ||
        !SetFileAttributesW(p.c_str(), win32::settable_attributes(a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))) {
        SetLastError(error);  // why op failed, for last_failure_in_use
        return false;
    }
    if (op(p.c_str())) return true;
    const DWORD again = GetLastError();
    const DWORD now = GetFileAttributesW(p.c_str());
    if (now != INVALID_FILE_ATTRIBUTES &&
        !SetFileAttributesW(p.c_str(), win32::settable_attributes(now | FILE_ATTRIBUTE_READONLY)))
        detail::note_left_unprotected(p);
    SetLastError(again);
    return false;
}

// Only a name surrogate (a symbolic link, junction or mount point) stands for another name; any
// other reparse point (a deduplicated, cloud or compressed file) holds its own data. A tag that
// can't be read counts as a link: it is then never followed.
bool is_name_surrogate(const std::wstring& p) {
    std::wstring name = p;
    while (name.size() > 3 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW(name.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return true;
    FindClose(h);
    return win32::names_another(FILE_ATTRIBUTE_REPARSE_POINT, fd.dwReserved0);
}

}  // namespace

std::string narrow_path(const std::wstring& path) { return encode_text(path, text_kind_system, mode_fail, '?'); }

int path_kind(const std::wstring& path) {
    const DWORD a = attributes_of(normalize_path(path));
    if (a == INVALID_FILE_ATTRIBUTES) return kind_missing;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? kind_folder : kind_file;
}

int file_info(const std::wstring& path, struct file_info& info) {
    info = {};
    const std::wstring p = normalize_path(path);
    const DWORD a = attributes_of(p);
    // Under Wine it may be a link that Wine shows to no program.
    if (a == INVALID_FILE_ATTRIBUTES) return usable(p) ? win32::describe_place(win32::place_of(p), info) : kind_missing;
    if (const scoped_handle e = win32::open_entry(p)) return win32::describe_entry(e.get(), win32::place_of(p), info);
    // The entry itself can't be opened: what its name tells.
    info.kind = (a & FILE_ATTRIBUTE_DIRECTORY) ? kind_folder : kind_file;
    info.reparse_point = (a & FILE_ATTRIBUTE_REPARSE_POINT) && is_name_surrogate(p) ? 1 : 0;
    if (a & FILE_ATTRIBUTE_READONLY) info.attributes |= attr_read_only;
    if (a & FILE_ATTRIBUTE_ARCHIVE) info.attributes |= attr_archive;
    if (a & FILE_ATTRIBUTE_HIDDEN) info.attributes |= attr_hidden;
    if (a & FILE_ATTRIBUTE_SPARSE_FILE) info.attributes |= attr_sparse;
    return static_cast<int>(info.kind);
}

int64_t file_time(const std::wstring& path) {
    if (!usable(path)) return -1;
    scoped_handle h = open_for_query(path);
    int64_t t = -1;
    if (!h || !write_time_of(h.get(), t)) return -1;
    return t;
}

int64_t file_size(const std::wstring& path) {
    if (!usable(path)) return -1;
    scoped_handle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!h || !GetFileSizeEx(h.get(), &size)) return -1;
    return size.QuadPart;
}

bool create_directory(const std::wstring& path) {
    const std::wstring p = normalize_path(path);
    return usable(p) && CreateDirectoryW(p.c_str(), nullptr);
}

// A Windows profile is never another user's by a kept variable: nothing to hand over.
bool hand_to_home_owner(const std::wstring&) { return true; }

bool last_failure_in_use() {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_BUSY;
}

bool last_failure_reaches_through() { return GetLastError() == win32::reached_through_error; }

bool last_failure_not_empty() { return GetLastError() == ERROR_DIR_NOT_EMPTY; }

std::vector<std::wstring> unseen_links(const std::wstring& path) {
    std::vector<std::wstring> names;
    if (!win32::host_lists_links()) return names;
    const std::wstring p = verbatim_system_path(path);
    const scoped_handle folder(CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::vector<win32::host_link> links;
    if (folder) win32::host_links(win32::object_name(folder.get()), links);
    for (const win32::host_link& link : links)
        if (link.leads_nowhere) names.push_back(link.name);
    std::sort(names.begin(), names.end());
    return names;
}

bool move_file(const std::wstring& old_path, const std::wstring& new_path, bool replace_existing) {
    const std::wstring from = normalize_path(old_path), to = normalize_path(new_path);
    if (!usable(from) || !usable(to)) return false;
    // Where the system reaches through a link, it would move what the link names.
    if (win32::reaches_elsewhere(win32::place_of(from))) return false;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace_existing ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(from.c_str(), to.c_str(), flags) != 0;
}

bool set_file_attributes(const std::wstring& path, int flags) {
    const std::wstring p = normalize_path(path);
    const DWORD a = attributes_of(p);
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    DWORD wanted = a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    if (flags & attr_read_only) wanted |= FILE_ATTRIBUTE_READONLY;
    if (flags & attr_archive) wanted |= FILE_ATTRIBUTE_ARCHIVE;
    if (flags & attr_hidden) wanted |= FILE_ATTRIBUTE_HIDDEN;
    if (wanted == a) return true;
    return SetFileAttributesW(p.c_str(), wanted ? wanted : FILE_ATTRIBUTE_NORMAL) != 0;
}

namespace {

// A volume path as the system answers for a long path ("\\?\C:\", "\\?\UNC\server\share\") in
// its plain form where it has one, so that a volume reads the same however its paths were written.
std::wstring plain_volume_path(const std::wstring& mount) {
    const std::wstring plain = plain_path(mount);
    return plain.size() < MAX_PATH ? plain : mount;
}

// The volume's free allocation units, quotas aside, as the file system's own size query gives
// them. GetDiskFreeSpaceExW may leave out what the file system keeps back from the caller: under
// Wine on a Linux volume its "total free" is only what a non-root program may use.
struct fs_full_size {
    LARGE_INTEGER total_units;
    LARGE_INTEGER caller_free_units;
    LARGE_INTEGER actual_free_units;
    ULONG sectors_per_unit;
    ULONG bytes_per_sector;
};
constexpr int fs_full_size_class = 7;

uint64_t actual_free_bytes(const std::wstring& mount) {
    const scoped_handle root(CreateFileW(mount.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!root) return 0;
    fs_full_size size{};
    if (!win32::query_volume(root.get(), &size, sizeof size, fs_full_size_class) || size.actual_free_units.QuadPart < 0)
        return 0;
    return static_cast<uint64_t>(size.actual_free_units.QuadPart) * size.sectors_per_unit * size.bytes_per_sector;
}

}  // namespace

namespace win32 {

namespace {

struct io_status {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
using query_volume_fn = LONG(WINAPI*)(HANDLE, io_status*, void*, ULONG, int);

}  // namespace

bool query_volume(HANDLE file, void* out, unsigned long size, int info_class) {
    static const query_volume_fn query = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll");
        FARPROC f = ntdll ? GetProcAddress(ntdll, "NtQueryVolumeInformationFile") : nullptr;
        return reinterpret_cast<query_volume_fn>(reinterpret_cast<void (*)()>(f));
    }();
    io_status status{};
    return query && query(file, &status, out, size, info_class) >= 0;
}

}  // namespace win32

bool volume_info(const std::wstring& path, struct volume_info& info) {
    const std::wstring p = normalize_path(path);
    if (attributes_of(p) == INVALID_FILE_ATTRIBUTES) return false;
    // The system may build the answer in the buffer from the whole path: room for all of it.
    std::wstring mount_buffer(std::max<size_t>(p.size() + 2, MAX_PATH + 1), L'\0');
    if (!GetVolumePathNameW(p.c_str(), mount_buffer.data(), static_cast<DWORD>(mount_buffer.size()))) return false;
    const std::wstring mount = plain_volume_path(mount_buffer.c_str());
    ULARGE_INTEGER free_to_caller{}, total{}, free_total{};
    if (!GetDiskFreeSpaceExW(mount.c_str(), &free_to_caller, &total, &free_total)) return false;
    info.free_bytes = free_to_caller.QuadPart;
    info.free_total_bytes = std::max<uint64_t>(free_total.QuadPart, actual_free_bytes(mount));
    DWORD sectors = 0, sector_bytes = 0, free_clusters = 0, clusters = 0;
    if (GetDiskFreeSpaceW(mount.c_str(), &sectors, &sector_bytes, &free_clusters, &clusters))
        info.block_size = sectors * sector_bytes;
    info.total_bytes = total.QuadPart;
    info.used_bytes = info.total_bytes - info.free_bytes;
    DWORD serial = 0, max_name = 0, fs_flags = 0;
    wchar_t fs_name[261] = {};
    if (GetVolumeInformationW(mount.c_str(), nullptr, 0, &serial, &max_name, &fs_flags, fs_name, 261)) {
        info.serial_number = serial;
        info.max_name_length = max_name;
        info.volume_path = mount;
        info.file_system = fs_name;
    }
    return true;
}

namespace detail {

int read_directory(const std::wstring& path, bool follow_link, std::vector<dir_entry>& out) {
    const DWORD a = attributes_of(path);
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return -1;
    if (!follow_link && (a & FILE_ATTRIBUTE_REPARSE_POINT) && is_name_surrogate(path)) return -1;
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW((add_trailing_separator(path) + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        dir_entry e;
        e.name = name;
        e.folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        e.hidden = (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        out.push_back(std::move(e));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return 1;
}

int entry_kind(const std::wstring& path, bool& reparse) {
    const DWORD a = attributes_of(path);
    reparse = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
    if (a == INVALID_FILE_ATTRIBUTES) return kind_missing;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? kind_folder : kind_file;
}

bool delete_file(const std::wstring& path) {
    if (!usable(path)) return false;
    // Where the system reaches through a link, deleting by its path deletes what it names; where
    // it shows the link to no program, another entry its search finds.
    switch (win32::reach_of(win32::place_of(path))) {
    case win32::reach::through: return win32::replace_and_remove(path);
    case win32::reach::unseen: SetLastError(win32::reached_through_error); return false;
    default: break;
    }
    if (DeleteFileW(path.c_str())) return true;
    const DWORD error = GetLastError();
    // The read-only attribute is the file's, not this name's: a file that keeps other names gets
    // it back. Cleared, deleted and given back through one handle, the name goes as it closes.
    scoped_handle h(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION bh{};
    if (!h || !GetFileInformationByHandle(h.get(), &bh) || !(bh.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ||
        bh.nNumberOfLinks < 2) {
        h.reset();
        SetLastError(error);
        return without_read_only(path, DeleteFileW);
    }
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = bh.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(h.get(), FileBasicInfo, &basic, sizeof basic)) return false;
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    const bool deleted = SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone) != 0;
    const DWORD why = GetLastError();
    basic.FileAttributes = bh.dwFileAttributes;
    SetFileInformationByHandle(h.get(), FileBasicInfo, &basic, sizeof basic);
    SetLastError(why);
    return deleted;
}

// For a folder link or junction, RemoveDirectoryW removes the link and leaves its target alone;
// where the system reaches through it instead (Wine), it would remove that target.
bool remove_folder(const std::wstring& path) {
    if (!usable(path) || win32::reaches_elsewhere(win32::place_of(path))) return false;
    return without_read_only(path, RemoveDirectoryW);
}

}  // namespace detail

}  // namespace vandel
