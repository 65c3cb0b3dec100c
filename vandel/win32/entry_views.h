#pragma once
// Win32 side only: whether an entry stands for another name, from every view the system gives of
// it. Windows tells a link by its attributes and tag, also through a handle opened on the link
// itself. Wine lists a Linux link to a folder as a reparse point (tag 0) and a link to a file as a
// plain file, and a handle opened on either, even one asked not to follow it, is what the link
// names: there only the handle's place tells. Whatever view says link, it is one. A link that
// leads nowhere Wine shows to no program: only the host below it tells it (host_links.h).
#include "vandel/files.h"
#include "vandel/win32/windows.h"

#include <string>

namespace vandel::win32 {

// Returns true when an entry of these attributes and reparse tag stands for another name: a name
// surrogate (symbolic link, junction, mount point), or a reparse point whose tag is unknown (0).
bool names_another(DWORD attributes, DWORD tag);

// Opens the entry at path itself for its attributes only (no sharing conflict), as far as the
// system lets it be opened without following it.
scoped_handle open_entry(const std::wstring& path);

// Where an entry is looked for.
struct entry_place {
    std::wstring path;    // as the caller reaches it
    bool root = false;    // a volume's or share's root, which has no name in a folder
    std::wstring folder;  // the final path of the folder that holds it; empty when it can't be told
    DWORD form = 0;       // the volume form of folder: VOLUME_NAME_DOS or VOLUME_NAME_NT
    std::wstring folder_object;  // the system's own name of that folder, told where the final path isn't
    std::wstring name;           // its name in that folder
    HANDLE held = nullptr;       // that folder where the caller holds it open (not owned)
};

// Returns the place of the entry at path for a caller with no folder open: the folder above it is
// opened by its path, following what links lie on the way.
entry_place place_of(const std::wstring& path);
// Returns the place of the entry name in the folder open as folder, reached as path.
entry_place place_in(HANDLE folder, const std::wstring& path, const std::wstring& name);

enum class place { same, elsewhere, unknown };
// Returns whether h, opened on the entry at `at` by open_entry (or to act on it), has that entry
// open (same), or what the system reached through it at another place (elsewhere: a link, as Wine
// opens one); unknown when the system doesn't tell where h is. A root is where it is named.
place where(HANDLE h, const entry_place& at);

// Describes the entry at `at` through h, opened on it by open_entry. It is a link (reparse_point)
// where its attributes by name, its own attributes and tag, or its place say so; under Wine a
// Linux link then has its own id, what it names as named, and why it stays as link_stays. Returns
// its kind; kind_missing (info cleared) when h can't be read or its place can't be told.
int describe_entry(HANDLE h, const entry_place& at, struct file_info& info);

// Describes the entry at `at` as describe_entry does, opening it; under Wine also a link that the
// system shows to no program (link_unseen, a file). Returns kind_missing (info cleared) when it
// can't be opened or read, with the system's error.
int describe_place(const entry_place& at, struct file_info& info);

// Where a call on the entry at `at` by its path acts.
enum class reach {
    itself,   // on the entry, or on nothing where there is none
    through,  // on what the entry, a link, names (a Linux link under Wine)
    unseen,   // on whatever entry Wine's search without case finds (the entry is a link it shows to no program)
};
reach reach_of(const entry_place& at);

// The error a call on an entry fails with where the system would act on what the entry names
// instead of on the entry itself.
constexpr DWORD reached_through_error = ERROR_CANT_RESOLVE_FILENAME;

// Returns true, with reached_through_error as the thread's last error, when a call on the entry
// at `at` by its path would act on another entry (reach_of: through or unseen).
bool reaches_elsewhere(const entry_place& at);

// Removes the name at path, a link to a file that the system reaches through, and never what it
// names: a new empty file of ours takes the name's place and goes (a link to a folder can't be
// replaced so). Returns true when the name went; false with reached_through_error when it could not.
bool replace_and_remove(const std::wstring& path);

}  // namespace vandel::win32
