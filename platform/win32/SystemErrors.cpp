/*
 * Turns Windows error codes into FileError. throwWindowsError throws one with the system's text.
 * openError picks the kind of refusal for a failed open. For access denied on a write, it first
 * rules out a read-only attribute or a directory, and then asks AccessCheck, with an impersonation
 * copy of the process token, whether the file's access list grants read and write. When the list
 * allows the write, the denial is reported as Guarded.
 */
#include "platform/win32/SystemErrors.h"

#include "platform/win32/WindowsText.h"

#include <optional>
#include <vector>

namespace platform::win32 {

namespace {

// Whether the file's permissions (its access list) let this process's user read and write it, by
// Windows' own AccessCheck; nothing when they cannot be read.
std::optional<bool> permissionsLetWrite(const std::filesystem::path& path)
{
    const SECURITY_INFORMATION asked = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                       DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    // The first call passes no buffer and only reports in `needed` how large the descriptor is;
    // zero means the size could not be learned.
    GetFileSecurityW(path.c_str(), asked, nullptr, 0, &needed);
    if (needed == 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> descriptor(needed);
    if (!GetFileSecurityW(path.c_str(), asked, descriptor.data(), needed, &needed)) {
        return std::nullopt;
    }
    HANDLE processToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &processToken)) {
        return std::nullopt;
    }
    HANDLE token = nullptr;
    // AccessCheck needs an impersonation token, so the primary process token is duplicated at
    // impersonation level and then closed right away.
    const BOOL duplicated = DuplicateToken(processToken, SecurityImpersonation, &token);
    CloseHandle(processToken);
    if (!duplicated) {
        return std::nullopt;
    }
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    DWORD desired = GENERIC_READ | GENERIC_WRITE;
    // MapGenericMask turns GENERIC_READ and GENERIC_WRITE into the file's specific rights, which
    // AccessCheck compares against the access list.
    MapGenericMask(&desired, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privilegesLength = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    const BOOL checked = AccessCheck(descriptor.data(), token, desired, &mapping, &privileges, &privilegesLength,
                                     &granted, &allowed);
    CloseHandle(token);
    if (!checked) {
        return std::nullopt;
    }
    return allowed != FALSE;
}

} // namespace

void throwWindowsError(DWORD error, std::size_t bytesDone)
{
    throw FileError(errorText(error), bytesDone);
}

FileError openError(DWORD error, const std::filesystem::path& path, DWORD access)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return FileError::refusedError(FileError::Refusal::OpenElsewhere, "in use by another transform or program");
    }
    if (error == ERROR_ACCESS_DENIED && (access & GENERIC_WRITE)) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        const bool writableFile = attributes != INVALID_FILE_ATTRIBUTES &&
                                  !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
        // An access list that cannot be read counts as allowing the write, so the attribute alone
        // decides.
        if (writableFile && permissionsLetWrite(path).value_or(true)) {
            return FileError::refusedError(FileError::Refusal::Guarded, errorText(error));
        }
    }
    return FileError(errorText(error));
}

} // namespace platform::win32
