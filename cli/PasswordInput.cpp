/*
 * Reads passwords from standard input or from the terminal without echo. It turns each line's
 * bytes into UTF-8 text, then into key bytes through cipher::passwordKeyBytes, wiping each
 * intermediate copy. readKey gives one password, readKeys gives the list a command takes (several
 * for a decode), and readAnotherKey asks for one more later. Reading failures travel as
 * PasswordInputError and are caught at the public entry points, said on standard error, and turned
 * into an empty optional.
 */
#include "PasswordInput.h"

#include "cipher/Password.h"
#include "cipher/Windows1252.h"
#include "cli/TerminalWords.h"
#include "platform/CodePages.h"
#include "platform/Terminal.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace cli {

namespace {

// The rejected bytes are wiped before throwing, so they do not outlive the refusal.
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
    // The line holds at most kLongestStdinLine + 1 bytes (the limit plus a CR). Reserving that
    // space up front means the string never reallocates and leaves no unwiped copy of the secret
    // behind.
    line.reserve(kLongestStdinLine + 2);
    // Tells empty input (nothing returned) from an empty line: "\n" alone yields an empty text.
    bool sawAnything = false;
    for (int c = std::cin.get(); c != std::char_traits<char>::eof(); c = std::cin.get()) {
        sawAnything = true;
        if (c == '\n') {
            break;
        }
        // The check runs before a byte is added, so it throws only at a 4098th byte, and the rest
        // of the line is left unread. A line of 4097 bytes ended by LF passes here and is caught
        // below, unless its last byte is a CR.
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
    // A zero byte or a UTF-16 byte order mark (either byte order) is refused outright rather than
    // read as some other password.
    if (bytes.find('\0') != std::string_view::npos || bytes.starts_with("\xFF\xFE") ||
        bytes.starts_with("\xFE\xFF")) {
        refuseLine(line, "is UTF-16 text (or holds a zero byte); send it as UTF-8");
    }
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Valid UTF-8 is copied without its BOM before `line` is wiped: EF BB BF 61 62 becomes "ab".
    if (cipher::isUtf8(bytes)) {
        std::string text(bytes.starts_with(kByteOrderMark) ? bytes.substr(kByteOrderMark.size()) : bytes);
        cipher::wipeSecret(line);
        return text;
    }
    // 0 means there is no console code page, so a line that is not UTF-8 cannot be read any other
    // way.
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
                // The repeat is wiped before the result is acted on, whichever way the comparison
                // goes.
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

namespace {

// Every password line of standard input, as text; refuses one (naming its line) that cannot be had.
std::vector<std::string> readPasswordLines()
{
    std::vector<std::string> lines;
    // Lines are numbered from 1 for the refusal. Every line taken so far is wiped before the error
    // is rethrown.
    for (std::size_t number = 1;; ++number) {
        std::optional<std::string> line;
        try {
            line = readPasswordFromStdin();
        } catch (const PasswordInputError& e) {
            for (std::string& earlier : lines) {
                cipher::wipeSecret(earlier);
            }
            throw PasswordInputError("password line " + std::to_string(number) + ": " + e.what());
        }
        if (!line) {
            return lines;
        }
        // Checked before each push: 10000 lines are taken, and a 10001st is refused.
        if (lines.size() == kMostPasswordLines) {
            cipher::wipeSecret(*line);
            for (std::string& earlier : lines) {
                cipher::wipeSecret(earlier);
            }
            throw PasswordInputError("more than " + std::to_string(kMostPasswordLines) +
                                     " password lines on standard input");
        }
        lines.push_back(std::move(*line));
    }
}

void wipeAll(std::vector<std::string>& secrets)
{
    for (std::string& secret : secrets) {
        cipher::wipeSecret(secret);
    }
}

} // namespace

std::optional<std::vector<std::string>> readKeys(const PasswordSource& source)
{
    if (!source.fromStdin) {
        std::optional<std::string> key = readKey(source);
        // A terminal-only source reads through readKey and is wrapped as a one-element list.
        return key ? std::optional<std::vector<std::string>>(std::vector<std::string>{std::move(*key)}) : std::nullopt;
    }
    std::vector<std::string> lines;
    try {
        // Typed on a terminal, the first line is all there is: nobody types an end of input.
        if (platform::isTerminal(platform::StandardStream::Input)) {
            if (std::optional<std::string> line = readPasswordFromStdin()) {
                lines.push_back(std::move(*line));
            }
        } else {
            lines = readPasswordLines();
        }
    } catch (const PasswordInputError& e) {
        complain(e.what());
        return std::nullopt;
    }
    if (lines.empty()) {
        complain("no password on standard input");
        return std::nullopt;
    }
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        cipher::PasswordProblem problem = cipher::PasswordProblem::None;
        std::optional<std::string> key = cipher::passwordKeyBytes(lines[i], problem);
        if (!key) {
            complain("password line " + std::to_string(i + 1) + ": " + cipher::describe(problem) + source.afterRefusal);
            wipeAll(lines);
            wipeAll(keys);
            return std::nullopt;
        }
        // Duplicates are compared as key bytes and the first is kept: lines "a", "b", "a" give two
        // keys.
        if (std::find(keys.begin(), keys.end(), *key) == keys.end()) {
            keys.push_back(std::move(*key));
        } else {
            cipher::wipeSecret(*key);
        }
    }
    wipeAll(lines);
    // The check comes after duplicates are dropped, so the same password given twice still passes
    // with One.
    if (keys.size() > 1 && source.count == PasswordCount::One) {
        complain("several passwords on standard input: only --decode tries several; give one" + source.afterRefusal);
        wipeAll(keys);
        return std::nullopt;
    }
    return keys;
}

std::optional<std::string> readAnotherKey(const std::string& prompt)
{
    std::string typed;
    try {
        typed = readPasswordFromTerminal(prompt);
    } catch (const PasswordInputError& e) {
        complain(e.what());
        return std::nullopt;
    }
    // An empty entry returns an empty string before passwordKeyBytes can refuse it; this is how
    // the caller tells "go on without" apart from a refused password (nothing returned).
    if (typed.empty()) {
        return std::string();
    }
    cipher::PasswordProblem problem = cipher::PasswordProblem::None;
    std::optional<std::string> key = cipher::passwordKeyBytes(typed, problem);
    cipher::wipeSecret(typed);
    if (!key) {
        complain(cipher::describe(problem) + "; that password is not taken");
    }
    return key;
}

} // namespace cli
