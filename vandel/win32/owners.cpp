// Win32 owners: the file's owner from its security descriptor, the process's from its token.
#include "vandel/win32/owners.h"

#include <aclapi.h>

#include <vector>

namespace vandel::win32 {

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

}  // namespace

bool owned_by_process(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    HANDLE token = nullptr;
    if (owner && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        const scoped_handle held(token);
        std::vector<BYTE> user, made;
        const PSID u = token_sid(token, TokenUser, user);
        const PSID o = token_sid(token, TokenOwner, made);
        ours = (u && EqualSid(owner, u)) || (o && EqualSid(owner, o));
    }
    LocalFree(descriptor);
    return ours;
}

}  // namespace vandel::win32
