#pragma once
// Reading a password for brindlemox-cli: from the terminal without echo, or from standard input.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// The first line of standard input without its line ending (LF or CR LF), as UTF-8 text
// (passwordLineText); nothing when standard input is empty. Throws PasswordInputError when the line
// is longer than kLongestStdinLine or cannot be read as text.
std::optional<std::string> readPasswordFromStdin();

// A password line's bytes as UTF-8 text. A line that is valid UTF-8 is taken as it is, after a
// UTF-8 byte order mark at its start (as Windows tools write one) is dropped; any other line is
// read in `consoleCodePage`, the code page of the console it came from (0: none, as on POSIX).
// Throws PasswordInputError, saying why, when it is neither, and for a line that holds a zero
// byte or starts with a UTF-16 byte order mark: UTF-16 text, which read byte by byte would
// become another password. `line` is wiped.
std::string passwordLineText(std::string& line, unsigned consoleCodePage);

// How many passwords a command takes: one, or (a decode) every one the person remembers.
enum class PasswordCount { One, Several };

// How a command takes its password: from standard input or typed on the terminal, once or twice
// (a second time to catch a typing error where a wrong password would rewrite a file).
struct PasswordSource {
    bool fromStdin = false;
    bool typedTwice = false;
    std::string afterRefusal;   // added to a refusal's message: "; no file was touched"
    // Several: standard input holds one password a line (the terminal asks for more later,
    // readAnotherKey); One: a second password on standard input is a usage error.
    PasswordCount count = PasswordCount::One;
};

// The most password lines taken from standard input.
inline constexpr std::size_t kMostPasswordLines = 10000;

// The password from `source` as the key's bytes; nothing when it cannot be had or used, which is
// said on standard error. The text read is wiped.
std::optional<std::string> readKey(const PasswordSource& source);

// The passwords from `source`, each as the key's bytes, in the order given, one given twice taken
// once: from standard input every line (from a terminal, its first line), or one typed on the
// terminal. Nothing
// when one cannot be had or used (its line named), or several come where one is taken; said on
// standard error. The texts read are wiped.
std::optional<std::vector<std::string>> readKeys(const PasswordSource& source);

// One more password typed on the terminal after `prompt`, as the key's bytes; empty for an empty
// entry (go on without); nothing when it cannot be used, which is said. The text is wiped.
std::optional<std::string> readAnotherKey(const std::string& prompt);

} // namespace cli
