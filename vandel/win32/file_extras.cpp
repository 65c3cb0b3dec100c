// Win32 side data: named data streams listed with FindFirstStreamW; no user attributes, so none
// held; no push of a volume's metadata.
#include "vandel/file_extras.h"
#include "vandel/win32/windows.h"

namespace vandel {

// Nothing is ever held: there are no such attributes.
struct held_values::state {};

held_values::held_values() = default;
held_values::held_values(std::unique_ptr<state> s) : state_(std::move(s)) {}
held_values::held_values(held_values&& other) noexcept = default;
held_values& held_values::operator=(held_values&& other) noexcept = default;
held_values::~held_values() = default;

bool held_values::empty() const { return true; }
uint64_t held_values::volume() const { return 0; }
bool held_values::sync() const { return true; }
value_home held_values::home() const { return value_home::home; }
std::wstring held_values::why_not() const { return std::wstring(); }
void held_values::release() { state_.reset(); }

bool wipe_user_attributes(const file_stream&, const attribute_filler&, attribute_fault& fault, held_values& held) {
    fault = {};
    held.release();
    return true;
}

bool wipe_user_attributes(const folder_handle&, const attribute_filler&, attribute_fault& fault, held_values& held) {
    fault = {};
    held.release();
    return true;
}

size_t handles_to_hold() { return 4096; }

uint64_t value_home_wait_ms() { return 0; }

bool sync_volume(const folder_handle&) { return false; }

namespace detail {

bool system_list_named_streams(const std::wstring& path, std::vector<named_stream>& out) {
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return false;
    WIN32_FIND_STREAM_DATA data{};
    HANDLE h = FindFirstStreamW(add_long_path_prefix(path).c_str(), FindStreamInfoStandard, &data, 0);
    if (h == INVALID_HANDLE_VALUE) {
        // No stream at all (a folder has no unnamed one), or a file system that keeps none.
        const DWORD error = GetLastError();
        return error == ERROR_HANDLE_EOF || error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
               error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
    }
    bool listed = true;
    for (;;) {
        // ":name:$DATA"; the unnamed stream is "::$DATA".
        const std::wstring found(data.cStreamName);
        const std::wstring type = L":$DATA";
        if (found.size() > 1 + type.size() && found[0] == L':' &&
            found.compare(found.size() - type.size(), type.size(), type) == 0)
            out.push_back({found.substr(1, found.size() - 1 - type.size()), static_cast<uint64_t>(data.StreamSize.QuadPart)});
        if (!FindNextStreamW(h, &data)) {
            listed = GetLastError() == ERROR_HANDLE_EOF;
            break;
        }
    }
    FindClose(h);
    return listed;
}

}  // namespace detail

}  // namespace vandel
