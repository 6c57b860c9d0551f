#include "cipher/FileKeyStream.h"
#include "cipher/KeyStream.h"

#include "ReferenceCipher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The password scrambled by the closed form, not by the code under test.
std::string scrambledByDefinition(const std::string& password)
{
    return reference::FileKeyStream(password, 0).scrambled();
}

TEST(FileKeyStream, MixingKeyHoldsTheSixCodesOfTheFileFormat)
{
    const std::string key = cipher::MixingKey();
    ASSERT_EQ(key.size(), reference::kMixingKey.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned char>(key[i]), reference::kMixingKey[i]) << i;
    }
    std::string password = "Brindlemox-0123456789?!~";
    const std::string expected = scrambledByDefinition(password);
    cipher::scramblePassword(password);
    EXPECT_EQ(password, expected);
}

TEST(FileKeyStream, ChunkLengthFollowsTheFileAndPasswordLengths)
{
    struct Case {
        std::uint64_t fileLength;
        std::size_t passwordLength;
        std::uint64_t chunk;
    };
    const Case cases[] = {
        {10000, 8, 4096}, {10000, 7, 4092}, {12289, 3, 4095}, {4095, 10, 4091}, {8190, 3, 4096},
        {5000, 4096, 3192}, {(std::uint64_t{1} << 32) + 12345, 7, 4095},
        // Shorter than one chunk: one chunk of the file's own length (an empty file, of one byte).
        {4072, 24, 4072}, {100, 7, 100}, {1, 3, 1}, {0, 3, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cipher::chunkLength(c.fileLength, c.passwordLength), c.chunk)
            << "L " << c.fileLength << ", P " << c.passwordLength;
    }
}

// Any run of chunks transformed on its own gives the bytes of the one pass from the start of the
// file, and leaves the key where that pass has it.
TEST(FileKeyStream, ChunksTransformedFromAnyIndexMatchTheClosedForm)
{
    struct Case {
        std::string password;
        std::uint64_t fileLength;
        std::uint64_t firstChunk;
        std::uint64_t chunks;
    };
    const Case cases[] = {
        {"abc", 8190, 1, 1},                          // C = 4096: u = 1366 at the second chunk
        {"seven77", 40000, 3, 4},                     // C = 4094, through the partial last chunk
        {"twenty-four-characters!!", 300000, 70, 3},  // C = 4088
        {"sevenpw", (std::uint64_t{1} << 32) + 12345, 1048000, 2},   // key codes wrapped many times
        {"abc", 100, 0, 1},                           // one short chunk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password + ", L " + std::to_string(c.fileLength) + ", chunk " + std::to_string(c.firstChunk));
        const reference::FileKeyStream closedForm(c.password, c.fileLength);
        const cipher::FileKeyStream stream(scrambledByDefinition(c.password), c.fileLength);
        ASSERT_EQ(stream.chunk(), closedForm.chunkLength());
        const std::uint64_t begin = c.firstChunk * stream.chunk();
        const std::uint64_t end = std::min(c.fileLength, begin + c.chunks * stream.chunk());

        // Zeros transformed are the key codes themselves.
        std::string bytes(static_cast<std::size_t>(end - begin), '\0');
        std::string key = stream.keyAtChunk(c.firstChunk);
        stream.transform(bytes, key);
        for (std::uint64_t at = begin; at < end; ++at) {
            ASSERT_EQ(static_cast<unsigned char>(bytes[at - begin]), closedForm.codeAt(at)) << "offset " << at;
        }
        EXPECT_EQ(key, stream.keyAt(end));

        std::string again(bytes.size(), '\0');
        stream.transformFromChunk(c.firstChunk, again);
        EXPECT_EQ(again, bytes);
    }
}

// The key code of any byte is its password position's scrambled code, moved on by the uses that
// keyUseAt counts.
TEST(FileKeyStream, KeyUseOfAnyByteGivesItsCode)
{
    struct Case {
        std::string password;
        std::uint64_t fileLength;
    };
    const Case cases[] = {{"abc", 8190}, {"seven77", 40000}, {"twenty-four-characters!!", 300000}, {"abc", 100}};
    for (const Case& c : cases) {
        const reference::FileKeyStream closedForm(c.password, c.fileLength);
        const std::string scrambled = closedForm.scrambled();
        for (std::uint64_t at = 0; at < c.fileLength; at += 7) {
            const cipher::KeyUse use = cipher::keyUseAt(at, closedForm.chunkLength(), c.password.size());
            ASSERT_EQ(cipher::detail::advancedCode(static_cast<unsigned char>(scrambled[use.position]), use.uses),
                      closedForm.codeAt(at))
                << c.password << ", L " << c.fileLength << ", offset " << at;
        }
    }
}

TEST(FileKeyStream, KeyAtTheEndIsThePasswordAsTheWholePassLeavesIt)
{
    for (const std::uint64_t length : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{4093}, std::uint64_t{10000}, std::uint64_t{12289}}) {
        const reference::FileKeyStream closedForm("seven77", length);
        const cipher::FileKeyStream stream(closedForm.scrambled(), length);
        EXPECT_EQ(stream.keyAt(length), closedForm.advancedPassword()) << "L " << length;
    }
}

} // namespace
