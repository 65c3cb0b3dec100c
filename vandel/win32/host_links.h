#pragma once
// Win32 side only: the links of a folder as the system below Wine sees them. Wine lists a Linux
// link to a folder as a reparse point and a link to a file as a plain file, opens either as what
// it names, and lists a link that leads nowhere (what it names is missing, or it leads round in a
// loop) to no program at all; a call by such a link's name reaches whatever entry Wine's search
// without case finds in its place. Only the host itself lists these links as what they are.
#include "vandel/win32/windows.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vandel::win32 {

struct host_link {
    std::wstring name;
    uint64_t inode = 0;       // of the link itself
    int64_t write_time = -1;  // of the link itself, seconds since 1970 UTC
    bool names_folder = false;
    bool leads_nowhere = false;  // Wine shows it to no program
};

// Returns true when the host can be asked: the program runs under Wine on a host that lists
// links (a POSIX system with GNU find).
bool host_lists_links();

// Fills out with the links of the folder named `folder` by the system (object_name's
// "\??\C:\path"). Returns false, out empty, when the host can't be asked or can't list it.
bool host_links(const std::wstring& folder, std::vector<host_link>& out);

// Fills link with the entry name of that folder where the host finds a link of that exact name.
// Returns false when it finds none, or can't be asked.
bool host_link_in(const std::wstring& folder, const std::wstring& name, host_link& link);

// Returns the host's path of what the system calls name ("\??\C:\path", which exists); empty
// when it has none or the host can't be asked.
std::string host_path(const std::wstring& name);

// Runs the host's program argv[0] with those arguments (never read by a shell) and waits for it.
// Returns true when it exited with 0.
bool run_on_host(const std::vector<std::string>& argv);

// While it lives, host_link_in takes what one listing of folder found (entries listed one by one).
class host_listing {
public:
    host_listing(const std::wstring& folder, const std::vector<host_link>& links);
    ~host_listing();
    host_listing(const host_listing&) = delete;
    host_listing& operator=(const host_listing&) = delete;
};

}  // namespace vandel::win32
