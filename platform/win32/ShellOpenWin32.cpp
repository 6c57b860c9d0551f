#include "platform/ShellOpen.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

// The shell may hand the item to a handler that needs COM on the calling thread. The caller is
// the window program's GUI thread, where Qt has already initialised OLE, so nothing is set up
// here.
std::intptr_t shellOpen(const std::string& file, const std::string& parameters,
                        const std::string& directory, int showCommand)
{
    const HINSTANCE result =
        ShellExecuteA(nullptr, "open", file.c_str(), parameters.c_str(),
                      directory.empty() ? nullptr : directory.c_str(), showCommand);
    return reinterpret_cast<std::intptr_t>(result);
}

ShellOpening shellOpenWatched(const std::string& file, const std::string& parameters,
                              const std::string& directory, int showCommand)
{
    // ShellExecute's answer is final: it has started the program that opens the item, or not.
    return {shellOpen(file, parameters, directory, showCommand), {}};
}

} // namespace platform
