// Win32 links as the host below Wine lists them: Wine's own exports turn a folder's name into the
// host's path and start the host's find, which writes what it finds to a file of ours.
#include "vandel/win32/host_links.h"
#include "vandel/win32/file_ids.h"
#include "vandel/wine.h"

#include <cstdlib>
#include <string_view>

namespace vandel::win32 {

namespace {

// Wine's exports, in the form Wine 7 and later give them.
struct counted_text {
    USHORT length;
    USHORT maximum;
    const wchar_t* text;
};
struct object_attributes {
    ULONG length;
    HANDLE root;
    const counted_text* name;
    ULONG attributes;
    void* security;
    void* quality;
};
using to_unix_fn = LONG(CDECL*)(const object_attributes*, char*, ULONG*, UINT);
using spawn_fn = LONG(CDECL*)(char* const*, int);
using version_fn = const char*(CDECL*)();

constexpr UINT existing = 1;  // FILE_OPEN: the name must be there

struct wine_exports {
    to_unix_fn to_unix = nullptr;
    spawn_fn spawn = nullptr;
};

FARPROC export_of(const char* name) {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? GetProcAddress(ntdll, name) : nullptr;
}

template <class F>
F as(FARPROC f) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(f));
}

const wine_exports& exports() {
    static const wine_exports found = [] {
        wine_exports e;
        const auto version = as<version_fn>(export_of("wine_get_version"));
        // Older Wines took other arguments here.
        if (!version || std::atoi(version()) < 7) return e;
        e.to_unix = as<to_unix_fn>(export_of("wine_nt_to_unix_file_name"));
        e.spawn = as<spawn_fn>(export_of("__wine_unix_spawnvp"));
        return e;
    }();
    return found;
}

}  // namespace

std::string host_path(const std::wstring& name) {
    const wine_exports& wine = exports();
    if (!wine.to_unix || name.empty() || name.size() * sizeof(wchar_t) > 0xFFFE) return {};
    const counted_text text{static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                            static_cast<USHORT>(name.size() * sizeof(wchar_t)), name.c_str()};
    const object_attributes attributes{sizeof(object_attributes), nullptr, &text, 0x40 /* case-insensitive */,
                                       nullptr, nullptr};
    std::string path(1024, '\0');
    for (;;) {
        ULONG size = static_cast<ULONG>(path.size());
        const LONG status = wine.to_unix(&attributes, path.data(), &size, existing);
        if (status == 0) {
            path.resize(std::char_traits<char>::length(path.c_str()));
            return path;
        }
        // Too small a buffer: the size it needs.
        if (static_cast<ULONG>(status) != 0xC0000023 || size <= path.size()) return {};
        path.assign(size, '\0');
    }
}

bool run_on_host(const std::vector<std::string>& argv) {
    const spawn_fn spawn = exports().spawn;
    if (!spawn || argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return spawn(args.data(), 1) == 0;
}

namespace {

std::string utf8_of(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n <= 0 || WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                      out.data(), n, nullptr, nullptr) != n)
        return {};
    return out;
}

// Returns the name as Wine shows it; empty for a name that is no UTF-8 (Wine shows it otherwise).
std::wstring name_of(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                      nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n <= 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                      out.data(), n) != n)
        return {};
    return out;
}

// Runs the host's find on start with its expression, the paths passed as arguments (never read
// by a shell), and returns what it printed to its file; false when it failed.
bool run_find(const std::string& start, const char* expression, std::string& printed) {
    printed.clear();
    if (start.empty()) return false;
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD n = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (n == 0 || n >= folder.size()) return false;
    folder.resize(n);
    scoped_handle file;
    for (unsigned attempt = 0; attempt < 16 && !file; ++attempt) {
        const std::wstring name = folder + L"~olvex-links-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(GetCurrentThreadId()) + L"-" +
                                  std::to_wstring(GetTickCount64() + attempt) + L".tmp";
        file.reset(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (!file && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    const std::string out = file ? host_path(object_name(file.get())) : std::string();
    if (out.empty()) return false;
    const std::string script = std::string("exec find \"$0\" ") + expression + " -fprintf \"$1\" '%i/%Y/%T@/%f\\0' 2>/dev/null";
    if (!run_on_host({"/bin/sh", "-c", script, start, out})) return false;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got != 0) printed.append(buffer, got);
    return true;
}

// Reads find's records: inode, the kind of what the link names, the link's time, its name.
void read_links(const std::string& printed, std::vector<host_link>& out) {
    for (size_t at = 0; at < printed.size();) {
        size_t end = printed.find('\0', at);
        if (end == std::string::npos) end = printed.size();
        const std::string_view record(printed.data() + at, end - at);
        at = end + 1;
        const size_t kind = record.find('/'), time = kind == std::string_view::npos ? kind : record.find('/', kind + 1),
                     name = time == std::string_view::npos ? time : record.find('/', time + 1);
        if (name == std::string_view::npos || time != kind + 2) continue;
        host_link link;
        link.name = name_of(record.substr(name + 1));
        if (link.name.empty()) continue;
        link.inode = std::strtoull(std::string(record.substr(0, kind)).c_str(), nullptr, 10);
        link.write_time = std::strtoll(std::string(record.substr(time + 1, name - time - 1)).c_str(), nullptr, 10);
        const char names = record[kind + 1];
        link.names_folder = names == 'd';
        // Missing (N), a loop (L), or out of the host's reach (?): Wine lists none of them.
        link.leads_nowhere = names == 'N' || names == 'L' || names == '?';
        out.push_back(std::move(link));
    }
}

struct listed {
    const std::wstring* folder = nullptr;
    const std::vector<host_link>* links = nullptr;
};
thread_local listed current;

}  // namespace

bool host_lists_links() {
    if (!under_wine()) return false;
    static const bool lists = [] {
        // GNU find writes where it is told; others don't know -fprintf.
        std::string printed;
        return run_find("/", "-maxdepth 0 -type d", printed) && !printed.empty();
    }();
    return lists;
}

bool host_links(const std::wstring& folder, std::vector<host_link>& out) {
    out.clear();
    if (!host_lists_links()) return false;
    std::string printed;
    if (!run_find(host_path(folder), "-mindepth 1 -maxdepth 1 -type l", printed)) return false;
    read_links(printed, out);
    return true;
}

bool host_link_in(const std::wstring& folder, const std::wstring& name, host_link& link) {
    link = {};
    if (!host_lists_links() || name.empty() || name.find_first_of(L"/\\") != std::wstring::npos) return false;
    if (current.folder && *current.folder == folder) {
        for (const host_link& l : *current.links)
            if (l.name == name) {
                link = l;
                return true;
            }
        return false;
    }
    const std::string start = host_path(folder), entry = utf8_of(name);
    std::string printed;
    if (start.empty() || entry.empty() || !run_find(start + "/" + entry, "-maxdepth 0 -type l", printed)) return false;
    std::vector<host_link> found;
    read_links(printed, found);
    if (found.size() != 1 || found[0].name != name) return false;
    link = std::move(found[0]);
    return true;
}

host_listing::host_listing(const std::wstring& folder, const std::vector<host_link>& links) {
    current = {&folder, &links};
}

host_listing::~host_listing() { current = {}; }

}  // namespace vandel::win32
