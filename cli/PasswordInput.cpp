#include "PasswordInput.h"

#include "cipher/Password.h"

#include <iostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace cli {

std::optional<std::string> readPasswordFromStdin()
{
    // Read a byte at a time up to a bound: standard input may be endless (/dev/zero, yes).
    std::string line;
    line.reserve(kLongestStdinLine + 2);
    bool sawAnything = false;
    for (int c = std::cin.get(); c != std::char_traits<char>::eof(); c = std::cin.get()) {
        sawAnything = true;
        if (c == '\n') {
            break;
        }
        if (line.size() > kLongestStdinLine) {   // room for a CR before the LF
            cipher::wipeSecret(line);
            throw PasswordInputError("the password line on standard input is longer than " +
                                     std::to_string(kLongestStdinLine) + " bytes");
        }
        line.push_back(static_cast<char>(c));
    }
    if (!sawAnything) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.size() > kLongestStdinLine) {
        cipher::wipeSecret(line);
        throw PasswordInputError("the password line on standard input is longer than " +
                                 std::to_string(kLongestStdinLine) + " bytes");
    }
    return line;
}

#ifdef _WIN32

std::string readPasswordFromTerminal(const std::string& prompt)
{
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        throw PasswordInputError("there is no console to ask for the password on; use --password-stdin");
    }
    DWORD written = 0;
    WriteConsoleA(out, prompt.data(), static_cast<DWORD>(prompt.size()), &written, nullptr);
    SetConsoleMode(in, (mode | ENABLE_LINE_INPUT) & ~ENABLE_ECHO_INPUT);
    std::wstring wide;
    wchar_t buffer[256];
    for (;;) {
        DWORD got = 0;
        if (!ReadConsoleW(in, buffer, 256, &got, nullptr) || got == 0) {
            break;
        }
        wide.append(buffer, got);
        if (!wide.empty() && wide.back() == L'\n') {
            break;
        }
    }
    SetConsoleMode(in, mode);
    WriteConsoleA(out, "\r\n", 2, &written, nullptr);
    CloseHandle(in);
    CloseHandle(out);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r')) {
        wide.pop_back();
    }
    std::string utf8;
    if (!wide.empty()) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
        utf8.resize(static_cast<std::size_t>(n));
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                            nullptr, nullptr);
    }
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    SecureZeroMemory(buffer, sizeof buffer);
    return utf8;
}

#else

namespace {

// The terminal settings to put back should the program be interrupted while echo is off.
int gTerminal = -1;
struct termios gSaved {};

extern "C" void restoreTerminalAndReraise(int signal)
{
    if (gTerminal >= 0) {
        ::tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string readPasswordFromTerminal(const std::string& prompt)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw PasswordInputError("there is no terminal to ask for the password on; use --password-stdin");
    }
    struct termios saved {};
    if (::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        throw PasswordInputError("there is no terminal to ask for the password on; use --password-stdin");
    }
    gSaved = saved;
    gTerminal = fd;
    auto oldInt = std::signal(SIGINT, restoreTerminalAndReraise);
    auto oldTerm = std::signal(SIGTERM, restoreTerminalAndReraise);
    auto oldHup = std::signal(SIGHUP, restoreTerminalAndReraise);
    auto oldQuit = std::signal(SIGQUIT, restoreTerminalAndReraise);

    // Echo goes off before the prompt appears, so nothing typed in answer to it can show; what
    // was typed ahead of the prompt is thrown away.
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    quiet.c_lflag |= ICANON;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    writeAll(fd, prompt);

    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || c == '\n') {
            break;
        }
        line.push_back(c);
    }
    c = 0;

    ::tcsetattr(fd, TCSANOW, &saved);
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    std::signal(SIGHUP, oldHup);
    std::signal(SIGQUIT, oldQuit);
    gTerminal = -1;
    writeAll(fd, "\n");
    ::close(fd);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

#endif

} // namespace cli
