// Win32 overwrite reach: what the system tells of the file and its volume, judged by reach_of.
#include "vandel/overwrite_reach.h"
#include "vandel/files.h"
#include "vandel/numbers.h"
#include "vandel/strings.h"
#include "vandel/win32/nt_volume.h"
#include "vandel/win32/overwrite_rules.h"
#include "vandel/win32/windows.h"
#include "vandel/wine.h"

#include <winioctl.h>

namespace vandel {

namespace win32 {

namespace {

std::wstring with(const std::wstring& file_system, const std::wstring& what) {
    return file_system.empty() ? what : file_system + L", " + what;
}

}  // namespace

overwrite_reach_info wine_reach(const std::wstring& file_system) {
    overwrite_reach_info unknown(overwrite_reach::unknown, file_system);
    unknown.through_wine = true;
    return unknown;
}

overwrite_reach_info reach_of(const file_facts& facts) {
    const std::wstring& fs = facts.file_system;
    // A server names the file system it serves from ("NTFS" whatever it stores on): that says
    // nothing of where it writes.
    if (facts.remote) return {overwrite_reach::unknown, with(fs, L"on the network")};
    // Wine names every Linux file system "NTFS": the name is no rule's ground.
    if (facts.wine) return wine_reach(fs);
    const std::wstring name = to_upper(fs);
    if (name != L"NTFS" && name != L"FAT" && name != L"FAT32" && name != L"EXFAT") return {overwrite_reach::unknown, fs};
    if (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // WOF keeps the content compressed in a stream of its own; dedup keeps it in a chunk store
        // that other files share, where it stays whatever is written to this one.
        if (facts.reparse_tag == IO_REPARSE_TAG_WOF) return {overwrite_reach::elsewhere, with(fs, L"compressed")};
        if (facts.reparse_tag == IO_REPARSE_TAG_DEDUP) return {overwrite_reach::shared, with(fs, L"deduplicated")};
        // A link's tag says nothing of data (and a link is never written). Any other tag, or one
        // that couldn't be read, hands the data to a filter that places it itself (cloud files,
        // storage tiers, container layers).
        if (!IsReparseTagNameSurrogate(facts.reparse_tag))
            return {overwrite_reach::unknown,
                    with(fs, L"reparse point 0x" + int_to_text<std::wstring>(facts.reparse_tag, 2, 8))};
    }
    // NTFS may write a rewritten unit of such a file to new clusters.
    if (facts.attributes & FILE_ATTRIBUTE_COMPRESSED) return {overwrite_reach::elsewhere, with(fs, L"compressed")};
    if (facts.attributes & FILE_ATTRIBUTE_SPARSE_FILE) return {overwrite_reach::elsewhere, with(fs, L"sparse")};
    if (facts.attributes & FILE_ATTRIBUTE_ENCRYPTED) return {overwrite_reach::elsewhere, with(fs, L"encrypted")};
    if (facts.resident && name == L"NTFS") return {overwrite_reach::in_metadata, fs};
    return {overwrite_reach::in_place, fs};
}

overwrite_reach_info fill_reach(const file_facts& facts) {
    if (facts.remote || facts.wine) return reach_of(facts);
    return overwrite_reach_info(overwrite_reach::in_place, facts.file_system);
}

namespace {

struct fs_device {
    DWORD type;
    ULONG characteristics;
};
constexpr int fs_device_class = 4;
constexpr ULONG remote_device = 0x10;  // FILE_REMOTE_DEVICE

// Reads whether the volume that holds the open file is on the network, by its device's
// characteristics, which a network redirector marks so (for mapped drives too); false when the
// system does not say.
bool volume_remote(HANDLE file, bool& remote) {
    fs_device device{};
    if (!query_volume(file, &device, sizeof device, fs_device_class)) return false;
    remote = (device.characteristics & remote_device) || device.type == FILE_DEVICE_NETWORK_FILE_SYSTEM;
    return true;
}

// Returns whether the system says the open file's data has no clusters: resident data never has
// extents, and a stream without any allocation ends before its first cluster.
bool without_clusters(HANDLE file) {
    STARTING_VCN_INPUT_BUFFER from{};
    RETRIEVAL_POINTERS_BUFFER runs{};
    DWORD got = 0;
    if (DeviceIoControl(file, FSCTL_GET_RETRIEVAL_POINTERS, &from, sizeof from, &runs, sizeof runs, &got, nullptr))
        return runs.ExtentCount == 0;
    return GetLastError() == ERROR_HANDLE_EOF;
}

}  // namespace

bool read_volume_facts(HANDLE file, const std::wstring& path, file_facts& facts) {
    wchar_t file_system[MAX_PATH + 1] = {};
    const bool told = GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, nullptr, file_system,
                                                    MAX_PATH + 1) &&
                      volume_remote(file, facts.remote);
    facts.file_system = file_system;
    facts.remote = facts.remote || is_unc_path(path, path_style::windows);
    facts.wine = under_wine();
    return told;
}

}  // namespace win32

overwrite_reach_info find_overwrite_reach(const folder_handle& folder, const std::wstring& name, below_memory*) {
    const std::wstring path = folder.entry_path(name);
    // Opened for its attributes only: no access a wipe could be refused for, and never followed.
    const win32::scoped_handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                                nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    win32::file_facts facts;
    if (!file || !win32::read_volume_facts(file.get(), path, facts) || !GetFileInformationByHandle(file.get(), &info))
        return {overwrite_reach::unknown, facts.file_system};
    facts.attributes = info.dwFileAttributes;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if ((facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag))
        facts.reparse_tag = tag.ReparseTag;
    const bool empty = info.nFileSizeHigh == 0 && info.nFileSizeLow == 0;
    facts.resident = !empty && !facts.remote && win32::without_clusters(file.get());
    return win32::reach_of(facts);
}

bool read_places(const file_stream&, std::vector<file_place>&) { return false; }

// Nothing below a volume is looked into here: no holding file is ever found.
bool holding_file_kept(const holding_file&) { return false; }

}  // namespace vandel
