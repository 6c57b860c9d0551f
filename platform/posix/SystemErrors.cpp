/*
 * Throws an errno failure as FileError, worded with the system's own message text.
 */
#include "platform/posix/SystemErrors.h"

#include "platform/FileAccess.h"

#include <system_error>

namespace platform::posix {

void throwErrno(int error, std::size_t bytesDone)
{
    // On POSIX, system_category's message is the strerror text for the errno.
    throw FileError(std::error_code(error, std::system_category()).message(), bytesDone);
}

} // namespace platform::posix
