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

// The C runtime's descriptor `fd` (0, 1 or 2) on the NUL device when it has no handle, so that no
// file opened later through the C runtime gets that number; and its stream `stream` on NUL too
// where it has no descriptor and the C runtime lets it be reopened. (Where it does not, as under
// Wine, such a stream writes nowhere, which is as good.)
bool fillDescriptor(int fd, FILE* stream, const char* mode)
{
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1 || handle == -2 || handle == 0) {   // -2: the C runtime's "no stream"
        const int nul = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (nul < 0) {
            return false;
        }
        if (nul != fd) {
            const bool moved = _dup2(nul, fd) == 0;
            _close(nul);
            if (!moved) {
                return false;
            }
        }
    }
    if (_fileno(stream) < 0) {
        (void)std::freopen("NUL", mode, stream);
    }
    return true;
}

} // namespace

bool fillMissingStandardStreams() noexcept
{
    if (!fillHandle(STD_INPUT_HANDLE) || !fillHandle(STD_OUTPUT_HANDLE) || !fillHandle(STD_ERROR_HANDLE)) {
        return false;
    }
    const QuietParameterChecks quiet;
    return fillDescriptor(0, stdin, "r") && fillDescriptor(1, stdout, "w") && fillDescriptor(2, stderr, "w");
}

void ignoreBrokenPipes() noexcept
{
}

void makeStandardOutputBinary() noexcept
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

} // namespace platform
