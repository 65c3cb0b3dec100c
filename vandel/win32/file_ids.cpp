// Win32 file ids: the volume's identity by GetFinalPathNameByHandleW (or the open file's own name
// where that gives none), the file's 128-bit id by FileIdInfo, and the numbers that stand for
// volumes in this process.
#include "vandel/win32/file_ids.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace vandel::win32 {

namespace {

// Windows 8 and later; older systems refuse the class, and the 64-bit index serves.
constexpr auto file_id_info_class = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
struct file_id_info {
    ULONGLONG volume_serial;
    unsigned char id[16];
};

constexpr int object_name_information = 1;

std::atomic<volume_namer*> installed{nullptr};

// Returns path up to the separator that ends its count-th component after skip units.
std::wstring components(const std::wstring& path, size_t skip, int count) {
    size_t at = skip;
    for (int i = 0; i < count && at != std::wstring::npos; ++i) at = path.find(L'\\', at + 1);
    return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

// Returns the number that stands for the volume of that identity in this process (from 1).
uint64_t volume_number(const std::wstring& identity) {
    static std::mutex lock;
    static std::map<std::wstring, uint64_t> numbers;
    const std::lock_guard<std::mutex> hold(lock);
    return numbers.emplace(identity, numbers.size() + 1).first->second;
}

uint64_t low_half(const unsigned char (&id)[16]) {
    uint64_t v = 0;
    std::memcpy(&v, id, 8);
    return v;
}

uint64_t high_half(const unsigned char (&id)[16]) {
    uint64_t v = 0;
    std::memcpy(&v, id + 8, 8);
    return v;
}

}  // namespace

std::wstring final_path(HANDLE h, DWORD kind) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int tries = 0; tries < 4; ++tries) {
        const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), kind);
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.assign(n + 1, L'\0');  // it grew meanwhile, or the first buffer was short
    }
    return {};
}

std::wstring object_name(HANDLE h) {
    using query_object_fn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const query_object_fn query = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll");
        FARPROC f = ntdll ? GetProcAddress(ntdll, "NtQueryObject") : nullptr;
        return reinterpret_cast<query_object_fn>(reinterpret_cast<void (*)()>(f));
    }();
    struct counted_text {
        USHORT length;
        USHORT maximum;
        const wchar_t* text;
    };
    // Room for the longest name a counted text holds.
    std::vector<unsigned char> buffer(sizeof(counted_text) + 65536 + sizeof(wchar_t));
    ULONG got = 0;
    if (!query || query(h, object_name_information, buffer.data(), static_cast<ULONG>(buffer.size()), &got) < 0)
        return {};
    const auto* name = reinterpret_cast<const counted_text*>(buffer.data());
    return name->text ? std::wstring(name->text, name->length / sizeof(wchar_t)) : std::wstring();
}

volume_namer* set_volume_namer(volume_namer* p) { return installed.exchange(p); }

std::wstring system_volume_of(HANDLE h) {
    // "\\?\Volume{...}\path": the mount manager's name for the volume.
    const std::wstring guid = components(final_path(h, VOLUME_NAME_GUID), 3, 1);
    if (!guid.empty()) return guid;
    std::wstring root;
    const std::wstring dos = final_path(h, VOLUME_NAME_DOS);
    if (dos.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        const std::wstring share = components(dos, 7, 2);  // "\\?\UNC\server\share\path"
        if (!share.empty()) root = L"\\\\" + share.substr(8);
    } else if (dos.size() >= 6 && dos.compare(0, 4, L"\\\\?\\") == 0 && dos[5] == L':') {
        root = dos.substr(4, 2);  // "\\?\E:\path"
    } else {
        // The name the system gave the open file, whatever its length (Wine gives none of the
        // above past MAX_PATH): "\Device\HarddiskVolume3\path", or Wine's "\??\C:\path", whose
        // drive names the same volume as a shorter path there.
        const std::wstring name = object_name(h);
        if (name.size() >= 6 && name.compare(0, 4, L"\\??\\") == 0 && name[5] == L':') {
            root = name.substr(4, 2);
            std::wstring volume(MAX_PATH, L'\0');
            if (GetVolumeNameForVolumeMountPointW((root + L"\\").c_str(), volume.data(), MAX_PATH))
                return components(volume.c_str(), 3, 1);
        } else if (name.compare(0, 8, L"\\Device\\") == 0) {
            root = components(name, 0, 2);
        }
    }
    // Where nothing names it (a path of Wine's outside its drives), its serial alone tells it, and
    // a clone beside it would pass for it.
    DWORD serial = 0;
    if (!GetVolumeInformationByHandleW(h, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) serial = 0;
    return root + L"|" + std::to_wstring(serial);
}

file_id id_of(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info) {
    volume_namer* namer = installed.load();
    const std::wstring volume = namer ? namer->volume_of(h) : system_volume_of(h);
    if (volume.empty()) return file_id();
    file_id id;
    file_id_info full{};
    if (GetFileInformationByHandleEx(h, file_id_info_class, &full, sizeof full) &&
        (low_half(full.id) != 0 || high_half(full.id) != 0)) {
        id.index = low_half(full.id);
        id.index_high = high_half(full.id);
    } else {
        id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    id.volume = volume_number(volume);
    id.known = true;
    return id;
}

}  // namespace vandel::win32
