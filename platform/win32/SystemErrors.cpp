#include "platform/win32/SystemErrors.h"

#include "platform/FileAccess.h"
#include "platform/win32/WindowsText.h"

namespace platform::win32 {

void throwWindowsError(DWORD error, std::size_t bytesDone)
{
    throw FileError(errorText(error), bytesDone);
}

} // namespace platform::win32
