// The password line read from standard input, taken as text: UTF-8 as it stands, and what is
// refused rather than keyed as another password. (The console's code page, for a line that is
// not UTF-8, is tested on Windows, in tests/win32.)

#include "cli/PasswordInput.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(PasswordLine, WhatIsTakenAndWhatIsRefused)
{
    using namespace std::string_literals;
    const struct {
        std::string line;
        std::optional<std::string> text;   // nothing: refused
        std::string says;
    } cases[] = {
        {"s\xC3\xA9same \xE2\x82\xAC", "s\xC3\xA9same \xE2\x82\xAC", ""},
        {"", "", ""},
        // A byte order mark, as Notepad and Windows PowerShell write one, is no part of it.
        {"\xEF\xBB\xBFs\xC3\xA9same", "s\xC3\xA9same", ""},
        {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF", ""},
        // With no console code page to read them in, other bytes are not guessed at.
        {"caf\xE9", std::nullopt, "the password on standard input is not UTF-8; no file was touched"},
        // UTF-16, with or without its byte order mark: read byte by byte it would be another password.
        {"a\0b\0c\0"s, std::nullopt, "is UTF-16 text (or holds a zero byte); send it as UTF-8"},
        {"\xFF\xFE\xAC\x20\xAC\x20\xAC\x20", std::nullopt, "is UTF-16"},
        {"\xFE\xFF\x20\xAC\x20\xAC\x20\xAC", std::nullopt, "is UTF-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        std::string line = c.line;
        try {
            const std::string text = cli::passwordLineText(line, 0);
            EXPECT_EQ(std::optional<std::string>(text), c.text);
        } catch (const cli::PasswordInputError& e) {
            EXPECT_FALSE(c.text) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_EQ(line, "") << "the line is wiped";
    }
}

} // namespace
