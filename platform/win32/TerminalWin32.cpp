#include "platform/Terminal.h"

#include "platform/win32/WindowsText.h"

#include <windows.h>

namespace platform {

namespace {

DWORD handleOf(StandardStream stream)
{
    switch (stream) {
    case StandardStream::Input:
        return STD_INPUT_HANDLE;
    case StandardStream::Output:
        return STD_OUTPUT_HANDLE;
    case StandardStream::Error:
        break;
    }
    return STD_ERROR_HANDLE;
}

// A handle that is closed on every way out.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle()
    {
        if (valid()) {
            CloseHandle(handle_);
        }
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

OwnedHandle openConsole(const wchar_t* name)
{
    return OwnedHandle(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
}

// Reads up to the end of the line (or of the input), with the console's own line editing.
std::wstring readConsoleLine(HANDLE in)
{
    std::wstring wide;
    wide.reserve(256);   // so that no shorter copy of what is typed is left behind in freed memory
    wchar_t buffer[256];
    for (;;) {
        DWORD got = 0;
        if (!ReadConsoleW(in, buffer, 256, &got, nullptr) || got == 0) {
            break;
        }
        wide.append(buffer, got);
        if (wide.back() == L'\n') {
            break;
        }
    }
    SecureZeroMemory(buffer, sizeof buffer);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r')) {
        wide.pop_back();
    }
    return wide;
}

} // namespace

bool isTerminal(StandardStream stream) noexcept
{
    // A console answers GetConsoleMode; a file, a pipe and the NUL device (which the C runtime's
    // _isatty counts as a character device like a console) do not.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(handleOf(stream)), &mode) != 0;
}

const char* terminalName() noexcept
{
    return "console";
}

std::optional<std::string> readLineWithoutEcho(const std::string& prompt)
{
    const OwnedHandle in = openConsole(L"CONIN$");
    const OwnedHandle out = openConsole(L"CONOUT$");
    DWORD mode = 0;
    if (!in.valid() || !out.valid() || !GetConsoleMode(in.get(), &mode)) {
        return std::nullopt;
    }
    DWORD written = 0;
    WriteConsoleA(out.get(), prompt.data(), static_cast<DWORD>(prompt.size()), &written, nullptr);
    SetConsoleMode(in.get(), (mode | ENABLE_LINE_INPUT) & ~ENABLE_ECHO_INPUT);
    std::wstring wide = readConsoleLine(in.get());
    SetConsoleMode(in.get(), mode);
    WriteConsoleA(out.get(), "\r\n", 2, &written, nullptr);
    std::string line = win32::wideToUtf8(wide);
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    return line;
}

} // namespace platform
