#pragma once
// Passwords are typed as Unicode but keyed as single bytes in Windows-1252 on every platform, so
// that a file encoded on one machine decodes on another.

#include <optional>
#include <string>
#include <string_view>

namespace cipher {

// The Windows-1252 byte of one character, or nothing when Windows-1252 cannot hold it.
std::optional<unsigned char> toWindows1252(char32_t character) noexcept;

// Whether `text` is valid UTF-8 (no stray or missing continuation byte, no overlong form, no
// surrogate). The empty text and plain ASCII are.
bool isUtf8(std::string_view text) noexcept;

// User text (UTF-8) as Windows-1252 bytes; nothing when the text is not valid UTF-8 or holds a
// character that Windows-1252 cannot hold.
std::optional<std::string> utf8ToWindows1252(std::string_view utf8);

} // namespace cipher
