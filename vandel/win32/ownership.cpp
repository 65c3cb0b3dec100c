// Win32 ownership: the owner from the security descriptor, the process's user and default owner
// from its token.
#include "vandel/ownership.h"
#include "vandel/win32/windows.h"

#include <aclapi.h>

#include <vector>

namespace vandel {

namespace {

// Returns the user (TokenUser) or the default owner (TokenOwner) of token, held in buffer; null
// when it can't be read.
PSID token_sid(HANDLE token, TOKEN_INFORMATION_CLASS which, std::vector<BYTE>& buffer) {
    DWORD size = 0;
    GetTokenInformation(token, which, nullptr, 0, &size);
    if (size == 0) return nullptr;
    buffer.resize(size);
    if (!GetTokenInformation(token, which, buffer.data(), size, &size)) return nullptr;
    return which == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                              : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
}

// h needs READ_CONTROL.
bool owned(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    HANDLE token = nullptr;
    if (owner && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        const win32::scoped_handle held(token);
        std::vector<BYTE> user, made;
        const PSID u = token_sid(token, TokenUser, user);
        const PSID o = token_sid(token, TokenOwner, made);
        ours = (u && EqualSid(owner, u)) || (o && EqualSid(owner, o));
    }
    LocalFree(descriptor);
    return ours;
}

}  // namespace

bool owned_by_process(const file_stream& stream) { return stream.handle() && owned(stream.handle()); }

bool owned_by_process(const folder_handle& folder) {
    if (!folder.is_open()) return false;
    // The folder's own handle may not read its security; a second one on the same folder may.
    const win32::scoped_handle h(ReOpenFile(folder.native(), READ_CONTROL,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    return h && owned(h.get());
}

}  // namespace vandel
