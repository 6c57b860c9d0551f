/*
 * Decides whether a file or folder belongs to the user alone, and gives the reason when it does
 * not. requirePrivate reads the owner and access list, from an open handle or by path, and passes
 * them to whyNotPrivate. whyNotPrivate takes the process's user from its token, trusts a few
 * built-in accounts as well, and checks the owner first and then each allow entry that carries a
 * write right. accountName and quotedPath turn SIDs and paths into readable text for the reason.
 */
#include "platform/win32/Ownership.h"

#include "platform/FileAccess.h"
#include "platform/win32/SystemErrors.h"
#include "platform/win32/WindowsText.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace platform::win32 {

namespace {

// What lets an account change what a file or folder holds or who may: writing or appending (for
// a folder: adding files and folders), removing it or what it holds, changing its extended
// attributes, its access list or its owner.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | DELETE |
                                     WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The user the process runs as, from its token.
std::vector<BYTE> processUser()
{
    std::vector<BYTE> user;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return user;
    }
    DWORD size = 0;
    // This first call has no buffer and only reports the size it needs; if it fails some other
    // way, size stays 0 and the check below clears the vector, leaving only the well-known
    // accounts trusted.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
        user.clear();
    }
    CloseHandle(token);
    return user;
}

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return IsWellKnownSid(sid, type) != FALSE;
}

bool isTrusted(PSID sid, const std::vector<BYTE>& user)
{
    // The TOKEN_USER's Sid points into this same buffer, so `user` must outlive every comparison.
    if (!user.empty() && EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) {
        return true;
    }
    return isWellKnown(sid, WinBuiltinAdministratorsSid) || isWellKnown(sid, WinLocalSystemSid) ||
           isWellKnown(sid, WinCreatorOwnerSid) || isWellKnown(sid, WinCreatorOwnerRightsSid);
}

// An account as people know it ("Everyone", "BUILTIN\Users"), or its SID where it has no name.
std::string accountName(PSID sid)
{
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameLength = 256;
    DWORD domainLength = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
        // When the lookup returns no domain, the name stands alone with no leading backslash.
        std::wstring account = domainLength > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
        return wideToUtf8(account);
    }
    wchar_t* text = nullptr;
    std::string account = "an unknown account";
    // ConvertSidToStringSidW allocates the text with LocalAlloc, so LocalFree releases it.
    if (ConvertSidToStringSidW(sid, &text)) {
        account = wideToUtf8(text);
        LocalFree(text);
    }
    return account;
}

} // namespace

std::string whyNotPrivate(PSID owner, PACL dacl, const std::filesystem::path& path)
{
    const std::vector<BYTE> user = processUser();
    if (!owner || !isTrusted(owner, user)) {
        return quotedPath(path) + " belongs to another account (" + (owner ? accountName(owner) : "none") + ")";
    }
    // Windows grants full access to everyone when a security descriptor has a null access list.
    if (!dacl) {
        return quotedPath(path) + " has no access list, so every account may write to it";
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            continue;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // Deny entries and other entry types can only take rights away, so they are skipped;
        // inherit-only entries apply only to new children, not to this object.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
            continue;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // The SID is stored inline, starting at SidStart, so its address is the SID itself.
        const PSID sid = &allowed->SidStart;
        // One write bit is enough. The first offending entry in list order is the one reported.
        if ((allowed->Mask & kWriteRights) && !isTrusted(sid, user)) {
            return quotedPath(path) + " can be written by another account (" + accountName(sid) + ")";
        }
    }
    return {};
}

void requirePrivate(HANDLE handle, const std::filesystem::path& path)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // Both calls return owner and dacl as pointers into `descriptor`, so they stay valid only
    // until the LocalFree below.
    const DWORD error =
        handle ? GetSecurityInfo(handle, SE_FILE_OBJECT, wanted, &owner, nullptr, &dacl, nullptr, &descriptor)
               : GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, wanted, &owner, nullptr, &dacl, nullptr,
                                       &descriptor);
    if (error != ERROR_SUCCESS) {
        throwWindowsError(error);
    }
    std::string why;
    // If building the reason throws, the descriptor is still freed before the exception passes on.
    try {
        why = whyNotPrivate(owner, dacl, path);
    } catch (...) {
        LocalFree(descriptor);
        throw;
    }
    LocalFree(descriptor);
    if (!why.empty()) {
        throw FileError::unsafeError(why);
    }
}

std::string quotedPath(const std::filesystem::path& path)
{
    // Built piece by piece: GCC 12 warns wrongly (-Wrestrict) on "\"" + text + "\"".
    std::string quoted = "\"";
    // On Windows the native form is the UTF-16 wide string.
    quoted += wideToUtf8(path.native());
    quoted += '"';
    return quoted;
}

} // namespace platform::win32
