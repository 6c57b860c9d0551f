// Which standard streams of a Windows program platform::isTerminal counts as a terminal: a
// console, and nothing else - not a file, a pipe, or the NUL device, which the C runtime's
// _isatty counts as a character device like a console.

#include "ConsoleProbe.h"
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

HANDLE inheritable(HANDLE handle)
{
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

TEST(TerminalWin32, AFileAPipeOrNulIsNoTerminal)
{
    wintest::TempFolder folder;
    const HANDLE nul = inheritable(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
    const HANDLE file = inheritable(CreateFileW((folder / L"out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                nullptr, CREATE_ALWAYS, 0, nullptr));
    HANDLE pipeRead = nullptr;
    HANDLE pipeWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&pipeRead, &pipeWrite, nullptr, 0));
    inheritable(pipeRead);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    const HANDLE standard[3] = {pipeRead, nul, file};
    const std::string report = wintest::runConsoleProbe(folder, L"", CREATE_NO_WINDOW, standard);
    EXPECT_NE(report.find("\nterminals=000\n"), std::string::npos) << report;
    for (const HANDLE h : {nul, file, pipeRead, pipeWrite}) {
        CloseHandle(h);
    }
}

TEST(TerminalWin32, AConsoleIsOne)
{
    wintest::TempFolder folder;
    // A console of its own, whose handles the probe gets as its standard ones.
    const std::string report = wintest::runConsoleProbe(folder, L"", CREATE_NEW_CONSOLE);
    ASSERT_FALSE(report.empty());
    if (report.starts_with("console=0")) {
        GTEST_SKIP() << "this system made no console for the probe (Wine without a display makes none)";
    }
    EXPECT_NE(report.find("\nterminals=111\n"), std::string::npos) << report;
}

} // namespace
