#include "cipher/KeyStreamCipher.h"

#include "ReferenceCipher.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

using cipher::KeyStreamCipher;

namespace {

std::string bytes(std::initializer_list<int> codes)
{
    std::string s;
    for (int c : codes) {
        s.push_back(static_cast<char>(c));
    }
    return s;
}

int code(const std::string& s, std::size_t i)
{
    return static_cast<unsigned char>(s.at(i));
}

struct Case {
    const char* name;
    std::string data;
    std::string key;
    std::string expectedData;
    std::string expectedKey;
};

class KeyStreamCipherCases : public ::testing::TestWithParam<Case> {};

TEST_P(KeyStreamCipherCases, CombinesAndAdvancesTheKey)
{
    Case c = GetParam();
    KeyStreamCipher(c.data, c.key);
    EXPECT_EQ(c.data, c.expectedData);
    EXPECT_EQ(c.key, c.expectedKey);
}

// Expected values worked out by hand from the rule: data XOR code, then code := (code + 13) mod 255.
INSTANTIATE_TEST_SUITE_P(
    Rules, KeyStreamCipherCases,
    ::testing::Values(
        Case{"EmptyDataLeavesBothAlone", "", bytes({1, 2, 3}), "", bytes({1, 2, 3})},
        Case{"EmptyDataEmptyKey", "", "", "", ""},
        // One key character over three data characters: c, c+13, c+26; the key ends at c+39.
        Case{"OneCharacterKeyUsedAtEveryStep", bytes({0, 0, 0}), bytes({100}), bytes({100, 113, 126}),
             bytes({139})},
        Case{"OneCharacterKeyWrapsModulo255", bytes({0, 0, 0}), bytes({240}), bytes({240, 253, 11}),
             bytes({24})},
        // 242 is used as 242 and then holds 0; 255 is used as 255 and then holds 13.
        Case{"Code242BecomesZero", bytes({0}), bytes({242}), bytes({242}), bytes({0})},
        Case{"Code255BecomesThirteen", bytes({0}), bytes({255}), bytes({255}), bytes({13})},
        Case{"SecondUseOf255Is13", bytes({0, 0}), bytes({255}), bytes({255, 13}), bytes({26})},
        // Data longer than the key: position wraps, second use is the advanced code.
        Case{"KeyPositionWraps", bytes({0x0F, 0xF0, 0x55, 0xAA, 0x01}), bytes({10, 20}),
             bytes({0x0F ^ 10, 0xF0 ^ 20, 0x55 ^ 23, 0xAA ^ 33, 0x01 ^ 36}), bytes({49, 46})},
        // Data shorter than the key: positions beyond the data keep their codes.
        Case{"UnusedKeyPositionsUnchanged", bytes({1, 2}), bytes({7, 8, 250, 255}),
             bytes({1 ^ 7, 2 ^ 8}), bytes({20, 21, 250, 255})},
        Case{"NulIsAnOrdinaryCode", bytes({0, 0, 0}), bytes({0, 0}), bytes({0, 0, 13}),
             bytes({26, 13})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyStreamCipher, EmptyKeyWithDataFailsAndChangesNothing)
{
    std::string data = "abc";
    std::string key;
    EXPECT_THROW(KeyStreamCipher(data, key), std::invalid_argument);
    EXPECT_EQ(data, "abc");
    EXPECT_EQ(key, "");
}

TEST(KeyStreamCipher, FreshKeyCopyRestoresAdvancedKeyDoesNot)
{
    const std::string original = "The quick brown fox jumps over the lazy dog, twice over.";
    const std::string keyBefore = bytes({3, 250, 77, 255, 0});

    std::string data = original;
    std::string key = keyBefore;
    KeyStreamCipher(data, key);
    ASSERT_NE(data, original);

    std::string advanced = data;
    std::string advancedKey = key;
    KeyStreamCipher(advanced, advancedKey);
    EXPECT_NE(advanced, original);

    std::string freshKey = keyBefore;
    KeyStreamCipher(data, freshKey);
    EXPECT_EQ(data, original);
    EXPECT_EQ(freshKey, key) << "both runs advance a fresh key alike";
}

TEST(KeyStreamCipher, KeyPositionRestartsOnEveryCall)
{
    // Two calls with one key variable equal one call over the whole text only when the first
    // piece's length is a multiple of the key length.
    const std::string text(50, 'x');
    const std::string keyBefore = "key";

    std::string whole = text;
    std::string wholeKey = keyBefore;
    KeyStreamCipher(whole, wholeKey);

    for (std::size_t split : {6u, 7u}) {
        std::string first = text.substr(0, split);
        std::string second = text.substr(split);
        std::string key = keyBefore;
        KeyStreamCipher(first, key);
        KeyStreamCipher(second, key);
        if (split % keyBefore.size() == 0) {
            EXPECT_EQ(first + second, whole) << "split at " << split;
        } else {
            EXPECT_NE(first + second, whole) << "split at " << split;
            // The second call starts at key position 1 again.
            EXPECT_EQ(code(second, 0) ^ 'x', (code(keyBefore, 0) + 13 * 3) % 255);
        }
    }
}

// The optimised loop against the definition, over many lengths (short, around block sizes, long)
// and keys of every length a password can have and beyond, with codes biased to the wrap.
TEST(KeyStreamCipher, MatchesTheStepByStepDefinition)
{
    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> highByte(236, 255);
    const std::size_t dataLengths[] = {1, 2, 3, 7, 24, 25, 255, 256, 257, 511, 512, 513,
                                       1000, 4073, 4095, 4096, 4097, 12289, 70000};
    const std::size_t keyLengths[] = {1, 2, 3, 5, 8, 13, 24, 64, 255, 256, 257, 300, 600, 4096, 5000};
    for (std::size_t n : dataLengths) {
        for (std::size_t m : keyLengths) {
            std::string data(n, '\0');
            for (auto& ch : data) {
                ch = static_cast<char>(anyByte(rng));
            }
            std::string key(m, '\0');
            for (auto& ch : key) {
                ch = static_cast<char>((anyByte(rng) & 1) ? highByte(rng) : anyByte(rng));
            }
            std::string expectedData = data;
            std::string expectedKey = key;
            reference::keyStreamCipher(expectedData, expectedKey);

            KeyStreamCipher(data, key);
            ASSERT_EQ(data, expectedData) << "n=" << n << " m=" << m;
            ASSERT_EQ(key, expectedKey) << "n=" << n << " m=" << m;
        }
    }
}

} // namespace
