// TransformFile on Windows' own file API (under Wine in the cross build), with file names that
// only a wide-character path can carry.

#include "cli/TerminalWords.h"
#include "rewrite/TransformFile.h"

#include "ReferenceCipher.h"
#include "WinTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rewrite::FileTransformError;
using rewrite::TransformFile;
using testsupport::readFile;
using wintest::TempFolder;
using testsupport::writeFile;

TEST(TransformFileWin32, RoundTripsAFileWithANonAsciiName)
{
    TempFolder folder;
    const auto path = folder / L"Kodierung \u00e4\u00f6\u00fc\u00df \u65e5\u672c\u8a9e \u20ac.dat";
    const std::string original = testsupport::patternBytes(10000);
    writeFile(path, original);

    std::string password = "s\xE9same";   // Windows-1252 bytes, as the dialogs hand them over
    TransformFile(path, password);
    EXPECT_EQ(readFile(path), reference::transformedBytes(original, "s\xE9same"));

    password = "s\xE9same";
    TransformFile(path, password);
    EXPECT_EQ(readFile(path), original);
}

TEST(TransformFileWin32, AFailureNamesTheFileAndGivesTheWindowsReason)
{
    TempFolder folder;
    const auto path = folder / L"fehlt \u00e4 \u65e5.dat";
    std::string password = "secret";
    try {
        TransformFile(path, password);
        ADD_FAILURE() << "transformed a missing file";
    } catch (const FileTransformError& error) {
        EXPECT_EQ(error.fileName(), path);
        EXPECT_FALSE(error.systemReason().empty());
        const std::u8string name = path.filename().u8string();
        EXPECT_NE(cli::failureLine(error).find(std::string(name.begin(), name.end())),
                  std::string::npos)
            << cli::failureLine(error);
        EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing created";
    }
}

} // namespace
