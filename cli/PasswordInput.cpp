#include "PasswordInput.h"

#include "cipher/Password.h"
#include "platform/Terminal.h"

#include <iostream>
#include <utility>

namespace cli {

std::optional<std::string> readPasswordFromStdin()
{
    // Read a byte at a time up to a bound: standard input may be endless (/dev/zero, yes).
    std::string line;
    line.reserve(kLongestStdinLine + 2);
    bool sawAnything = false;
    for (int c = std::cin.get(); c != std::char_traits<char>::eof(); c = std::cin.get()) {
        sawAnything = true;
        if (c == '\n') {
            break;
        }
        if (line.size() > kLongestStdinLine) {   // room for a CR before the LF
            cipher::wipeSecret(line);
            throw PasswordInputError("the password line on standard input is longer than " +
                                     std::to_string(kLongestStdinLine) + " bytes");
        }
        line.push_back(static_cast<char>(c));
    }
    if (!sawAnything) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.size() > kLongestStdinLine) {
        cipher::wipeSecret(line);
        throw PasswordInputError("the password line on standard input is longer than " +
                                 std::to_string(kLongestStdinLine) + " bytes");
    }
    return line;
}

std::string readPasswordFromTerminal(const std::string& prompt)
{
    std::optional<std::string> line = platform::readLineWithoutEcho(prompt);
    if (!line) {
        throw PasswordInputError("there is no " + std::string(platform::terminalName()) +
                                 " to ask for the password on; use --password-stdin");
    }
    return std::move(*line);
}

} // namespace cli
