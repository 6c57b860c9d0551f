#include "platform/StandardStreams.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

namespace platform {

namespace {

bool isHandle(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The C runtime reports a descriptor it has no handle for through its invalid-parameter handler,
// which ends the program by default; while this lives it only returns the error.
class QuietParameterChecks {
public:
    QuietParameterChecks() : previous_(_set_invalid_parameter_handler(&ignore)) {}
    ~QuietParameterChecks() { _set_invalid_parameter_handler(previous_); }
    QuietParameterChecks(const QuietParameterChecks&) = delete;
    QuietParameterChecks& operator=(const QuietParameterChecks&) = delete;

private:
    static void __cdecl ignore(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}
    _invalid_parameter_handler previous_;
};

// The system's standard handle `which`: the NUL device when the program was started without it.
bool fillHandle(DWORD which)
{
    if (isHandle(GetStdHandle(which))) {
        return true;
    }
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (!SetStdHandle(which, nul)) {
        CloseHandle(nul);
        return false;
    }
    return true;
}

// The C runtime's stream on descriptor `fd` (0, 1, 2): on the NUL device when it has no handle,
// so that writing to it neither fails nor reaches a file opened later on that descriptor.
bool fillStream(FILE* stream, int fd, const char* mode)
{
    const int current = _fileno(stream);
    if (current >= 0 && isHandle(reinterpret_cast<HANDLE>(_get_osfhandle(current))) &&
        isHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)))) {
        return true;
    }
    if (!std::freopen("NUL", mode, stream)) {
        return false;
    }
    const int opened = _fileno(stream);
    return opened == fd || _dup2(opened, fd) == 0;
}

} // namespace

bool fillMissingStandardStreams() noexcept
{
    if (!fillHandle(STD_INPUT_HANDLE) || !fillHandle(STD_OUTPUT_HANDLE) || !fillHandle(STD_ERROR_HANDLE)) {
        return false;
    }
    const QuietParameterChecks quiet;
    return fillStream(stdin, 0, "r") && fillStream(stdout, 1, "w") && fillStream(stderr, 2, "w");
}

} // namespace platform
