#include "platform/FileExistence.h"

#include <windows.h>

namespace platform {

namespace {

constexpr DWORD kNotOrdinary =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;

// The attributes of what a symbolic link (or other reparse point) leads to.
bool targetAttributes(const std::wstring& name, DWORD& attributes)
{
    // No access rights asked for: this reads the attributes and nothing else.
    const HANDLE handle = CreateFileW(name.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool ok = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    attributes = information.dwFileAttributes;
    return ok;
}

} // namespace

bool ordinaryFileExists(const std::filesystem::path& path) noexcept
{
    try {
        const std::wstring& name = path.native();
        // GetFileAttributesW takes the name literally; wildcard characters are not valid in a
        // file name, so "*" and "?" never match anything. Stop at an embedded NUL, which would
        // otherwise cut the name short.
        if (name.empty() || name.find(L'\0') != std::wstring::npos) {
            return false;
        }
        DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return false;
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            (attributes & kNotOrdinary) == 0 && !targetAttributes(name, attributes)) {
            return false;
        }
        return (attributes & kNotOrdinary) == 0;
    } catch (...) {
        return false;
    }
}

} // namespace platform
