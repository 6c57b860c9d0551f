#include "platform/System.h"

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace platform {

SystemFamily systemFamily() noexcept
{
    return SystemFamily::Posix;
}

std::uint64_t processId() noexcept
{
    return static_cast<std::uint64_t>(::getpid());
}

bool processRunning(std::uint64_t id) noexcept
{
    if (id == 0 || id > static_cast<std::uint64_t>(INT32_MAX)) {
        return false;
    }
    // Signal 0 checks only that the process is there; EPERM: it is, and another user's.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

} // namespace platform
