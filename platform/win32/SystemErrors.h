#pragma once
// The system's failures as FileError. Internal to the Windows backends.

#include "platform/FileAccess.h"

#include <windows.h>

#include <cstddef>
#include <filesystem>

namespace platform::win32 {

// Throws FileError with Windows' own text for `error` (a GetLastError value). For a failed write,
// `bytesDone` says how many bytes reached the file first.
[[noreturn]] void throwWindowsError(DWORD error, std::size_t bytesDone = 0);

// The FileError for a failed open (CreateFileW) of the existing file `path` with `access`
// (`error`: GetLastError). A sharing or lock violation is in use, and Refusal::OpenElsewhere: the
// share mode is the lock of a transform, and another program may hold it too. Access denied to
// writing a file that is not read-only, and that its permissions let this user write, is
// Refusal::Guarded: no permission refused it, so a guard did (Controlled folder access above
// all). Where the permissions cannot be read, the attribute alone decides.
FileError openError(DWORD error, const std::filesystem::path& path, DWORD access);

} // namespace platform::win32
