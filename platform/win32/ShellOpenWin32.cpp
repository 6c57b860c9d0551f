#include "platform/ShellOpen.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

namespace platform {

std::intptr_t shellOpen(const std::string& file, const std::string& parameters,
                        const std::string& directory, int showCommand)
{
    // The shell may hand the item to a COM-based handler; it asks its callers for a
    // single-threaded apartment. A thread that already has one keeps it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE result =
        ShellExecuteA(nullptr, "open", file.c_str(), parameters.c_str(),
                      directory.empty() ? nullptr : directory.c_str(), showCommand);
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return reinterpret_cast<std::intptr_t>(result);
}

} // namespace platform
