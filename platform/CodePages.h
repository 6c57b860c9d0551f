#pragma once
// The 8-bit code pages that text reaches a console program in when it is not UTF-8: what cmd's
// echo and type write into a pipe on Windows.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The code page that text piped or typed into the program on its console is in when it is not
// UTF-8: on Windows the console's input code page (the one chcp shows and sets); 0 when the program
// has no console, and always on POSIX, where such text is UTF-8 by convention.
unsigned consoleInputCodePage() noexcept;

// `bytes` read in code page `codePage`, as UTF-8; nothing when the system does not know that code
// page or `bytes` is not text in it, and always on POSIX. Copies made on the way are wiped: the
// text can be a password.
std::optional<std::string> codePageToUtf8(std::string_view bytes, unsigned codePage);

} // namespace platform
