#include "platform/ProgramStart.h"

#include "platform/win32/WindowsText.h"

#include <windows.h>

namespace platform {

void startProgram(const std::string& program, int showCommand)
{
    if (program.empty()) {
        throw ProgramStartError("No program to start");
    }
    // Windows would read the path only up to a zero byte and start whatever that names.
    if (program.find('\0') != std::string::npos) {
        throw ProgramStartError("The program's path holds a zero byte");
    }
    std::wstring path;
    if (!win32::ansiToWide(program, path)) {
        throw ProgramStartError(win32::errorText(ERROR_NO_UNICODE_TRANSLATION));
    }

    // The path is the program, exactly: lpApplicationName is never split at blanks or searched
    // for, so "C:\Program Files\x.exe" cannot start C:\Program.exe. The command line repeats it,
    // quoted, as the program's own name (argv[0]) and carries no arguments.
    std::wstring commandLine = L"\"" + path + L"\"";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        throw ProgramStartError(win32::errorText(GetLastError()));
    }
    // Not waiting for it: the program runs on its own.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace platform
