#include "PasswordInput.h"

#include "cipher/Password.h"
#include "cipher/Windows1252.h"
#include "cli/TerminalWords.h"
#include "platform/CodePages.h"
#include "platform/Terminal.h"

#include <iostream>
#include <utility>

namespace cli {

namespace {

[[noreturn]] void refuseLine(std::string& line, const std::string& why)
{
    cipher::wipeSecret(line);
    throw PasswordInputError("the password on standard input " + why + "; no file was touched");
}

} // namespace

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
    return passwordLineText(line, platform::consoleInputCodePage());
}

std::string passwordLineText(std::string& line, unsigned consoleCodePage)
{
    const std::string_view bytes(line);
    if (bytes.find('\0') != std::string_view::npos || bytes.starts_with("\xFF\xFE") ||
        bytes.starts_with("\xFE\xFF")) {
        refuseLine(line, "is UTF-16 text (or holds a zero byte); send it as UTF-8");
    }
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (cipher::isUtf8(bytes)) {
        std::string text(bytes.starts_with(kByteOrderMark) ? bytes.substr(kByteOrderMark.size()) : bytes);
        cipher::wipeSecret(line);
        return text;
    }
    if (consoleCodePage == 0) {
        refuseLine(line, "is not UTF-8");
    }
    std::optional<std::string> text = platform::codePageToUtf8(bytes, consoleCodePage);
    if (!text) {
        refuseLine(line, "is neither UTF-8 nor text in the console's code page (" + std::to_string(consoleCodePage) + ")");
    }
    cipher::wipeSecret(line);
    return std::move(*text);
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

std::optional<std::string> readKey(const PasswordSource& source)
{
    std::string typed;
    try {
        if (source.fromStdin) {
            auto line = readPasswordFromStdin();
            if (!line) {
                complain("no password on standard input");
                return std::nullopt;
            }
            typed = std::move(*line);
        } else {
            typed = readPasswordFromTerminal("Password: ");
            if (source.typedTwice) {
                std::string again = readPasswordFromTerminal("Repeat password: ");
                const bool same = again == typed;
                cipher::wipeSecret(again);
                if (!same) {
                    cipher::wipeSecret(typed);
                    complain("the two passwords differ" + source.afterRefusal);
                    return std::nullopt;
                }
            }
        }
    } catch (const PasswordInputError& e) {
        complain(e.what());
        return std::nullopt;
    }
    cipher::PasswordProblem problem = cipher::PasswordProblem::None;
    auto key = cipher::passwordKeyBytes(typed, problem);
    cipher::wipeSecret(typed);
    if (!key) {
        complain(cipher::describe(problem) + source.afterRefusal);
    }
    return key;
}

} // namespace cli
