// Win32 entry views: attributes by name and by handle, reparse tags, and final paths
// (GetFinalPathNameByHandleW, or the object name past Wine's MAX_PATH) against the folder's own.
#include "vandel/win32/entry_views.h"
#include "vandel/win32/file_ids.h"
#include "vandel/win32/host_links.h"

#include <algorithm>
#include <vector>

namespace vandel::win32 {

namespace {

int64_t unix_seconds(const FILETIME& ft) {
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) - 116444736000000000LL;
    int64_t seconds = ticks / 10000000;
    if (ticks % 10000000 < 0) --seconds;
    return seconds;
}

// Returns the path as the system completes it against the current folder; empty when it can't. A
// path in "\\?\" form is complete as written: Wine would trim its names ("dir." to "dir").
std::wstring full_path(const std::wstring& path) {
    if (has_long_path_prefix(path, path_style::windows)) return path;
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return std::wstring();
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n);
    }
}

// Returns true when full (a full path) is the root of a volume or share: "C:\", "\\server\share\",
// "\\?\Volume{...}\", in long form or not.
bool is_root(const std::wstring& full) {
    std::wstring p = full;
    if (p.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        p = L"\\\\" + p.substr(8);
    else if (p.compare(0, 4, L"\\\\?\\") == 0)
        p = p.substr(4);
    while (!p.empty() && p.back() == L'\\') p.pop_back();
    if (p.size() == 2 && p[1] == L':') return true;
    if (p.compare(0, 2, L"\\\\") == 0) return std::count(p.begin() + 2, p.end(), L'\\') <= 1;
    return p.find(L'\\') == std::wstring::npos;
}

std::wstring inside(const std::wstring& folder, const std::wstring& name) {
    return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}

// Fills at's folder from the folder open as h: its final path in the first form the system tells,
// and its object name.
void locate_folder(HANDLE h, entry_place& at) {
    for (const DWORD form : {static_cast<DWORD>(VOLUME_NAME_DOS), static_cast<DWORD>(VOLUME_NAME_NT)}) {
        at.folder = final_path(h, form);
        at.form = form;
        if (!at.folder.empty()) break;
    }
    at.folder_object = object_name(h);
}

// The name NtSetInformationFile takes for the entry at a full path.
std::wstring nt_name(const std::wstring& full) {
    if (full.compare(0, 4, L"\\\\.\\") == 0) return std::wstring();
    if (full.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\??\\UNC\\" + full.substr(8);
    if (full.compare(0, 4, L"\\\\?\\") == 0) return L"\\??\\" + full.substr(4);
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\??\\UNC\\" + full.substr(2);
    return L"\\??\\" + full;
}

// Wine tells the final path of an entry whose name ends in a dot or a blank with that end trimmed
// ("dir." as "dir"). Returns true when here is such a view of the entry at `at`, open as h: where
// no entry of the trimmed name is the one open (a link to it would be).
bool trimmed_view_of_itself(HANDLE h, const std::wstring& here, const std::wstring& folder, const entry_place& at) {
    const std::wstring trimmed = trim_names(at.name, path_style::windows);
    if (trimmed == at.name || here != inside(folder, trimmed)) return false;
    std::wstring spelt = at.path;
    while (spelt.size() > 1 && (spelt.back() == L'\\' || spelt.back() == L'/')) spelt.pop_back();
    const scoped_handle other = open_entry(verbatim_path(directory_part(spelt) + trimmed));
    if (!other) return true;
    BY_HANDLE_FILE_INFORMATION mine{}, theirs{};
    return GetFileInformationByHandle(h, &mine) && GetFileInformationByHandle(other.get(), &theirs) &&
           !(id_of(h, mine) == id_of(other.get(), theirs));
}

// Returns the number that stands for the volume of the folder that holds the entry at `at`; 0
// when it can't be told.
uint64_t folder_volume(const entry_place& at) {
    scoped_handle reopened;
    HANDLE folder = at.held;
    if (!folder) {
        const std::wstring path = at.form == VOLUME_NAME_DOS && !at.folder.empty() ? at.folder
                                  : !at.folder_object.empty()                       ? L"\\\\?\\GLOBALROOT" + at.folder_object
                                                                                    : std::wstring();
        reopened.reset(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        folder = reopened.get();
    }
    BY_HANDLE_FILE_INFORMATION bh{};
    if (!folder || folder == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(folder, &bh)) return 0;
    const file_id id = id_of(folder, bh);
    return id.known ? id.volume : 0;
}

// A link that Wine shows to no program, as the host lists it: a file, of its own id.
int describe_unseen(const host_link& link, uint64_t volume, struct file_info& info) {
    info = {};
    info.kind = kind_file;
    info.reparse_point = 1;
    info.link_stays = link_unseen;
    info.write_time = link.write_time;
    info.links = 1;
    info.id = {volume, link.inode, true, 0};
    return kind_file;
}

// Under Wine, what the host tells of a link the Windows views found: its own id in place of what
// it names, and why it stays.
void take_host_view(const entry_place& at, struct file_info& info) {
    host_link link;
    if (!info.reparse_point || at.root || !host_link_in(at.folder_object, at.name, link)) return;
    const uint64_t volume = folder_volume(at);
    if (volume == 0) return;
    if (link.leads_nowhere) {
        describe_unseen(link, volume, info);
        return;
    }
    info.named = info.id;
    info.id = {volume, link.inode, true, 0};
    info.link_stays = link.names_folder ? link_reached_through : link_removable;
}

}  // namespace

bool names_another(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

scoped_handle open_entry(const std::wstring& path) {
    return scoped_handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

entry_place place_of(const std::wstring& path) {
    entry_place at;
    at.path = path;
    const std::wstring full = full_path(path);
    if (full.empty()) return at;
    if (is_root(full)) {
        at.root = true;
        return at;
    }
    std::wstring text = full;
    while (text.back() == L'\\') text.pop_back();
    const size_t cut = text.rfind(L'\\');
    at.name = text.substr(cut + 1);
    const scoped_handle folder(CreateFileW(text.substr(0, cut + 1).c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder) locate_folder(folder.get(), at);
    return at;
}

entry_place place_in(HANDLE folder, const std::wstring& path, const std::wstring& name) {
    entry_place at;
    at.path = path;
    at.name = name;
    locate_folder(folder, at);
    at.held = folder;
    return at;
}

place where(HANDLE h, const entry_place& at) {
    if (at.root) return place::same;
    if (at.name.empty()) return place::unknown;
    // Its final path, or where the system tells none (Wine, past MAX_PATH), its object name.
    std::wstring here = at.folder.empty() ? std::wstring() : final_path(h, at.form);
    const std::wstring* folder = &at.folder;
    if (here.empty()) {
        here = at.folder_object.empty() ? std::wstring() : object_name(h);
        folder = &at.folder_object;
    }
    if (here.empty()) return place::unknown;
    // Compared unit for unit: on a file system that tells case apart (Linux under Wine), "job\a"
    // and "Job\a" are two entries, and a link from one to the other stays a link.
    if (here == inside(*folder, at.name) || trimmed_view_of_itself(h, here, *folder, at)) return place::same;
    // The name may be given otherwise than the folder spells it (its case, its short name).
    if (at.name.find_first_of(L"*?") != std::wstring::npos) return place::elsewhere;
    std::wstring spelt = at.path;
    while (spelt.size() > 1 && (spelt.back() == L'\\' || spelt.back() == L'/')) spelt.pop_back();
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(spelt.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return place::elsewhere;
    FindClose(search);
    if (here != inside(*folder, found.cFileName)) return place::elsewhere;
    // Wine finds a link it shows to no program by that search: what opened is another entry.
    host_link link;
    return found.cFileName != at.name && host_link_in(at.folder_object, at.name, link) ? place::elsewhere
                                                                                      : place::same;
}

int describe_entry(HANDLE h, const entry_place& at, struct file_info& info) {
    info = {};
    BY_HANDLE_FILE_INFORMATION bh{};
    if (!GetFileInformationByHandle(h, &bh)) return kind_missing;
    const place found = where(h, at);
    if (found == place::unknown) {
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return kind_missing;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!(bh.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag))
        tag.ReparseTag = 0;
    // As the folder lists it: Wine marks a Linux link to a folder there, and only there. A root is
    // listed in no folder (Wine marks a drive that is a Linux mount point as a reparse point).
    const DWORD listed = at.root ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(at.path.c_str());
    info.kind = (bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kind_folder : kind_file;
    info.reparse_point = found == place::elsewhere || names_another(bh.dwFileAttributes, tag.ReparseTag) ||
                                 (listed != INVALID_FILE_ATTRIBUTES && names_another(listed, tag.ReparseTag))
                             ? 1
                             : 0;
    if (bh.dwFileAttributes & FILE_ATTRIBUTE_READONLY) info.attributes |= attr_read_only;
    if (bh.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE) info.attributes |= attr_archive;
    if (bh.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) info.attributes |= attr_hidden;
    if (bh.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) info.attributes |= attr_sparse;
    if (info.kind == kind_file) info.size = (static_cast<uint64_t>(bh.nFileSizeHigh) << 32) | bh.nFileSizeLow;
    info.write_time = unix_seconds(bh.ftLastWriteTime);
    info.id = id_of(h, bh);
    info.links = bh.nNumberOfLinks;
    take_host_view(at, info);
    return static_cast<int>(info.kind);
}

int describe_place(const entry_place& at, struct file_info& info) {
    info = {};
    if (const scoped_handle h = open_entry(at.path)) return describe_entry(h.get(), at, info);
    const DWORD error = GetLastError();
    host_link link;
    // Wine finds no such entry, or one that leads round in a loop.
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_CANT_RESOLVE_FILENAME) &&
        !at.root && host_link_in(at.folder_object, at.name, link) && link.leads_nowhere)
        if (const uint64_t volume = folder_volume(at)) return describe_unseen(link, volume, info);
    SetLastError(error);
    return kind_missing;
}

reach reach_of(const entry_place& at) {
    const scoped_handle h = open_entry(at.path);
    if (h && where(h.get(), at) != place::elsewhere) return reach::itself;
    const DWORD error = GetLastError();
    host_link link;
    if (!at.root && host_link_in(at.folder_object, at.name, link) && link.leads_nowhere) return reach::unseen;
    SetLastError(error);
    return h ? reach::through : reach::itself;
}

bool reaches_elsewhere(const entry_place& at) {
    if (reach_of(at) == reach::itself) return false;
    SetLastError(reached_through_error);
    return true;
}

bool replace_and_remove(const std::wstring& path) {
    const std::wstring full = full_path(path);
    const std::wstring target = nt_name(full);
    const size_t cut = full.rfind(L'\\');
    if (target.empty() || cut == std::wstring::npos) return false;
    // In 8-byte units, as the handle in it wants.
    std::vector<uint64_t> buffer((sizeof(FILE_RENAME_INFO) + target.size() * sizeof(WCHAR)) / 8 + 1);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    if (!rename) return false;
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(WCHAR));
    std::copy(target.begin(), target.end(), rename->FileName);
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::wstring own = full.substr(0, cut + 1) + L"~olvex-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(GetTickCount64() + attempt) + L".tmp";
        // Deleted as it closes, under whichever name it then has.
        const scoped_handle made(CreateFileW(own.c_str(), DELETE | SYNCHRONIZE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (!made) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            break;
        }
        if (SetFileInformationByHandle(made.get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size() * 8)))
            return true;
        break;
    }
    SetLastError(reached_through_error);
    return false;
}

}  // namespace vandel::win32
