/*
 * Implements the path-text functions and the portable file operations declared in files.h on top
 * of the detail:: system layer. root_length finds the part of a path that ".." can't remove, and
 * resolve_components walks the components after it; verbatim_path and resolve_path are built on
 * them, and normalize_path and trim_names clean text for the system. absolute_path,
 * verbatim_system_path and other_entry_as_written chain these with the current folder.
 * list_directory and delete_tree drive detail::read_directory, entry_kind, delete_file and
 * remove_folder. A thread-local list, filled by note_left_unprotected and emptied by
 * take_left_unprotected, holds the paths whose protection could not be put back.
 */
#include "vandel/files.h"

#include "vandel/folders.h"
#include "vandel/strings.h"

#include <algorithm>

namespace vandel {

namespace {

// Paths longer than this many units get the long-path prefix in normalize_path and
// add_long_path_prefix.
constexpr size_t max_short_path = 260;

bool is_win(path_style s) { return s == path_style::windows; }

bool is_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

std::wstring slashes_to_backslashes(const std::wstring& s) { return replace_all(s, L"/", L"\\", 0); }

// Skips one component and the separator after it, from i; returns the new position.
size_t skip_component(const std::wstring& p, size_t i, path_style s) {
    while (i < p.size() && !is_path_separator(p[i], s)) ++i;
    // The separator is consumed too, so "srv\share\x" from 0 gives 4; a component that runs to the
    // end leaves i at p.size().
    if (i < p.size()) ++i;
    return i;
}

bool starts_with_unc(const std::wstring& p, size_t at) {
    // The size test keeps p[at + 3] in range; the three letters are compared after to_upper, so
    // "unc\" is accepted as well.
    return p.size() >= at + 4 && to_upper(p.substr(at, 3)) == L"UNC" && is_path_separator(p[at + 3], path_style::windows);
}

// "\\server...": two separators, and no "?" or "." of a prefix or a device path after them.
bool plain_unc(const std::wstring& p, path_style s) {
    // The size test keeps p[2] in range; "\\" alone is not a plain UNC path.
    return p.size() > 2 && is_path_separator(p[0], s) && is_path_separator(p[1], s) && p[2] != L'.' && p[2] != L'?';
}

// Length of the part of the path that ".." can never remove: "/" (POSIX), or a drive root,
// a UNC "\\server\share\", a device "\\.\name\", a leading separator, each after an optional
// long-path prefix.
size_t root_length(const std::wstring& p, path_style s) {
    // POSIX: every leading '/' is root, so "//a" gives 2.
    if (!is_win(s)) {
        size_t i = 0;
        while (i < p.size() && p[i] == L'/') ++i;
        return i;
    }
    if (has_long_path_prefix(p, s)) {
        // "\\?\UNC\srv\share\x": the server is skipped from index 8 to 12, then the share to 18,
        // so the root is "\\?\UNC\srv\share\".
        if (starts_with_unc(p, 4)) return skip_component(p, skip_component(p, 8, s), s);
        // "\\?\C:\x" gives 7, "\\?\C:" gives 6.
        if (p.size() >= 6 && is_letter(p[4]) && p[5] == L':')
            return (p.size() > 6 && is_path_separator(p[6], s)) ? 7 : 6;
        // Any other prefixed form keeps the prefix plus its first component.
        return skip_component(p, 4, s);
    }
    // "\\srv\share\x" gives 12; a device path "\\.\name\" is split the same way.
    if (p.size() >= 2 && is_path_separator(p[0], s) && is_path_separator(p[1], s))
        return skip_component(p, skip_component(p, 2, s), s);
    // "C:\x" gives 3; a drive-relative "C:x" gives 2.
    if (p.size() >= 2 && is_letter(p[0]) && p[1] == L':')
        return (p.size() > 2 && is_path_separator(p[2], s)) ? 3 : 2;
    if (!p.empty() && is_path_separator(p[0], s)) return 1;
    // A relative path has no root, which is what lets resolve_components refuse a ".." that climbs
    // out of it.
    return 0;
}

// The resolution walk of resolve_path on a working text. Returns false when a ".." would leave a
// path that has no root.
bool resolve_components(const std::wstring& work, std::wstring& out, path_style s) {
    const size_t root = root_length(work, s);
    std::vector<std::wstring> kept;
    size_t i = root;
    while (i < work.size()) {
        size_t end = i;
        while (end < work.size() && !is_path_separator(work[end], s)) ++end;
        const bool has_sep = end < work.size();
        std::wstring name = work.substr(i, end - i);
        // comp keeps its own separator, so joining the kept parts reproduces the separators as
        // written.
        std::wstring comp = work.substr(i, end - i + (has_sep ? 1 : 0));
        i = end + (has_sep ? 1 : 0);
        // Only a component followed by a separator is resolved; a final "." or ".." is kept as it
        // stands.
        if (has_sep && name == L"..") {
            // "C:\a\..\b" keeps "a\", pops it at "..\" and keeps "b", giving "C:\b"; with root 0,
            // "a/../../x" returns false at the second "..".
            if (!kept.empty())
                kept.pop_back();
            else if (root == 0)
                return false;
            // At the root: stays there.
        } else if (has_sep && (name == L"." || name.empty())) {
            // "." and doubled separators name nothing.
        } else {
            kept.push_back(std::move(comp));
        }
    }
    // out is written only on success.
    out = work.substr(0, root);
    for (const auto& c : kept) out += c;
    return true;
}

// Shared by the std::wstring and std::string overloads; the separators and '.' are cast to the
// string's character type.
template <class S>
void decompose(S path, S& folder, S& name, S& extension, bool split_extension, path_style s) {
    using C = typename S::value_type;
    size_t cut = S::npos;
    for (size_t i = path.size(); i-- > 0;) {
        const C c = path[i];
        // '\' separates only in Windows style.
        if (c == C('/') || (is_win(s) && c == C('\\'))) {
            cut = i;
            break;
        }
    }
    if (cut != S::npos) {
        folder = path.substr(0, cut + 1);
        name = path.substr(cut + 1);
    } else {
        // Without a separator the folder argument keeps whatever it held.
        name = std::move(path);
    }
    if (split_extension) {
        // The dot is searched in the name only, so "a.b/c" has no extension; "x.tar.gz" gives name
        // "x.tar" and extension ".gz", and ".profile" gives an empty name.
        size_t dot = name.rfind(C('.'));
        if (dot != S::npos) {
            extension = name.substr(dot);
            name.erase(dot);
        }
    }
}

}  // namespace

bool is_path_separator(wchar_t c, path_style style) {
    return c == L'/' || (is_win(style) && c == L'\\');
}

std::wstring normalize_path(const std::wstring& path, path_style style) {
    if (!is_win(style)) return collapse_separators(path, L'/', style);
    // The start is trimmed before the prefix test, so a prefixed path loses leading blanks but
    // nothing at its end.
    std::wstring p = trim(slashes_to_backslashes(path), true, false);
    // Taken as written: a name may end in a blank or a dot there.
    if (has_long_path_prefix(p, style)) return p;
    p = collapse_separators(trim(p, false, true), L'\\', style);
    // Names are trimmed before the prefix is added because the system takes a prefixed path
    // literally; only absolute drive or UNC paths actually get the prefix.
    return p.size() > max_short_path ? add_long_path_prefix(trim_names(p, style), style) : p;
}

std::wstring trim_names(const std::wstring& path, path_style style) {
    if (!is_win(style) || has_long_path_prefix(path, style)) return path;
    const size_t root = root_length(path, style);
    std::wstring out = path.substr(0, root);
    for (size_t i = root; i < path.size();) {
        size_t end = i;
        while (end < path.size() && !is_path_separator(path[end], style)) ++end;
        std::wstring name = path.substr(i, end - i);
        if (name != L"." && name != L"..") {
            // The last name loses every trailing dot and blank; a name of only those, such as
            // "...", becomes empty, since npos + 1 is 0.
            if (end == path.size())
                name.erase(name.find_last_not_of(L". ") + 1);
            else if (!name.empty() && name.back() == L'.')
                name.pop_back();
        }
        out += name;
        // The separator is copied as written, '/' or '\'.
        if (end < path.size()) out += path[end];
        i = end + 1;
    }
    return out;
}

std::wstring verbatim_path(const std::wstring& path, path_style style) {
    // The size test keeps path[2] in range for the drive check.
    if (!is_win(style) || path.size() < 3 || has_long_path_prefix(path, style)) return path;
    // Only drive and UNC paths have a "\\?\" form; a device path ("\\.\") needs none.
    const bool drive = is_letter(path[0]) && path[1] == L':' && is_path_separator(path[2], style);
    const bool unc = plain_unc(path, style);
    if (!drive && !unc) return path;
    // The system takes a prefixed path literally: give it what it would have made of the rest.
    std::wstring p = slashes_to_backslashes(path);
    std::wstring resolved;
    // A drive or UNC path always has a non-empty root, so this resolution can't be refused.
    if (resolve_components(p, resolved, style)) p = resolved;
    // "\\srv\share" drops its two leading separators and becomes "\\?\UNC\srv\share".
    return drive ? L"\\\\?\\" + p : L"\\\\?\\UNC\\" + p.substr(2);
}

std::wstring plain_path(const std::wstring& path, path_style style) {
    if (!has_long_path_prefix(path, style)) return path;
    // "\\?\UNC\srv\x" gives "\\srv\x".
    if (starts_with_unc(path, 4)) return L"\\\\" + path.substr(8);
    if (path.size() >= 6 && is_letter(path[4]) && path[5] == L':') return path.substr(4);
    // Other prefixed forms, such as a volume name, have no plain form and stay.
    return path;
}

bool is_root_path(const std::wstring& path, path_style style) {
    if (path.empty()) return false;
    const size_t root = root_length(path, style);
    // "C:\" has root 3 against "C:" of length 2, so it is a root; "C:\a" (root 3, length 4) is
    // not; POSIX "/" has root 1 against an empty text.
    return root > 0 && root >= remove_trailing_separator(path, style).size();
}

std::wstring add_trailing_separator(const std::wstring& path, path_style style) {
    if (path.empty() || is_path_separator(path.back(), style)) return path;
    if (!is_win(style)) return path + L'/';
    size_t first = path.find_first_of(L"\\/");
    // "a/b" gives "a/b/"; a path with no separator, such as "C:", gets '\'.
    return path + ((first != std::wstring::npos && path[first] == L'/') ? L'/' : L'\\');
}

std::wstring remove_trailing_separator(const std::wstring& path, path_style style) {
    if (!path.empty() && is_path_separator(path.back(), style)) return path.substr(0, path.size() - 1);
    return path;
}

bool is_unc_path(const std::wstring& path, path_style style) {
    if (!is_win(style)) return false;
    // Normalised first, so forward-slash forms are recognised too.
    const std::wstring p = normalize_path(path, style);
    // After a "\\?\" or "\\.\" start, only a following "UNC\" makes it a network path.
    if (p.size() > 3 && p[0] == L'\\' && p[1] == L'\\' && (p[2] == L'?' || p[2] == L'.') && p[3] == L'\\')
        return starts_with_unc(p, 4);
    return plain_unc(p, style);
}

bool has_long_path_prefix(const std::wstring& path, path_style style) {
    if (!is_win(style) || path.size() < 4) return false;
    // Only these two exact spellings count; mixed forms such as "\\?/" do not.
    return path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"//?/") == 0;
}

std::wstring add_long_path_prefix(const std::wstring& path, path_style style) {
    // At or under 260 units the path is returned as it is; verbatim_path also leaves anything but
    // drive and UNC paths alone.
    return path.size() > max_short_path ? verbatim_path(path, style) : path;
}

std::wstring collapse_separators(const std::wstring& path, wchar_t separator, path_style style) {
    if (path.size() <= 1 || has_long_path_prefix(path, style)) return path;
    std::wstring out;
    out.reserve(path.size());
    out += path[0];
    for (size_t i = 1; i < path.size(); ++i) {
        // A run keeps its last separator, and path[0] is copied unconditionally, so "\\\a" becomes
        // "\\a" while "a\\\b" becomes "a\b".
        if (path[i] == separator && i + 1 < path.size() && path[i + 1] == separator) continue;
        out += path[i];
    }
    return out;
}

bool is_absolute_path(const std::wstring& path, path_style style) {
    if (path.empty()) return false;
    if (!is_win(style)) return path[0] == L'/';
    if (has_long_path_prefix(path, style) || is_path_separator(path[0], style)) return true;
    if (path[0] == L'.') return false;
    // A colon anywhere makes the path absolute, so drive-relative "C:x" counts as absolute.
    return path.find(L':') != std::wstring::npos;
}

bool is_relative_path(const std::wstring& path, path_style style) {
    return !path.empty() && !is_absolute_path(path, style);
}

void decompose_path(std::wstring path, std::wstring& folder, std::wstring& name, std::wstring& extension,
                    bool split_extension, path_style style) {
    decompose(std::move(path), folder, name, extension, split_extension, style);
}

void decompose_path(std::string path, std::string& folder, std::string& name, std::string& extension,
                    bool split_extension, path_style style) {
    decompose(std::move(path), folder, name, extension, split_extension, style);
}

std::wstring directory_part(const std::wstring& path, path_style style) {
    std::wstring folder, name, ext;
    decompose_path(path, folder, name, ext, false, style);
    return folder;
}

std::string directory_part(const std::string& path, path_style style) {
    std::string folder, name, ext;
    decompose_path(path, folder, name, ext, false, style);
    return folder;
}

std::wstring file_name_part(const std::wstring& path, bool with_extension, path_style style) {
    std::wstring folder, name, ext;
    decompose_path(path, folder, name, ext, true, style);
    return with_extension ? name + ext : name;
}

void split_path(const std::wstring& path, std::wstring& folder, std::wstring& name, path_style style) {
    std::wstring ext;
    decompose_path(path, folder, name, ext, false, style);
}

std::wstring resolve_path(const std::wstring& path, const std::wstring& base, path_style style) {
    // An empty base is not relative, so it passes and a relative path is then resolved on its own.
    if (path.empty() || is_relative_path(base, style)) return path;
    // Base "C:\a" with "..\b" becomes "C:\a\..\b", resolved to "C:\b".
    const std::wstring work = is_relative_path(path, style) ? add_trailing_separator(base, style) + path : path;
    std::wstring out;
    // Resolution is refused only for rootless text (an empty base), and the path then comes back
    // unchanged.
    return resolve_components(work, out, style) ? out : path;
}

std::wstring absolute_path(const std::wstring& path, const std::wstring& base) {
    // A given base or an absolute path never needs the current folder.
    if (!base.empty() || is_absolute_path(path)) return resolve_path(path, base);
    std::wstring cwd;
    if (!known_folder(folder_current, cwd)) return path;
    return resolve_path(path, cwd);
}

std::wstring verbatim_system_path(const std::wstring& path) {
    const std::wstring p = normalize_path(path);
    if (!is_win(path_style::native) || p.empty() || has_long_path_prefix(p)) return p;
    // The names are trimmed before the prefix is added, because the prefixed form is taken
    // literally and would no longer be trimmed.
    return verbatim_path(trim_names(absolute_path(p, L"")));
}

std::wstring other_entry_as_written(const std::wstring& path) {
    if (!is_win(path_style::native)) return {};
    // normalize_path's cleaning but for the end, where the system would trim.
    std::wstring written = trim(slashes_to_backslashes(path), true, false);
    if (written.empty() || has_long_path_prefix(written)) return {};
    written = verbatim_path(absolute_path(collapse_separators(written, L'\\'), L""));
    const std::wstring read = verbatim_system_path(path);
    // "C:\dir." gives "\\?\C:\dir." as written and "\\?\C:\dir" as read; it is returned only when
    // both exist.
    if (written == read || path_kind(written) == kind_missing || path_kind(read) == kind_missing) return {};
    return written;
}

bool is_directory(const std::wstring& path) { return path_kind(path) == kind_folder; }

bool is_file(const std::wstring& path) { return path_kind(path) == kind_file; }

int64_t list_directory(const std::wstring& path, std::vector<std::wstring>& list, int flags) {
    const std::wstring folder = normalize_path(path);
    std::vector<detail::dir_entry> entries;
    const int r = detail::read_directory(folder, true, entries);
    if (r < 0) return -1;
    // An unreadable folder or empty flags add nothing and return 0.
    if (r == 0 || flags == 0) return 0;
    const std::wstring prefix = (flags & list_full_paths) ? add_trailing_separator(absolute_path(folder, L"")) : L"";
    const wchar_t sep = is_win(path_style::native) ? L'\\' : L'/';
    // Entries already in list are left alone; only the ones added here are counted and sorted.
    const size_t start = list.size();
    for (const auto& e : entries) {
        if (e.hidden && !(flags & list_hidden)) continue;
        if (e.folder) {
            if (flags & list_folders) list.push_back(prefix + e.name + sep);
        } else if (flags & list_files) {
            list.push_back(prefix + e.name);
        }
    }
    const size_t count = list.size() - start;
    if ((flags & list_sorted) && count > 1) {
        std::stable_sort(list.begin() + static_cast<std::ptrdiff_t>(start), list.end(),
                         [](const std::wstring& a, const std::wstring& b) {
                             const bool fa = !a.empty() && is_path_separator(a.back());
                             const bool fb = !b.empty() && is_path_separator(b.back());
                             // An entry ending in a separator (a folder) sorts before a file.
                             if (fa != fb) return fa;
                             return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                                 [](wchar_t x, wchar_t y) {
                                                                     // Code units compare as unsigned numbers with no
                                                                     // locale, so "B" comes before "a".
                                                                     return static_cast<uint32_t>(x) < static_cast<uint32_t>(y);
                                                                 });
                         });
    }
    return static_cast<int64_t>(count);
}

bool delete_tree(std::wstring path, bool recursive) {
    // Resolve "." and ".." by the text first, so the names listed below and the folder walked
    // are one and the same, joined in the form that keeps them as listed ("report." is never
    // "report"); a trailing separator would make the system follow a link.
    path = verbatim_system_path(absolute_path(normalize_path(path), L""));
    // A root keeps its separator, since removing it would change what it names.
    if (path.size() > root_length(path, path_style::native)) path = remove_trailing_separator(path);
    bool reparse = false;
    const int kind = detail::entry_kind(path, reparse);
    if (kind == kind_missing) return false;
    if (kind == kind_file) return detail::delete_file(path);
    // A link, junction or mount point is never descended into; remove_folder then removes only the
    // entry itself.
    if (recursive && !reparse) {
        std::vector<detail::dir_entry> entries;
        if (detail::read_directory(path, false, entries) > 0) {
            const std::wstring prefix = add_trailing_separator(path);
            for (const auto& e : entries)
                if (!e.folder) detail::delete_file(prefix + e.name);
            for (const auto& e : entries)
                if (e.folder) delete_tree(prefix + e.name, true);
        }
    }
    return detail::remove_folder(path);
}

// Same as delete_tree, taking the path by reference.
bool remove_path(const std::wstring& path, bool recursive) { return delete_tree(path, recursive); }

namespace {

// Made when first needed and gone when taken: a thread-local object with a destructor of its own
// crashes mingw's thread exit.
thread_local std::vector<std::wstring>* left_unprotected = nullptr;

}  // namespace

std::vector<std::wstring> take_left_unprotected() {
    std::vector<std::wstring> taken;
    // Swapped out rather than copied, then the vector is freed so the thread holds nothing until
    // the next note.
    if (left_unprotected) taken.swap(*left_unprotected);
    delete left_unprotected;
    left_unprotected = nullptr;
    return taken;
}

void detail::note_left_unprotected(const std::wstring& path) {
    // Allocated on first use only.
    if (!left_unprotected) left_unprotected = new std::vector<std::wstring>;
    left_unprotected->push_back(path);
}

}  // namespace vandel
