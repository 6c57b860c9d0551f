// A small console program that the command-line and terminal tests start. It reports, into the
// file that the environment variable BRINDLEMOX_PROBE_REPORT names, which of its standard streams
// platform::isTerminal counts as a terminal, and the arguments that platform::programArguments
// gives it: each one's text and whether its path reaches an existing file. First of all it says
// whether it has a console at all, asked of the console itself.
//   console=<1|0>
//   terminals=<input><output><error>     (1 for a terminal, 0 otherwise)
//   <text>\t<found|missing>              (one line per argument)

#include "platform/ProgramArguments.h"
#include "platform/Terminal.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    using platform::StandardStream;
    const wchar_t* reportPath = _wgetenv(L"BRINDLEMOX_PROBE_REPORT");
    if (reportPath == nullptr) {
        return 2;
    }
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    std::string report = console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode) ? "console=1\n" : "console=0\n";
    if (console != INVALID_HANDLE_VALUE) {
        CloseHandle(console);
    }
    report += "terminals=";
    for (const StandardStream stream : {StandardStream::Input, StandardStream::Output, StandardStream::Error}) {
        report += platform::isTerminal(stream) ? '1' : '0';
    }
    report += '\n';
    for (const auto& argument : platform::programArguments(argc, argv)) {
        const bool found = GetFileAttributesW(argument.path.c_str()) != INVALID_FILE_ATTRIBUTES;
        report += argument.text + '\t' + (found ? "found" : "missing") + '\n';
    }
    // Written whole, then renamed into place: the test waits for the name.
    const std::filesystem::path path(reportPath);
    const std::filesystem::path partial(path.native() + L".partial");
    std::ofstream(partial, std::ios::binary) << report;
    return MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
