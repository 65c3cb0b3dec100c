// POSIX side data: extended attributes through the descriptor calls, syncfs; no named streams.
#include "vandel/file_extras.h"
#include "vandel/os_text.h"

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>
#include <unistd.h>

namespace vandel {

namespace {

std::wstring reason_of(int error) {
    char text[256] = {};
    return from_os_bytes(strerror_r(error, text, sizeof text));
}

// The names of the fd's attributes in the user namespace; false when they can't be listed.
bool user_names(int fd, std::vector<std::string>& names, int& error) {
    std::string list;
    for (;;) {
        const ssize_t need = flistxattr(fd, nullptr, 0);
        if (need < 0) {
            error = errno;
            // A file system that keeps no attributes holds none of the user's.
            return error == ENOTSUP;
        }
        list.resize(static_cast<size_t>(need));
        const ssize_t got = need == 0 ? 0 : flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            error = errno;
            return false;
        }
    }
    for (size_t at = 0; at < list.size();) {
        const std::string name(list.c_str() + at);
        at += name.size() + 1;
        if (name.compare(0, 5, "user.") == 0) names.push_back(name);
    }
    return true;
}

bool wipe_attributes(int fd, const attribute_filler& fill, attribute_fault& fault) {
    fault = {};
    int error = 0;
    std::vector<std::string> names;
    if (!user_names(fd, names, error)) {
        fault.reason = L"its extended attributes can't be listed: " + reason_of(error);
        return false;
    }
    bool whole = true;
    auto stays = [&](const std::string& name, bool removing, int why) {
        if (whole) fault = {from_os_bytes(name), removing, reason_of(why)};
        whole = false;
    };
    std::vector<std::string> written;
    for (const std::string& name : names) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            // Gone since the listing: nothing of it is left to wipe.
            if (errno != ENODATA) stays(name, false, errno);
            continue;
        }
        const uint8_t* bytes = fill(static_cast<size_t>(size));
        // In place: the same length replaces the value where it lies.
        if (fsetxattr(fd, name.c_str(), bytes, static_cast<size_t>(size), XATTR_REPLACE) != 0) {
            if (errno != ENODATA) stays(name, false, errno);
            continue;
        }
        written.push_back(name);
    }
    // The value's block may be freed with its removal, before the file system writes it home.
    if (!written.empty() && syncfs(fd) != 0) {
        stays(written.front(), false, errno);
        return false;
    }
    for (const std::string& name : written)
        if (fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) stays(name, true, errno);
    return whole;
}

}  // namespace

bool wipe_user_attributes(const file_stream& file, const attribute_filler& fill, attribute_fault& fault) {
    return wipe_attributes(file.handle(), fill, fault);
}

bool wipe_user_attributes(const folder_handle& folder, const attribute_filler& fill, attribute_fault& fault) {
    return wipe_attributes(folder.native(), fill, fault);
}

bool sync_volume(const folder_handle& folder) { return folder.is_open() && syncfs(folder.native()) == 0; }

namespace detail {

bool system_list_named_streams(const std::wstring&, std::vector<named_stream>&) { return true; }

}  // namespace detail

}  // namespace vandel
