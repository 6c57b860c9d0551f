/*
 * Checks the password rule: passwordKeyBytes turns a typed UTF-8 password into key bytes or
 * refuses it, reporting why through a PasswordProblem out-parameter. The table covers the
 * 3-to-24-character bounds, accented and euro characters that become one Windows-1252 byte each,
 * and refusal of characters outside that encoding or of broken UTF-8. describe gives the refusal
 * text, and wipeSecret must zero a string's bytes before emptying it.
 */
#include "cipher/Password.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using cipher::PasswordProblem;

// key is nullopt exactly in the cases that are refused, and problem names the expected reason.
struct Case {
    const char* name;
    std::string typed;
    std::optional<std::string> key;
    PasswordProblem problem;
};

class PasswordRule : public ::testing::TestWithParam<Case> {};

TEST_P(PasswordRule, KeysOrRefuses)
{
    // Starting at None lets an accepted password pass whether the call resets problem or leaves it
    // untouched.
    PasswordProblem problem = PasswordProblem::None;
    EXPECT_EQ(cipher::passwordKeyBytes(GetParam().typed, problem), GetParam().key);
    EXPECT_EQ(problem, GetParam().problem);
}

// Lengths count characters, not UTF-8 bytes: "é" is one character and one key byte.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordRule,
    ::testing::Values(
        Case{"ThreeCharacters", "abc", std::string("abc"), PasswordProblem::None},
        Case{"TwoCharacters", "ab", std::nullopt, PasswordProblem::TooShort},
        Case{"Empty", "", std::nullopt, PasswordProblem::TooShort},
        Case{"TwentyFour", std::string(24, 'x'), std::string(24, 'x'), PasswordProblem::None},
        Case{"TwentyFive", std::string(25, 'x'), std::nullopt, PasswordProblem::TooLong},
        Case{"ThreeAccentedInSixBytes", "\xC3\xA9\xC3\xA9\xC3\xA9", std::string("\xE9\xE9\xE9"),
             PasswordProblem::None},
        Case{"TwentyFourEuroSigns",
             [] { std::string s; for (int i = 0; i < 24; ++i) s += "\xE2\x82\xAC"; return s; }(),
             std::string(24, '\x80'), PasswordProblem::None},
        Case{"Greek", "abc\xCE\xA9", std::nullopt, PasswordProblem::NotWindows1252},
        Case{"BrokenUtf8", "abc\xC3", std::nullopt, PasswordProblem::NotWindows1252}),
    [](const auto& info) { return std::string(info.param.name); });

// Both length refusals share one message that gives the whole allowed range.
TEST(PasswordRule, RefusalsSayWhy)
{
    EXPECT_EQ(cipher::describe(PasswordProblem::TooShort), "the password must have 3 to 24 characters");
    EXPECT_EQ(cipher::describe(PasswordProblem::TooLong), "the password must have 3 to 24 characters");
    EXPECT_NE(cipher::describe(PasswordProblem::NotWindows1252).find("Windows-1252"), std::string::npos);
}

TEST(WipeSecret, OverwritesTheBytesAndEmptiesTheString)
{
    // The text is longer than a short-string buffer, so its bytes sit in storage that clear()
    // keeps.
    std::string secret = "hunter2-and-more-than-the-small-buffer";
    // The pointer and size are taken before the wipe so the same storage can be inspected after
    // it.
    const char* bytes = secret.data();
    const std::size_t size = secret.size();
    cipher::wipeSecret(secret);
    EXPECT_TRUE(secret.empty());
    // clear() keeps the allocation: the old bytes are still there to look at.
    EXPECT_EQ(std::string(bytes, size), std::string(size, '\0'));
}

} // namespace
