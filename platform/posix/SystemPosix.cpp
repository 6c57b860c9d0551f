#include "platform/System.h"

namespace platform {

SystemFamily systemFamily() noexcept
{
    return SystemFamily::Posix;
}

} // namespace platform
