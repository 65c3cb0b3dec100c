// Win32 side of the test sandbox: wide-character file calls only, inside the temporary folder.
#include "tests/support/sandbox.h"
#include "vandel/files.h"
#include "vandel/folders.h"
#include "vandel/win32/file_ids.h"
#include "vandel/win32/host_links.h"
#include "vandel/win32/windows.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace oblivar::test {

namespace {

std::string narrow_for_message(const std::wstring& w) {
    std::string s;
    // Each non-ASCII character becomes one '?', so a path with one accented letter prints with one
    // '?' in its place.
    for (wchar_t c : w) s += (c < 0x80) ? static_cast<char>(c) : '?';
    return s;
}

std::wstring full_path(const std::wstring& p) {
    // The first call with no buffer returns the length needed, terminator included. The second
    // call returns the length without the terminator, so resize drops it. A path the system can't
    // expand is returned as given.
    DWORD n = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (n == 0) return p;
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(p.c_str(), n, out.data(), nullptr);
    out.resize(n);
    return out;
}

// The process's temporary folder with its trailing separator, however long; empty when the system
// can't say.
std::wstring temp_folder() {
    std::wstring out;
    // The result of known_folder is not checked; out stays empty when the folder can't be found.
    vandel::known_folder(vandel::folder_temp, out);
    return out;
}

std::wstring lower(std::wstring s) {
    // Folds only A to Z, so the comparisons built on it ignore case for ASCII letters only.
    for (auto& c : s)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return s;
}

}  // namespace

wchar_t native_separator() { return L'\\'; }

sandbox::sandbox() {
    const std::wstring base = temp_folder();
    // Under Wine every other drive may reach the host; tests live on the prefix's C: only.
    if (base.size() < 3 || (base[0] != L'C' && base[0] != L'c') || base[1] != L':') {
        std::fprintf(stderr, "sandbox: temporary folder %s is not on C:\n", narrow_for_message(base).c_str());
        std::abort();
    }
    // The process id, a counter shared by all sandboxes of the process and the tick count vary the
    // name. A name that is already taken makes CreateDirectoryW fail, and the next attempt uses
    // the next counter value.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[64];
        std::swprintf(name, 64, L"oblivar-test-%lu-%u-%lu", GetCurrentProcessId(), counter++, GetTickCount());
        std::wstring dir = base + name;
        if (CreateDirectoryW(dir.c_str(), nullptr)) {
            // root_ is stored in full form, which is the form contains() compares against.
            root_ = full_path(dir);
            return;
        }
    }
    std::fprintf(stderr, "sandbox: cannot create a folder in %s\n", narrow_for_message(base).c_str());
    std::abort();
}

sandbox::sandbox(const std::wstring& existing) : adopted_(true) {
    // Both sides are lowercased for the prefix test. The ".." check runs on existing as given,
    // before any resolution could remove such a step.
    const std::wstring base = lower(full_path(temp_folder()));
    const std::wstring full = full_path(existing);
    const std::wstring f = lower(full);
    const DWORD attributes = GetFileAttributesW(full.c_str());
    // The folder must be on C:, strictly longer than base and start with it. Since base ends with
    // a separator, the match ends at a folder boundary. It must also exist, be a directory and not
    // be a reparse point (a junction or folder link).
    if (base.size() < 3 || base[0] != L'c' || base[1] != L':' || existing.find(L"..") != std::wstring::npos ||
        f.size() <= base.size() || f.compare(0, base.size(), base) != 0 || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::fprintf(stderr, "sandbox: %s is no folder in the temporary folder\n", narrow_for_message(full).c_str());
        std::abort();
    }
    root_ = full;
}

sandbox::~sandbox() {
    // An adopted folder belongs to the process that made it, so it is left in place.
    if (!adopted_) remove_tree(root_);
}

bool sandbox::contains(const std::wstring& p) const {
    std::wstring full = full_path(p);
    // full_path makes a relative p absolute and drops "." and ".." steps. When it changed more
    // than case, any p holding ".." is refused, and so is a name such as "a..b".
    if (full != p && lower(full) != lower(p)) {
        // A relative path or one with "." / ".." steps: judge what it resolves to, and refuse ".." outright.
        if (p.find(L"..") != std::wstring::npos) return false;
    }
    std::wstring r = lower(root_), f = lower(full);
    // f must start with root, be longer than root plus one character and have a backslash right
    // after root. With root C:\t\x, c:\t\x\a passes, while c:\t\x itself and c:\t\xy are refused.
    return f.size() > r.size() + 1 && f.compare(0, r.size(), r) == 0 && f[r.size()] == L'\\';
}

void write_bytes(const std::wstring& path, const std::string& bytes) {
    // Share mode 0 keeps every other opener out while writing; CREATE_ALWAYS truncates an existing
    // file.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot create " << narrow_for_message(path) << ": error " << GetLastError();
        return;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // Each piece is at most 1 MiB, so its count fits a DWORD. A write that reports 0 bytes
        // counts as a failure, so the loop can't spin on it.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD wrote = 0;
        if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            ADD_FAILURE() << "cannot write " << narrow_for_message(path) << ": error " << GetLastError();
            break;
        }
        done += wrote;
    }
    CloseHandle(h);
}

std::string read_bytes(const std::wstring& path) {
    std::string out;
    // Sharing everything lets the file be read while a stream in the test still holds it open.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot open " << narrow_for_message(path) << ": error " << GetLastError();
        return out;
    }
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

// GetFileAttributesW reports a reparse point itself rather than its target, which is what makes a
// dangling link count as existing.
bool path_exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool is_directory(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    // A junction or folder link has the directory bit too, but it is not counted as a folder here,
    // the same rule list_tree and remove_tree follow.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

void make_dirs(const std::wstring& path) {
    // Starts at 3 to skip the drive root "C:\". Each separator ends a prefix that is created
    // parent first, so "C:\a\b" makes "C:\a" and then "C:\a\b". A prefix that already exists is
    // not an error.
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\' || path[i] == L'/') {
            std::wstring part = path.substr(0, i);
            if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                ADD_FAILURE() << "cannot create folder " << narrow_for_message(part) << ": error " << GetLastError();
                return;
            }
        }
    }
}

// The path in "\\?\" form, which the system takes beyond MAX_PATH.
static std::wstring long_form(const std::wstring& path) {
    // A path already in long form, or one that doesn't start with a drive letter and colon (a UNC
    // or relative path), is returned unchanged. Slashes are changed because "\\?\" paths are
    // passed to the system without normalizing.
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.size() < 3 || path[1] != L':') return path;
    std::wstring p = path;
    std::replace(p.begin(), p.end(), L'/', L'\\');
    return L"\\\\?\\" + p;
}

std::vector<std::wstring> list_tree(const std::wstring& root) {
    std::vector<std::wstring> out;
    // The walk is held in a std::function so the lambda can call itself for each subfolder.
    std::function<void(const std::wstring&, const std::wstring&)> walk = [&](const std::wstring& dir,
                                                                               const std::wstring& rel) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return;
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            // Reparse points are listed as plain names and never walked into, so a link cannot
            // lead the listing out of the tree.
            bool dir_entry = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                             !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
            if (dir_entry) {
                out.push_back(rel + name + L"/");
                walk(dir + L"\\" + name, rel + name + L"/");
            } else {
                out.push_back(rel + name);
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    };
    // Names as listed: "dir." is not read as "dir" (where a doubled separator is no longer one).
    std::wstring top = long_form(root);
    while (top.size() > 7 && top.back() == L'\\') top.pop_back();
    walk(top, L"");
    // Sorted, so tests can compare with a fixed list whatever order the system lists in.
    std::sort(out.begin(), out.end());
    return out;
}

void make_deep_tree(const std::wstring& path, const std::wstring& name, int levels, const std::string& bytes) {
    // The long form lets the path grow past MAX_PATH as each level is appended.
    std::wstring p = long_form(path);
    for (int i = 0; i < levels; ++i) {
        p += L"\\" + name;
        if (!CreateDirectoryW(p.c_str(), nullptr)) {
            ADD_FAILURE() << "cannot make a deep tree in " << narrow_for_message(path) << ": error " << GetLastError();
            return;
        }
    }
    // The leaf is written through the same long-form path, which may already be past MAX_PATH.
    write_bytes(p + L"\\leaf", bytes);
}

void remove_tree(const std::wstring& given) {
    const std::wstring path = long_form(given);
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return;
    // The read-only attribute is cleared first, since the system refuses to delete read-only files
    // and folders.
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    // Only real folders are walked into. Their contents go before the folder itself, because
    // RemoveDirectoryW removes only empty folders.
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = fd.cFileName;
                if (name != L"." && name != L"..") remove_tree(path + L"\\" + name);
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(path.c_str());
    } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(path.c_str());  // a junction or folder link: the link only
    } else {
        DeleteFileW(path.c_str());
    }
}

void set_write_time(const std::wstring& path, int64_t unix_seconds) {
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot open " << narrow_for_message(path) << ": error " << GetLastError();
        return;
    }
    // FILETIME counts 100 ns ticks from its own epoch, and the constant is the 1970 point on that
    // scale. Each second adds 10,000,000 ticks, and a negative count subtracts them.
    const int64_t ticks = unix_seconds * 10000000 + 116444736000000000LL;
    // The tick count is split into its low and high 32 bits, the two DWORDs of a FILETIME.
    FILETIME ft{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
    // nullptr leaves the creation and access times as they are; only the last-write time changes.
    if (!SetFileTime(h, nullptr, nullptr, &ft)) ADD_FAILURE() << "cannot set the time: error " << GetLastError();
    CloseHandle(h);
}

bool make_link(const std::wstring& link, const std::wstring& target, bool folder) {
    // The unprivileged flag lets the link be made without administrator rights where the system
    // allows that.
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    // Wine reports success without making a link: believe only what the file system shows.
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) return false;
    const DWORD a = GetFileAttributesW(link.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

scoped_host_link::scoped_host_link(const std::wstring& link, const std::string& target) {
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder handle. The folder's object name is
    // then turned into its host path, and the link is made inside that path.
    const vandel::win32::scoped_handle folder(CreateFileW(vandel::directory_part(full_path(link)).c_str(),
                                                          FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const std::string host = folder ? vandel::win32::host_path(vandel::win32::object_name(folder.get())) : std::string();
    const std::wstring name = vandel::file_name_part(link, true);
    std::string name_bytes;
    // Each non-ASCII character becomes '?', and the next check then refuses the name.
    for (wchar_t c : name) name_bytes.push_back(c < 0x80 ? static_cast<char>(c) : '?');  // names of tests are ASCII
    // Without a host path or with a name that can't be passed on, made_ stays false and the
    // destructor does nothing.
    if (host.empty() || name_bytes.find('?') != std::string::npos) return;
    host_ = host + "/" + name_bytes;
    // "--" stops ln from reading a target or path that starts with '-' as an option. The target is
    // passed as given, so Linux reads it relative to the link's folder.
    made_ = vandel::win32::run_on_host({"/bin/ln", "-s", "--", target, host_});
}

scoped_host_link::~scoped_host_link() {
    // Removes only a link this object made, through the host as well.
    if (made_) vandel::win32::run_on_host({"/bin/rm", "-f", "--", host_});
}

bool make_fifo(const std::wstring&) { return false; }

// CreateHardLinkW returns nonzero on success.
bool make_hard_link(const std::wstring& link, const std::wstring& target) {
    return CreateHardLinkW(link.c_str(), target.c_str(), nullptr) != 0;
}

}  // namespace oblivar::test
