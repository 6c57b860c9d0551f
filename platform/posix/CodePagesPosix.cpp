#include "platform/CodePages.h"

namespace platform {

// Text given to a program on POSIX is UTF-8 by convention; there is no other code page to read
// it in.

unsigned consoleInputCodePage() noexcept
{
    return 0;
}

std::optional<std::string> codePageToUtf8(std::string_view /*bytes*/, unsigned /*codePage*/)
{
    return std::nullopt;
}

} // namespace platform
