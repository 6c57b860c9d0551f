// Bytes in a console's code page as UTF-8 text (platform::codePageToUtf8), and the password line
// that brindlemox-cli reads from standard input in it: what is read, and what is refused rather
// than read as another password.

#include "cipher/Password.h"
#include "cli/PasswordInput.h"
#include "platform/CodePages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(CodePagesWin32, BytesInACodePageBecomeUtf8)
{
    const struct {
        unsigned codePage;
        std::string bytes;
        std::optional<std::string> utf8;   // nothing: not text in that code page
    } cases[] = {
        {1252, "Caf\xE9\x80" "42", "Caf\xC3\xA9\xE2\x82\xAC" "42"},
        {850, "Caf\x82" "42", "Caf\xC3\xA9" "42"},
        {437, "\x9C\xE9", "\xC2\xA3\xCE\x98"},   // pound sign, capital theta
        {932, "\x82\xA0", "\xE3\x81\x82"},       // hiragana a, two bytes
        {65001, "\xC3\xA9", "\xC3\xA9"},
        {1252, "", ""},
        // Not text in the code page: a lone lead byte, bytes that are not UTF-8 in UTF-8.
        {932, "a\x82", std::nullopt},
        {65001, "caf\xE9", std::nullopt},
        // No such code page, or none at all (a program without a console).
        {12345, "abc", std::nullopt},
        {0, "abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code page " << c.codePage << ": " << ::testing::PrintToString(c.bytes));
        EXPECT_EQ(platform::codePageToUtf8(c.bytes, c.codePage), c.utf8);
    }
}

// A password line that is not UTF-8 is read in the console's code page and keys the same bytes as
// the same password in UTF-8; one that is neither is refused, saying so.
TEST(CodePagesWin32, APasswordLineInTheConsolesCodePageKeysAsInUtf8)
{
    const std::string key = "Caf\xE9\x80" "42";   // the password's Windows-1252 bytes
    const struct {
        unsigned codePage;
        std::string line;
    } read[] = {
        {850, "Caf\xC3\xA9\xE2\x82\xAC" "42"},   // UTF-8 whatever the console's code page
        {1252, "Caf\xE9\x80" "42"},
        {65001, "\xEF\xBB\xBF" "Caf\xC3\xA9\xE2\x82\xAC" "42"},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.codePage);
        std::string line = c.line;
        const std::string text = cli::passwordLineText(line, c.codePage);
        cipher::PasswordProblem problem = cipher::PasswordProblem::None;
        EXPECT_EQ(cipher::passwordKeyBytes(text, problem), key);
    }
    std::string notText = "Caf\xE9";
    try {
        cli::passwordLineText(notText, 65001);
        ADD_FAILURE() << "taken";
    } catch (const cli::PasswordInputError& e) {
        EXPECT_STREQ(e.what(), "the password on standard input is neither UTF-8 nor text in the console's code "
                               "page (65001); no file was touched");
    }
}

} // namespace
