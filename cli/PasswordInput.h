#pragma once
// Reading a password for brindlemox-cli: from the terminal without echo, or from standard input.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace cli {

class PasswordInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shows `prompt` on the controlling terminal and reads one line with echo off. The text is
// returned as UTF-8 without its line ending. Throws PasswordInputError when there is no terminal.
std::string readPasswordFromTerminal(const std::string& prompt);

// The longest line taken from standard input, line ending excluded.
inline constexpr std::size_t kLongestStdinLine = 4096;

// The first line of standard input without its line ending (LF or CR LF); nothing when standard
// input is empty. Throws PasswordInputError when the line is longer than kLongestStdinLine.
std::optional<std::string> readPasswordFromStdin();

} // namespace cli
