#include "cipher/KeyStreamCipher.h"
#include "cipher/KeyStream.h"

#include "ReferenceCipher.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Both builds of the loops are checked on every machine that runs them (the AVX2 one is skipped
// where the processor has no AVX2).
class KeyStreamLoops : public ::testing::TestWithParam<cipher::detail::Loops> {
protected:
    void SetUp() override
    {
        if (!cipher::detail::canRun(GetParam())) {
            GTEST_SKIP() << "this processor does not run these loops";
        }
    }
};

std::string loopsName(const ::testing::TestParamInfo<cipher::detail::Loops>& info)
{
    return info.param == cipher::detail::Loops::Plain ? "Plain" : "Avx2";
}

INSTANTIATE_TEST_SUITE_P(Builds, KeyStreamLoops,
                         ::testing::Values(cipher::detail::Loops::Plain, cipher::detail::Loops::Avx2), loopsName);

// Random codes, half of them near the wrap, with 255 (used as itself once, then 13) and 242 (the
// first code to wrap to 0) in the first positions.
std::string testKey(std::mt19937& rng, std::size_t m)
{
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> highByte(236, 255);
    std::string key(m, '\0');
    for (auto& ch : key) {
        ch = static_cast<char>((anyByte(rng) & 1) ? highByte(rng) : anyByte(rng));
    }
    key[0] = static_cast<char>(255);
    if (m > 1) {
        key[1] = static_cast<char>(242);
    }
    return key;
}

std::string testData(std::mt19937& rng, std::size_t n)
{
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::string data(n, '\0');
    for (auto& ch : data) {
        ch = static_cast<char>(anyByte(rng));
    }
    return data;
}

void applyKeyStream(std::string& data, std::string& key, cipher::detail::Loops loops)
{
    cipher::detail::applyKeyStream(reinterpret_cast<unsigned char*>(data.data()), data.size(),
                                   reinterpret_cast<unsigned char*>(key.data()), key.size(), loops);
}

// The optimised loops against the definition, over many lengths (short, around the vector widths,
// around the chunk of about 4 KiB the data is cut into, long) and keys of every length a password
// can have and beyond, with codes biased to the wrap.
TEST_P(KeyStreamLoops, MatchesTheStepByStepDefinition)
{
    // No data: nothing to do, even with no key.
    std::string nothing;
    std::string noKey;
    applyKeyStream(nothing, noKey, GetParam());
    EXPECT_EQ(nothing, "");
    EXPECT_EQ(noKey, "");

    std::mt19937 rng(20261213);
    const std::size_t dataLengths[] = {1, 2, 3, 7, 15, 16, 17, 24, 25, 31, 32, 33, 63, 64, 65, 255, 256, 257,
                                       511, 512, 513, 1000, 4073, 4095, 4096, 4097, 4098, 8191, 8192, 8193,
                                       12289, 70000};
    const std::size_t keyLengths[] = {1, 2, 3, 5, 8, 13, 16, 17, 24, 31, 32, 33, 64, 255, 256, 257, 300,
                                      600, 4095, 4096, 4097, 5000, 8193};
    for (std::size_t n : dataLengths) {
        for (std::size_t m : keyLengths) {
            std::string data = testData(rng, n);
            std::string key = testKey(rng, m);
            std::string expectedData = data;
            std::string expectedKey = key;
            reference::keyStreamCipher(expectedData, expectedKey);

            applyKeyStream(data, key, GetParam());
            ASSERT_EQ(data, expectedData) << "n=" << n << " m=" << m;
            ASSERT_EQ(key, expectedKey) << "n=" << n << " m=" << m;
        }
    }
}

// Data cut into chunks, the key position starting again at each: the same as the definition run
// on every chunk in turn with one key variable, and the same whether the chunks come in one call
// or several (each starting at a chunk boundary, with the key the call before left).
TEST_P(KeyStreamLoops, ChunksMatchTheDefinitionChunkByChunk)
{
    struct Case {
        std::size_t m;
        std::size_t chunk;
        std::size_t n;
    };
    const Case cases[] = {
        {1, 4096, 3 * 4096},     // whole chunks only
        {3, 4095, 10000},        // whole rows per chunk, ending inside a row of the last chunk
        {5, 4092, 9001},         // a part row in every chunk (4092 = 5 * 818 + 2)
        {7, 4094, 4094},         // one whole chunk
        {24, 4088, 4000},        // less than one chunk
        {33, 4070, 12345},       // a key longer than a vector, rows that cross vectors
        {1, 255, 2000},          // every chunk moves each code on by 255 uses: it stays, 255 becomes 0
        {2, 510, 2000},
        {300, 3796, 20000},      // fewer rows than one doubling more
        {4096, 4096, 9000},      // one row per chunk
        {4096, 1, 50},           // a chunk shorter than the key: only its first code is ever used
        {4096, 4095, 8191},      // the last key position never used
        {5000, 4096, 9000},      // longer than any chunk of a file
    };
    std::mt19937 rng(42);
    for (const Case& c : cases) {
        SCOPED_TRACE("m " + std::to_string(c.m) + ", chunk " + std::to_string(c.chunk) + ", n " +
                     std::to_string(c.n));
        const std::string original = testData(rng, c.n);
        const std::string keyBefore = testKey(rng, c.m);

        std::string expected = original;
        std::string expectedKey = keyBefore;
        for (std::size_t at = 0; at < c.n; at += c.chunk) {
            std::string piece = expected.substr(at, c.chunk);
            reference::keyStreamCipher(piece, expectedKey);
            expected.replace(at, piece.size(), piece);
        }

        // In one call, and in calls of one, two and three chunks in turn.
        for (const std::size_t chunksPerCall : {c.n, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
            std::string data = original;
            std::string key = keyBefore;
            const std::size_t step = std::min(c.n, chunksPerCall * c.chunk);
            for (std::size_t at = 0; at < c.n; at += step) {
                const std::size_t n = std::min(step, c.n - at);
                cipher::detail::applyChunks(reinterpret_cast<unsigned char*>(data.data()) + at, n,
                                            reinterpret_cast<unsigned char*>(key.data()), key.size(), c.chunk,
                                            GetParam());
            }
            ASSERT_EQ(data, expected) << chunksPerCall << " chunks per call";
            ASSERT_EQ(key, expectedKey) << chunksPerCall << " chunks per call";
        }
    }
}

} // namespace
