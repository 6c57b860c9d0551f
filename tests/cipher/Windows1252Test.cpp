#include "cipher/Windows1252.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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
