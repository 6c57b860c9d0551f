/*
 * Converts between Windows' encodings and UTF-8, and turns error codes into text. Each conversion
 * calls the system converter twice: once to size the output, then to fill it. errorText lets
 * FormatMessageW allocate its buffer and frees it with LocalFree.
 */
#include "platform/win32/WindowsText.h"

#include <climits>

namespace platform::win32 {

std::string errorText(DWORD error)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer != nullptr) {
        text.assign(buffer, length);
    }
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    // FormatMessage ends its text with a line break, and trailing spaces are trimmed as well, so
    // "Access is denied.\r\n" becomes "Access is denied.".
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "Windows error " + std::to_string(error);
    }
    return wideToUtf8(text);
}

bool ansiToWide(std::string_view ansi, std::wstring& wide)
{
    wide.clear();
    if (ansi.empty()) {
        return true;
    }
    // The converters take an int length, so longer input fails rather than being cut short.
    if (ansi.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    const int inLength = static_cast<int>(ansi.size());
    const int outLength =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), inLength, nullptr, 0);
    if (outLength <= 0) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(outLength));
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), inLength, wide.data(),
                            outLength) != outLength) {
        wide.clear();
        return false;
    }
    return true;
}

std::string wideToUtf8(std::wstring_view wide)
{
    // Empty input and input too long for an int both give an empty string, so an empty result does
    // not tell them apart.
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int inLength = static_cast<int>(wide.size());
    const int outLength =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLength, nullptr, 0, nullptr, nullptr);
    if (outLength <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(outLength), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLength, utf8.data(), outLength, nullptr,
                        nullptr);
    return utf8;
}

} // namespace platform::win32
