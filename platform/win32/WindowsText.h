#pragma once
// Text conversions and error texts shared by the Windows backends. Internal to platform/.

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

// Windows' own description of an error code (FormatMessage), in UTF-8 and without the line break
// that FormatMessage appends; "Windows error N" when the system has no text for it.
std::string errorText(DWORD error);

// 8-bit text in the system's ANSI code page as UTF-16. Returns false when the text holds bytes
// that the code page does not define.
bool ansiToWide(std::string_view ansi, std::wstring& wide);

// UTF-16 as UTF-8 (unpaired surrogates become U+FFFD).
std::string wideToUtf8(std::wstring_view wide);

} // namespace platform::win32
