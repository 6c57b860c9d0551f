#pragma once
// The system's failures as FileError. Internal to the Windows backends.

#include <windows.h>

#include <cstddef>

namespace platform::win32 {

// Throws FileError with Windows' own text for `error` (a GetLastError value). For a failed write,
// `bytesDone` says how many bytes reached the file first.
[[noreturn]] void throwWindowsError(DWORD error, std::size_t bytesDone = 0);

} // namespace platform::win32
