#include "cipher/Windows1252.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace {

struct Case {
    const char* name;
    std::string utf8;
    std::optional<std::string> expected;
};

class Utf8ToWindows1252 : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8ToWindows1252, Converts)
{
    EXPECT_EQ(cipher::utf8ToWindows1252(GetParam().utf8), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToWindows1252,
    ::testing::Values(
        Case{"Ascii", "Pass word!", std::string("Pass word!")},
        Case{"Empty", "", std::string()},
        Case{"Latin1Letters", "\xC3\xA9\xC3\xBF\xC2\xA0", std::string("\xE9\xFF\xA0")},
        // The characters Windows-1252 keeps where Latin-1 has control codes.
        Case{"EuroAndQuotes", "\xE2\x82\xAC\xE2\x80\x9C\xC5\xB8\xE2\x84\xA2", std::string("\x80\x93\x9F\x99")},
        // The five holes, the C1 controls themselves, and characters outside the code page.
        Case{"HoleU0081", "\xC2\x81", std::nullopt},
        Case{"ControlU0080", "\xC2\x80", std::nullopt},
        Case{"Greek", "\xCE\xA9", std::nullopt},
        Case{"Emoji", "\xF0\x9F\x98\x80", std::nullopt},
        // Not UTF-8 at all.
        Case{"LoneContinuation", "a\x80", std::nullopt},
        Case{"Truncated", "\xC3", std::nullopt},
        Case{"Overlong", "\xC1\x81", std::nullopt},
        Case{"Surrogate", "\xED\xA0\x80", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Valid UTF-8 whatever Windows-1252 can hold: what decides whether piped text is taken as UTF-8.
TEST(Windows1252, IsUtf8)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"\xCE\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC", true},   // Greek, an emoji, the euro sign
        {"\xEF\xBB\xBF" "abc", true},                          // a byte order mark is a character
        {"caf\xE9", false},                                     // Windows-1252 bytes
        {"\x82", false},                                        // a lone continuation byte
        {"\xC3", false},                                        // cut short
        {"\xE0\x80\xAF", false},                                // overlong
        {"\xED\xB0\x80", false},                                // a surrogate
        {"\xF4\x90\x80\x80", false},                            // beyond U+10FFFF
    };
    for (const auto& [text, utf8] : cases) {
        EXPECT_EQ(cipher::isUtf8(text), utf8) << ::testing::PrintToString(text);
    }
}

TEST(Windows1252, EveryByteHasExactlyOneCharacter)
{
    // 251 characters map to 251 distinct bytes; the five holes stay empty.
    int mapped = 0;
    bool seen[256] = {};
    for (char32_t c = 0; c < 0x3000; ++c) {
        if (const auto b = cipher::toWindows1252(c)) {
            EXPECT_FALSE(seen[*b]) << "byte " << int(*b) << " twice";
            seen[*b] = true;
            ++mapped;
        }
    }
    EXPECT_EQ(mapped, 251);
    for (int hole : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_FALSE(seen[hole]) << hole;
    }
}

} // namespace
