// Win32 folder handles: a folder opened with FILE_FLAG_OPEN_REPARSE_POINT and held without delete
// sharing; its entries listed through the handle, described by their volume's identity and file id.
#include "vandel/folder_handle.h"
#include "vandel/win32/entry_views.h"
#include "vandel/win32/host_links.h"
#include "vandel/win32/windows.h"

#include <algorithm>
#include <vector>

namespace vandel {

namespace {

using win32::scoped_handle;

// Opens the folder at p to hold it: listing allowed, renaming and deleting it refused to anyone.
scoped_handle open_folder(const std::wstring& p) {
    return scoped_handle(CreateFileW(p.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Describes the entry at `at` without following it; kind_missing when it can't be opened.
int describe(const win32::entry_place& at, struct file_info& info) { return win32::describe_place(at, info); }

}  // namespace

bool folder_handle::open(const std::wstring& path) {
    close();
    // Held in the form the system takes as written: the names of its entries are joined to it
    // as listed, and "report." is never taken for "report".
    const std::wstring p = verbatim_system_path(path);
    if (p.empty() || p.find(L'\0') != std::wstring::npos) return false;
    scoped_handle h = open_folder(p);
    struct file_info info;
    if (!h || win32::describe_entry(h.get(), win32::place_of(p), info) != kind_folder || info.reparse_point)
        return false;
    handle_ = h.release();
    id_ = info.id;
    path_ = p;
    return true;
}

bool folder_handle::open(const folder_handle& parent, const std::wstring& name) {
    if (!parent.is_open() || !is_entry_name(name)) {
        close();
        return false;
    }
    std::wstring p = parent.entry_path(name);
    scoped_handle h = open_folder(p);
    struct file_info info;
    // Entered only where it is the folder's own entry, not what a link in its place names. A mount
    // point is a reparse point too: the walk never leaves the volume.
    if (!h || win32::describe_entry(h.get(), win32::place_in(parent.handle_, p, name), info) != kind_folder ||
        info.reparse_point || info.id.volume != parent.id_.volume) {
        close();
        return false;
    }
    close();
    handle_ = h.release();
    id_ = info.id;
    path_ = std::move(p);
    return true;
}

void folder_handle::close() {
    if (handle_ != closed_handle) CloseHandle(handle_);
    handle_ = closed_handle;
    id_ = file_id();
    path_.clear();
}

int64_t folder_handle::list(std::vector<folder_entry>& out) const {
    if (!is_open()) return -1;
    std::vector<unsigned char> buffer(64 * 1024);
    win32::entry_place at = win32::place_in(handle_, std::wstring(), std::wstring());
    // Under Wine, its links as the host lists them, once for all its entries.
    std::vector<win32::host_link> links;
    win32::host_links(at.folder_object, links);
    const win32::host_listing listing(at.folder_object, links);
    std::vector<std::wstring> listed;
    int64_t added = 0;
    for (FILE_INFO_BY_HANDLE_CLASS cls = FileIdBothDirectoryRestartInfo;; cls = FileIdBothDirectoryInfo) {
        if (!GetFileInformationByHandleEx(handle_, cls, buffer.data(), static_cast<DWORD>(buffer.size()))) {
            if (GetLastError() != ERROR_NO_MORE_FILES) return -1;
            break;
        }
        for (size_t at_byte = 0;;) {
            const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at_byte);
            folder_entry entry;
            entry.name.assign(e->FileName, e->FileNameLength / sizeof(wchar_t));
            if (is_entry_name(entry.name)) {
                // The listing's word that it is a link stands, whatever the entry itself says (a
                // reparse point's tag is listed in place of its extended attributes' size).
                const bool listed_link = win32::names_another(e->FileAttributes, e->EaSize);
                at.path = entry_path(entry.name);
                at.name = entry.name;
                if (describe(at, entry.info) == kind_missing && GetLastError() == ERROR_FILE_NOT_FOUND) {
                    // Gone before it was looked at.
                } else {
                    if (listed_link) entry.info.reparse_point = 1;
                    if (!links.empty()) listed.push_back(entry.name);
                    out.push_back(std::move(entry));
                    ++added;
                }
            }
            if (e->NextEntryOffset == 0) break;
            at_byte += e->NextEntryOffset;
        }
    }
    // The links Wine lists to no program, which a removal of this folder would meet.
    for (const win32::host_link& link : links) {
        if (!link.leads_nowhere || std::find(listed.begin(), listed.end(), link.name) != listed.end()) continue;
        folder_entry entry;
        entry.name = link.name;
        at.path = entry_path(entry.name);
        at.name = entry.name;
        if (describe(at, entry.info) != kind_file) continue;  // gone, or no more such a link
        out.push_back(std::move(entry));
        ++added;
    }
    return added;
}

int folder_handle::entry(const std::wstring& name, struct file_info& info) const {
    info = {};
    if (!is_open() || !is_entry_name(name)) return kind_missing;
    const std::wstring p = entry_path(name);
    return describe(win32::place_in(handle_, p, name), info);
}

bool folder_handle::rename(const std::wstring& from, const std::wstring& to) const {
    if (!is_open() || !is_entry_name(from) || !is_entry_name(to)) return false;
    const std::wstring p = entry_path(from);
    // Where the system reaches through a link, it would move what the link names.
    if (win32::reaches_elsewhere(win32::place_in(handle_, p, from))) return false;
    return MoveFileExW(p.c_str(), entry_path(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool folder_handle::remove(const std::wstring& name, bool folder) const {
    if (!is_open() || !is_entry_name(name)) return false;
    const std::wstring p = entry_path(name);
    return folder ? detail::remove_folder(p) : detail::delete_file(p);
}

bool folder_handle::set_attributes(const std::wstring& name, int flags) const {
    struct file_info info;
    if (entry(name, info) == kind_missing) return false;
    if (info.reparse_point) return (flags & attr_read_only) == 0;
    return set_file_attributes(entry_path(name), flags);
}

bool folder_handle::lift_read_only(const std::wstring& name, lifted_protection& lifted) const {
    lifted = {};
    struct file_info info;
    if (entry(name, info) == kind_missing) return false;
    if (info.reparse_point || !(info.attributes & attr_read_only)) return true;
    const std::wstring p = entry_path(name);
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    if (!(a & FILE_ATTRIBUTE_READONLY)) return true;
    if (!SetFileAttributesW(p.c_str(), win32::settable_attributes(a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))))
        return false;
    lifted.id = info.id;
    lifted.was = a;
    return true;
}

bool folder_handle::put_back(const std::wstring& name, const lifted_protection& lifted) const {
    if (!lifted.id.known) return true;
    struct file_info info;
    // Gone, or another one in its place: nothing of this entry stays to protect.
    if (entry(name, info) == kind_missing || info.id != lifted.id) return true;
    const std::wstring p = entry_path(name);
    const DWORD now = GetFileAttributesW(p.c_str());
    if (now != INVALID_FILE_ATTRIBUTES &&
        SetFileAttributesW(p.c_str(), win32::settable_attributes(now | FILE_ATTRIBUTE_READONLY)))
        return true;
    detail::note_left_unprotected(p);
    return false;
}

}  // namespace vandel
