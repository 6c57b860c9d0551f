#pragma once
// The console probe (ConsoleProbe.cpp) run with a command line and standard handles of the test's
// choosing, and its report.

#include "WinTestSupport.h"
#include "tests/support/Files.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace wintest {

// Runs the probe with `arguments` written after its name exactly as given (quotes, backslashes and
// all), its standard handles the three given (none: STARTF_USESTDHANDLES is not set, so that a new
// console's own are used) and `creationFlags`, and returns its report, or empty when it made none.
// The report's first line says whether the probe had a console ("console=1"); the line of what it
// found follows.
inline std::string runConsoleProbe(const TempFolder& folder, const std::wstring& arguments, DWORD creationFlags,
                                   const HANDLE* standard = nullptr)
{
    const std::filesystem::path report = folder / L"probe-report.txt";
    DeleteFileW(report.c_str());
    SetEnvironmentVariableW(L"BRINDLEMOX_PROBE_REPORT", report.c_str());
    const std::wstring program = (programFolder() / L"brindlemox_console_probe.exe").native();
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (standard != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = standard[0];
        startup.hStdOutput = standard[1];
        startup.hStdError = standard[2];
    }
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, standard != nullptr,
                                        creationFlags, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(L"BRINDLEMOX_PROBE_REPORT", nullptr);
    if (!started) {
        throw std::runtime_error("cannot start the console probe");
    }
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!waitForFile(report, std::chrono::seconds(10))) {
        return {};
    }
    // Under Wine the name can appear a moment before the file can be opened: try again a while.
    for (int tries = 0;; ++tries) {
        try {
            return testsupport::readFile(report);
        } catch (const std::runtime_error&) {
            if (tries == 100) {
                throw;
            }
            Sleep(100);
        }
    }
}

} // namespace wintest
