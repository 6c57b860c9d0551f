#include "platform/SessionEndSignals.h"

namespace platform {

// The session's end reaches the windows as messages (WM_QUERYENDSESSION): no signals to catch.
SessionEndSignals::SessionEndSignals() = default;
SessionEndSignals::~SessionEndSignals() = default;

int SessionEndSignals::readEnd() const noexcept
{
    return -1;
}

bool SessionEndSignals::failed() const noexcept
{
    return false;
}

std::vector<int> SessionEndSignals::takeCaught()
{
    return {};
}

} // namespace platform
