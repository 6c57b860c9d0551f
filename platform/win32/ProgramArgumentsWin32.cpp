#include "platform/ProgramArguments.h"

#include "platform/win32/WindowsText.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

std::vector<ProgramArgument> programArguments(int /*argc*/, char** /*argv*/)
{
    std::vector<ProgramArgument> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        // The text never fails: a name that is not valid UTF-16 is still reached by its path.
        arguments.push_back({win32::wideToUtf8(wide[i]), std::filesystem::path(wide[i])});
    }
    LocalFree(wide);
    return arguments;
}

} // namespace platform
