#include "platform/CodePages.h"

#include "platform/win32/WindowsText.h"

#include <windows.h>

#include <climits>

namespace platform {

unsigned consoleInputCodePage() noexcept
{
    // Zero (a failure) when the program has no console.
    return GetConsoleCP();
}

std::optional<std::string> codePageToUtf8(std::string_view bytes, unsigned codePage)
{
    if (codePage == 0 || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    if (bytes.empty()) {
        return std::string();
    }
    const int inLength = static_cast<int>(bytes.size());
    // A few code pages (the ISO-2022 ones, UTF-7, ...) take no flags at all, and then cannot tell
    // whether the bytes were text in them.
    DWORD flags = MB_ERR_INVALID_CHARS;
    int outLength = MultiByteToWideChar(codePage, flags, bytes.data(), inLength, nullptr, 0);
    if (outLength <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        outLength = MultiByteToWideChar(codePage, flags, bytes.data(), inLength, nullptr, 0);
    }
    if (outLength <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(outLength), L'\0');
    const bool converted =
        MultiByteToWideChar(codePage, flags, bytes.data(), inLength, wide.data(), outLength) == outLength;
    std::optional<std::string> utf8;
    if (converted) {
        utf8 = win32::wideToUtf8(wide);
    }
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    return utf8;
}

} // namespace platform
