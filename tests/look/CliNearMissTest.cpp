// brindlemox-cli --decode -r over a mixed folder (letters, PNG pictures, gzip files, and a picture
// never encoded) encoded with one password, run with every password a typo makes of it: each run
// stops before it touches a file (exit 2), at a password of 13 characters and at one of 24.

#include "CliFiles.h"
#include "NearMisses.h"
#include "ReferenceCipher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using clifiles::documentBytes;
using clifiles::pngBytes;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

std::string le32(std::uint32_t value)
{
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

// A gzip file holding `data` in one stored block (RFC 1952, RFC 1951 3.2.4), with its CRC-32 and
// length.
std::string gzipBytes(const std::string& data)
{
    const auto size = static_cast<std::uint16_t>(data.size());
    std::string gz("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    gz += '\x01';   // the final block, stored
    gz += {static_cast<char>(size), static_cast<char>(size >> 8), static_cast<char>(~size),
           static_cast<char>(~size >> 8)};
    return gz + data + le32(clifiles::crc32(data)) + le32(static_cast<std::uint32_t>(data.size()));
}

class CliNearMissTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        testsupport::setEnvironment("XDG_STATE_HOME", (dir_.path() / "state").string());
        fs::create_directories(top_);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            plain_["letter" + std::to_string(seed) + ".txt"] = documentBytes(seed);
            plain_["picture" + std::to_string(seed) + ".png"] = pngBytes(seed);
            plain_["notes" + std::to_string(seed) + ".txt.gz"] = gzipBytes(documentBytes(seed + 10).substr(0, 3000));
        }
        writeFile(top_ / "never.png", pngBytes(99));
        for (const auto& [name, bytes] : plain_) {
            writeFile(top_ / name, reference::transformedBytes(bytes, GetParam()));
        }
    }
    void TearDown() override { testsupport::clearEnvironment("XDG_STATE_HOME"); }

    testsupport::ProcessResult decode(const std::string& password) const
    {
        return testsupport::runProcess(BRINDLEMOX_CLI, {"--password-stdin", "--decode", "-r", top_.string()},
                                       password + "\n");
    }

    // Whether every file is as it was encoded; each one that is not is written back so.
    std::vector<std::string> changedFiles()
    {
        std::vector<std::string> changed;
        for (const auto& [name, bytes] : plain_) {
            const std::string encoded = reference::transformedBytes(bytes, GetParam());
            if (readFile(top_ / name) != encoded) {
                changed.push_back(name);
                writeFile(top_ / name, encoded);
            }
        }
        return changed;
    }

    testsupport::TempDir dir_;
    fs::path top_ = dir_.path() / "folder";
    std::map<std::string, std::string> plain_;   // name -> its bytes before they were encoded
};

} // namespace

TEST_P(CliNearMissTest, EveryNearMissStopsTheRunBeforeAFileIsTouched)
{
    const std::vector<nearmiss::NearMiss> misses = nearmiss::nearMisses(GetParam());
    ASSERT_FALSE(misses.empty());
    std::vector<std::string> notStopped;
    for (const nearmiss::NearMiss& miss : misses) {
        const testsupport::ProcessResult run = decode(miss.password);
        const std::vector<std::string> changed = changedFiles();
        if (run.exitCode != 2 || !changed.empty()) {
            notStopped.push_back(miss.password + " (" + miss.how + "): exit " + std::to_string(run.exitCode) + ", " +
                                 std::to_string(changed.size()) + " files changed");
        }
    }
    EXPECT_TRUE(notStopped.empty()) << ::testing::PrintToString(notStopped);

    // The right password decodes every encoded file, and leaves the one never encoded.
    const testsupport::ProcessResult right = decode(GetParam());
    EXPECT_EQ(right.exitCode, 4) << right.err;
    for (const auto& [name, bytes] : plain_) {
        EXPECT_EQ(readFile(top_ / name), bytes) << name;
    }
    EXPECT_EQ(readFile(top_ / "never.png"), pngBytes(99));
}

INSTANTIATE_TEST_SUITE_P(Passwords, CliNearMissTest,
                         ::testing::Values(std::string("Sunflower1998"), std::string("SunflowerFieldAugust1998")),
                         [](const auto& info) { return std::to_string(info.param.size()) + "Characters"; });
