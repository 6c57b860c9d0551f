#include "platform/FileExistence.h"

#include <windows.h>

namespace platform {

namespace {

// The attributes of what a symbolic link (or other reparse point) leads to.
bool targetAttributes(const std::wstring& name, DWORD& attributes, DWORD& error)
{
    // No access rights asked for: this reads the attributes and nothing else.
    const HANDLE handle = CreateFileW(name.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool ok = GetFileInformationByHandle(handle, &information) != 0;
    error = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(handle);
    attributes = information.dwFileAttributes;
    return ok;
}

// True for the errors that say that nothing of that name is there; the others (access denied,
// a drive not ready) leave it open.
bool saysNothingIsThere(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
        return true;
    default:
        return false;
    }
}

EntryKind nothingOrUnknown(DWORD error)
{
    return saysNothingIsThere(error) ? EntryKind::Nothing : EntryKind::Unknown;
}

} // namespace

EntryKind entryKind(const std::filesystem::path& path) noexcept
{
    try {
        const std::wstring& name = path.native();
        // GetFileAttributesW takes the name literally; wildcard characters are not valid in a
        // file name, so "*" and "?" never match anything. Stop at an embedded NUL, which would
        // otherwise cut the name short.
        if (name.empty() || name.find(L'\0') != std::wstring::npos) {
            return EntryKind::Nothing;
        }
        DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return nothingOrUnknown(GetLastError());
        }
        // A symbolic link (or other reparse point) to a file is judged by what it leads to.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            const DWORD own = attributes;
            DWORD error = ERROR_SUCCESS;
            if (!targetAttributes(name, attributes, error)) {
                return nothingOrUnknown(error);
            }
            // Hidden and system by the link's own attributes as well.
            attributes |= own & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return EntryKind::Folder;
        }
        if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
            return EntryKind::Special;
        }
        if ((attributes & FILE_ATTRIBUTE_SYSTEM) != 0) {
            return EntryKind::System;
        }
        if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
            return EntryKind::Hidden;
        }
        return EntryKind::OrdinaryFile;
    } catch (...) {
        return EntryKind::Unknown;
    }
}

std::optional<std::string> whyNotWritable(const std::filesystem::path& path) noexcept
{
    try {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // A folder's read-only attribute only marks it for the shell: its files can still be made.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return std::string("read-only attribute");
        }
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace platform
