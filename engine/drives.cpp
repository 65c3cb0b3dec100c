/*
 * Answers questions about volumes, physical devices and recycle bins, mostly by asking the
 * provider that targets() returns and shaping its answers into texts, numbers and drive_info
 * records. A device reference is looked up through the provider's paths first and read by its text
 * only when that fails. Paths are matched to volume roots by text where that is plain, and
 * otherwise compared by file identity. The recycle-bin helpers pair the provider's item count with
 * a bounded walk of the bin folder, and name the record file that goes with a deleted item.
 */
#include "engine/drives.h"

#include "engine/targets.h"
#include "vandel/file_stream.h"
#include "vandel/files.h"
#include "vandel/folder_handle.h"
#include "vandel/numbers.h"
#include "vandel/strings.h"

#include <algorithm>

namespace olvex {

namespace {

// Longest text read as a device reference. A path is never cut: a mount point may be of any
// length, and a cut path names another folder.
constexpr size_t max_device_reference = 100;

std::wstring trimmed(const std::wstring& text) { return vandel::trim(text, true, true); }

bool starts_with(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Parses a device reference by its text alone; -1 when it names no device.
int32_t parse_device_number(const std::wstring& text) {
    // Trimmed, lowered and cut to max_device_reference letters first, so the prefixes below match
    // in any case: "  \\.\PhysicalDrive2 " becomes "physicaldrive2" after the next line, and then
    // "2".
    std::wstring t = vandel::to_lower(trimmed(text).substr(0, max_device_reference));
    if (starts_with(t, L"\\\\.\\")) t.erase(0, 4);
    t = vandel::normalize_path(t, vandel::path_style::windows);
    const size_t cut = t.find(L'\\');
    // What follows the first backslash is dropped unless the text starts with one: "drive5\x"
    // leaves "drive5". Text with a leading backslash goes to the number parse whole.
    if (cut != std::wstring::npos && cut != 0) t.erase(cut);
    if (starts_with(t, L"physicaldrive")) {
        t.erase(0, 13);
    } else {
        // "device" is tried before "dev" so that "device3" loses the whole word and does not leave
        // "ice3". A word is taken with a dash ("dev-3") or without one ("dev3"), and only the
        // first word that matches is removed.
        for (const wchar_t* word : {L"device", L"drive", L"dev", L"id"}) {
            const std::wstring w = word;
            if (starts_with(t, w + L"-")) {
                t.erase(0, w.size() + 1);
                break;
            }
            if (starts_with(t, w)) {
                t.erase(0, w.size());
                break;
            }
        }
    }
    int32_t n = -1;
    // A non-positive return from parse_int32 counts as no number, and so does anything above
    // max_device_number; every result is therefore -1 or within 0..max_device_number.
    if (vandel::parse_int32(t, n) <= 0 || n < 0 || n > max_device_number) return -1;
    return n;
}

// The device number that text names, by the provider's paths first, then by its text.
int32_t device_number_of(const std::wstring& text) {
    // The provider's answer is kept only when it lies within range. Any other value, a negative
    // one for an unknown path included, falls back to reading the text.
    const int32_t n = targets().device_number(vandel::trim(text, true, true));
    return (n >= 0 && n <= max_device_number) ? n : parse_device_number(text);
}

// True when folder (rel inside its recycle bin, empty for the bin's own folder) holds a file other
// than the bin's settings within `levels` folder levels. Names are taken as listed; links are
// items of their own: counted, never followed.
bool holds_files(const vandel::folder_handle& folder, const std::wstring& rel, int levels) {
    // A folder that can't be listed counts as holding nothing.
    std::vector<vandel::folder_entry> entries;
    if (folder.list(entries) < 0) return false;
    for (const vandel::folder_entry& e : entries) {
        // A real subfolder never counts itself, only what it holds. A linked folder falls to the
        // else branch and counts as an item.
        if (e.info.kind == vandel::kind_folder && !e.info.reparse_point) {
            vandel::folder_handle sub;
            // Called with levels 3 on the bin's own folder, this lists the bin and two levels of
            // subfolders. A folder met at the last level is not opened and counts for nothing.
            if (levels > 1 && sub.open(folder, e.name) &&
                holds_files(sub, rel + vandel::add_trailing_separator(e.name), levels - 1))
                return true;
        } else if (!is_recycle_bin_setting(rel + e.name)) {
            // Any other entry, file or link, shows that the bin is not empty. A desktop.ini at the
            // bin's top or one level down is passed over, since is_recycle_bin_setting decides by
            // rel.
            return true;
        }
    }
    return false;
}

}  // namespace

// Keeps only a path's first element, in Windows style: both device prefixes go, a lone letter
// gains a colon and a drive is put in capitals. So "\\?\c:\windows" gives "C:" and "d" gives "D:".
// Text that starts with a backslash keeps all of its elements.
std::wstring drive_root_text(const std::wstring& path) {
    std::wstring t = trimmed(path);
    if (starts_with(t, L"\\\\?\\")) t.erase(0, 4);
    if (starts_with(t, L"\\\\.\\")) t.erase(0, 4);
    t = vandel::normalize_path(t, vandel::path_style::windows);
    if (t.size() == 1) t += L':';
    const size_t cut = t.find(L'\\');
    if (cut != std::wstring::npos && cut != 0) t.erase(cut);
    if (t.size() >= 2 && t[1] == L':') t = vandel::to_upper(t);
    return t;
}

// A blank path gives empty text. With device_form the provider's device for the root is returned,
// and an empty root passes through as it is.
std::wstring volume_root(const std::wstring& path, bool device_form) {
    if (trimmed(path).empty()) return std::wstring();
    const std::wstring root = targets().volume_root(path);
    if (!device_form || root.empty()) return root;
    return targets().volume_device(root);
}

bool is_volume_root(const std::wstring& path) {
    const std::wstring root = volume_root(path);
    if (root.empty()) return false;
    // The root as the system lists it, or a drive named by its letter; every other path must be
    // the root folder itself, by identity, so "/mnt/usb/photos" never stands for its volume.
    std::wstring t = trimmed(path);
    // Texts that are equal once trailing separators are dropped are accepted at once. This is the
    // only test made on the path before its prefix is removed.
    if (vandel::remove_trailing_separator(t) == vandel::remove_trailing_separator(root)) return true;
    if (starts_with(t, L"\\\\?\\") || starts_with(t, L"\\\\.\\")) t.erase(0, 4);
    t = vandel::remove_trailing_separator(t, vandel::path_style::windows);
    if (t.size() == 1) t += L':';
    // "e" or "\\.\e:\" becomes "e:" and, in capitals, matches the root "E:". This letter form
    // counts only when the root itself is a two-letter drive.
    if (root.size() == 2 && root[1] == L':' && vandel::to_upper(t) == root) return true;
    struct vandel::file_info given, top;
    // Any other spelling must be a folder with the same file id as the root folder. So
    // "/mnt/usb/photos" fails, while a path that leads to the root folder itself passes.
    return vandel::file_info(path, given) == vandel::kind_folder &&
           vandel::file_info(vandel::add_trailing_separator(root), top) == vandel::kind_folder && given.id == top.id;
}

int32_t drive_kind(const std::wstring& path) {
    const std::wstring root = volume_root(path);
    return root.empty() ? kind_none : targets().volume_kind(root);
}

// kind_unknown gives the caller's fallback. Any kind not listed, kind_none among them, gives empty
// text.
std::wstring drive_type_text(int32_t kind, const std::wstring& fallback) {
    switch (kind) {
    case kind_unknown:
        return fallback;
    case kind_fixed:
        return L"Local Drive";
    case kind_removable:
        return L"Removable Drive";
    case kind_remote:
        return L"Remote Drive";
    case kind_optical:
        return L"ROM Drive";
    case kind_ram:
        return L"Ram Drive";
    default:
        return std::wstring();
    }
}

std::vector<std::wstring> list_volumes() {
    std::vector<std::wstring> out;
    // Empty roots, and roots the provider lists but reports as kind_none, are left out.
    for (const std::wstring& root : targets().volume_roots())
        if (!root.empty() && targets().volume_kind(root) != kind_none) out.push_back(root);
    return out;
}

std::vector<std::wstring> list_physical_devices(bool numbers_only) {
    std::vector<std::wstring> out;
    for (int32_t n : targets().device_numbers()) {
        // Numbers outside 0..max_device_number are skipped. In path form a device without a path
        // is skipped as well, so the two forms can differ in length.
        if (n < 0 || n > max_device_number) continue;
        if (numbers_only)
            out.push_back(std::to_wstring(n));
        else if (std::wstring p = targets().device_path(n); !p.empty())
            out.push_back(p);
    }
    return out;
}

std::wstring parse_device_id(const std::wstring& text, bool number_only) {
    const int32_t n = device_number_of(text);
    if (n < 0) return std::wstring();
    return number_only ? std::to_wstring(n) : targets().device_path(n);
}

bool query_device_info(const std::wstring& reference, drive_info& out, bool list_volumes) {
    // out is reset first, so after any false return it holds nothing from an earlier call.
    out = drive_info();
    out.is_volume = false;
    const int32_t n = device_number_of(reference);
    if (n < 0) return false;
    target_provider& t = targets();
    device_figures figures;
    const int32_t found = t.device_details(n, figures);
    // A result of 2 returns false with out still reset. Any other non-zero result returns false
    // with id, path and is_system filled but the figures left as reset.
    if (found == 2) return false;
    out.kind = kind_unknown;
    out.id = std::to_wstring(n);
    out.path = t.device_path(n);
    out.is_system = t.is_system_device(n);
    if (found != 0) return false;
    out.size = figures.size;
    out.sector_size = figures.sector_size;
    out.detail = figures.serial;
    if (list_volumes) {
        // The parameter list_volumes hides the function of that name, hence the qualified call.
        // Each volume whose devices include this id adds its root. kind comes from the last such
        // volume, and is_system turns true if any of them is the system volume.
        for (const std::wstring& root : olvex::list_volumes()) {
            drive_info volume;
            query_volume_info(root, volume, true);
            if (std::find(volume.devices.begin(), volume.devices.end(), out.id) == volume.devices.end()) continue;
            out.kind = volume.kind;
            out.is_system = out.is_system || is_system_volume(root);
            out.volumes.push_back(root);
        }
    }
    return true;
}

bool query_volume_info(const std::wstring& path, drive_info& out, bool with_devices) {
    out = drive_info();
    out.id = volume_root(path);
    // id keeps the root even when false is returned. kind_none, whether from an empty root or from
    // the provider, ends the call before devices or figures are read.
    out.kind = out.id.empty() ? kind_none : targets().volume_kind(out.id);
    out.is_system = is_system_volume(out.id);
    if (out.kind == kind_none) return false;
    if (with_devices) volume_device_numbers(out.id, out.devices);
    struct vandel::volume_info info;
    const bool read = vandel::volume_info(vandel::add_trailing_separator(out.id), info);
    if (read) {
        out.size = info.total_bytes;
        out.file_system = info.file_system;
        out.detail = volume_serial_text(info.serial_number);
    } else if (out.kind != kind_unknown && out.kind != kind_optical) {
        out.file_system = L"RAW";
    }
    // path carries the volume's label, not a path.
    out.path = volume_label(out.id);
    return read;
}

void volume_device_numbers(const std::wstring& root, std::vector<std::wstring>& out) {
    std::vector<int32_t> numbers;
    // Appends to out without clearing it. An empty root or a failed query adds nothing.
    if (root.empty() || !targets().volume_devices(root, numbers)) return;
    for (int32_t n : numbers) out.push_back(std::to_wstring(n));
}

std::wstring windows_volume_root() { return targets().system_volume_root(); }

std::wstring system_volume_root() { return targets().system_volume_root(); }

bool is_system_volume(const std::wstring& path) {
    const std::wstring root = volume_root(path);
    return !root.empty() && targets().is_system_volume(root);
}

bool is_system_root_folder(const std::wstring& path) {
    std::wstring root = system_volume_root();
    // When the system root is unknown, the path's own root stands in for it, so the root of any
    // volume is refused.
    if (root.empty()) root = volume_root(path);  // unknown: every volume's root is refused
    if (root.empty() || trimmed(path).empty()) return false;
    // By identity: "/.", "//" and "/tmp/.." name the root as well as "/" does.
    struct vandel::file_info given, system;
    vandel::file_info(path, given);
    vandel::file_info(vandel::add_trailing_separator(root), system);
    return given.id == system.id;
}

bool ends_in_dots(const std::wstring& path) {
    // On Windows "C:\a\... " is trimmed and its last name "..." is all dots, so the result is
    // true. On POSIX the same text ends in "... ", an ordinary name, and gives false.
    const bool windows = vandel::path_style::native == vandel::path_style::windows;
    // Windows drops the blanks around a path; on POSIX ".. " is a name like any other.
    std::wstring p = windows ? vandel::trim(path, true, true) : path;
    while (p.size() > 1 && vandel::is_path_separator(p.back())) p.pop_back();
    // Trailing separators are dropped first, but a single character is kept. So "a/..//" ends in
    // "..", while "/" leaves an empty last name and gives false.
    size_t start = p.size();
    while (start > 0 && !vandel::is_path_separator(p[start - 1])) --start;
    const std::wstring name = p.substr(start);
    if (name == L"." || name == L"..") return true;
    return windows && !name.empty() && name.find_first_not_of(L'.') == std::wstring::npos;
}

std::wstring volume_label(const std::wstring& root) { return root.empty() ? std::wstring() : targets().volume_label(root); }

std::wstring volume_serial_text(uint32_t serial) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring out;
    // Writes eight hex digits from the top nibble down, with a dash after the fourth: 0x1234ABCD
    // gives "1234-ABCD".
    for (int shift = 28; shift >= 0; shift -= 4) {
        out += digits[(serial >> shift) & 0xF];
        if (shift == 16) out += L'-';
    }
    return out;
}

int32_t probe_target(const std::wstring& path, std::wstring& name, uint64_t& size) {
    std::wstring identity;
    return probe_target(path, name, size, identity);
}

int32_t probe_target(const std::wstring& path, std::wstring& name, uint64_t& size, std::wstring& identity) {
    name.clear();
    size = 0;
    identity.clear();
    std::wstring raw;
    drive_info record;
    // Text that reads as a device is probed as one; only otherwise is it taken as a volume path.
    // Either lookup failing gives 2.
    if (const std::wstring device = parse_device_id(path, false); !device.empty()) {
        if (!query_device_info(device, record, false)) return 2;
        raw = device;
    } else {
        const std::wstring root = volume_root(path);
        if (root.empty() || targets().volume_kind(root) == kind_none) return 2;
        if (!query_volume_info(root, record, false)) return 2;
        raw = targets().volume_device(root);
    }
    name = record.detail;
    size = record.size;
    // name and size are already set when 1 is returned, which happens when there is no raw path or
    // it can't be opened for reading. identity is filled only on 0.
    if (raw.empty()) return 1;
    vandel::file_stream stream;
    if (!stream.open(raw, vandel::open_device | vandel::open_share_read_write | vandel::open_read)) return 1;
    identity = targets().identity(stream);
    return 0;
}

int32_t probe_target_access(const std::wstring& path) {
    std::wstring name;
    uint64_t size = 0;
    return probe_target(path, name, size);
}

std::wstring recycler_folder(const std::wstring& path) {
    // A blank path means the bin of the system volume.
    const std::wstring root = trimmed(path).empty() ? system_volume_root() : volume_root(path);
    return root.empty() ? std::wstring() : targets().recycle_bin_folder(root);
}

std::vector<std::wstring> list_recycle_bins(bool only_with_items) {
    std::vector<std::wstring> out;
    for (const std::wstring& root : list_volumes()) {
        const std::wstring folder = targets().recycle_bin_folder(root);
        // With only_with_items the volume root, not the bin folder, is what gets checked.
        if (folder.empty() || (only_with_items && !recycle_bin_has_items(root))) continue;
        out.push_back(folder);
    }
    return out;
}

bool recycle_bin_has_items(const std::wstring& path) {
    if (trimmed(path).empty()) {
        // A blank path asks every volume. Each bin folder is passed back in as a non-blank path
        // and is checked through its own volume.
        for (const std::wstring& folder : list_recycle_bins(false))
            if (recycle_bin_has_items(folder)) return true;
        return false;
    }
    const std::wstring root = volume_root(path);
    // The provider's count is asked first. The three-level walk of the bin folder runs only when
    // that count is not positive.
    if (!root.empty() && targets().recycle_bin_items(root) > 0) return true;
    vandel::folder_handle bin;
    const std::wstring folder = recycler_folder(path);
    return !folder.empty() && bin.open(folder) && holds_files(bin, L"", 3);
}

error_code empty_recycle_bin(const std::wstring& path) {
    const std::wstring root = trimmed(path).empty() ? system_volume_root() : volume_root(path);
    // Returns err_not_available when no volume root is found.
    return root.empty() ? err_not_available : targets().empty_recycle_bin(root);
}

bool is_recycle_bin_setting(const std::wstring& rel, vandel::path_style style) {
    if (style != vandel::path_style::windows) return false;
    // rel is split at its first separator of either kind; with none, rel itself is the name.
    // "sub\Desktop.ini" and "desktop.ini" match, while "\desktop.ini" and "a\b\desktop.ini" do
    // not. Any style other than Windows never matches.
    const size_t cut = rel.find_first_of(L"\\/");
    const std::wstring name = cut == std::wstring::npos ? rel : rel.substr(cut + 1);
    if (cut == 0 || name.find_first_of(L"\\/") != std::wstring::npos) return false;
    return vandel::to_lower(name) == L"desktop.ini";
}

std::wstring recycle_bin_record(const std::wstring& rel, vandel::path_style style) {
    const bool windows = style == vandel::path_style::windows;
    const size_t split = rel.find(windows ? L'\\' : L'/');
    if (split == std::wstring::npos || split == 0) return std::wstring();
    const std::wstring folder = rel.substr(0, split + 1), name = rel.substr(split + 1);
    if (name.empty() || name.find_first_of(windows ? L"\\/" : L"/") != std::wstring::npos) return std::wstring();
    // On POSIX only a name directly under "files/" has a record: "files/a.txt" gives
    // "info/a.txt.trashinfo".
    if (!windows) return folder == L"files/" ? L"info/" + name + L".trashinfo" : std::wstring();
    // The system writes both prefixes in capitals; the rest of the two names is the same.
    if (name.size() < 3 || name.compare(0, 2, L"$R") != 0) return std::wstring();
    // "bin\$Rabc.txt" gives "bin\$Iabc.txt". A name shorter than three letters, or one that does
    // not start with "$R", has no record.
    return folder + L"$I" + name.substr(2);
}

}  // namespace olvex
