#include "platform/System.h"

#include <windows.h>

namespace platform {

SystemFamily systemFamily() noexcept
{
    return SystemFamily::Windows;
}

std::uint64_t processId() noexcept
{
    return GetCurrentProcessId();
}

bool processRunning(std::uint64_t id) noexcept
{
    if (id == 0 || id > MAXDWORD) {
        return false;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!process) {
        // No such process; one that may not be looked at (another user's, a protected one) runs.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

} // namespace platform
