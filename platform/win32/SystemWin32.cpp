#include "platform/System.h"

namespace platform {

SystemFamily systemFamily() noexcept
{
    return SystemFamily::Windows;
}

} // namespace platform
