// The crash journal on Windows (under Wine in the cross build): its folder under
// %LOCALAPPDATA%, its name from the volume serial number and file index, and brindlemox-cli.exe
// ended with TerminateProcess part way through a file, then finished by the next run.

#include "platform/FileAccess.h"
#include "platform/StateFolder.h"
#include "rewrite/Journal.h"
#include "rewrite/TransformFile.h"

#include "ReferenceCipher.h"
#include "WinTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::readFile;
using wintest::CliProcess;
using wintest::TempFolder;
using testsupport::writeFile;

std::filesystem::path localAppData()
{
    wchar_t value[32768];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, 32768);
    EXPECT_GT(length, 0u);
    return std::filesystem::path(std::wstring(value, length));
}

TEST(JournalWin32, LivesInLocalAppDataNamedByVolumeAndFileIndexAndGoesAtTheEnd)
{
    const auto folder = platform::stateFolder();
    EXPECT_EQ(folder, localAppData() / L"Brindlemox");

    TempFolder temp;
    const auto path = temp / L"Journal \u00e9t\u00e9 \u65e5.bin";
    const std::string original = testsupport::patternBytes(3 << 20);
    writeFile(path, original);
    const auto identity = platform::identityOf(path);
    ASSERT_TRUE(identity);
    EXPECT_NE(identity->index, 0u) << "the file index";
    const auto journal = folder / rewrite::journal::journalName(*identity);

    bool seen = false;
    rewrite::TransformOptions options;
    options.progress = [&](std::uint64_t, std::uint64_t) {
        seen = seen || GetFileAttributesW(journal.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    std::string password = "s\xE9same";
    rewrite::TransformFile(path, password, options);
    EXPECT_TRUE(seen) << "no journal at " << journal.string() << " during the run";
    EXPECT_EQ(GetFileAttributesW(journal.c_str()), INVALID_FILE_ATTRIBUTES) << "left behind";
    EXPECT_EQ(readFile(path), reference::transformedBytes(original, "s\xE9same"));
}

// brindlemox-cli.exe started with the password on its standard input; not waited for.
TEST(JournalWin32, ARunEndedByTerminateProcessIsFinishedByTheNextRun)
{
    TempFolder temp;
    const auto path = temp / L"large.bin";
    const std::string original = testsupport::patternBytes(160 << 20);
    writeFile(path, original);
    const auto identity = platform::identityOf(path);
    ASSERT_TRUE(identity);
    const auto journal = platform::stateFolder() / rewrite::journal::journalName(*identity);

    std::string output;
    bool cutOff = false;
    {
        CliProcess first({L"--password-stdin", path.native()}, "secret\r\n", temp / L"first.txt");
        // Once its first bytes have changed the file is being rewritten: end it then, at once.
        ASSERT_TRUE(wintest::waitUntilRewriting(path, original));
        first.terminate();
        first.wait(output);
        cutOff = GetFileAttributesW(journal.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    CliProcess next({L"--password-stdin", path.native()}, "secret\r\n", temp / L"next.txt");
    const DWORD exitCode = next.wait(output);
    EXPECT_EQ(GetFileAttributesW(journal.c_str()), INVALID_FILE_ATTRIBUTES) << "left behind";
    ASSERT_TRUE(cutOff) << "the first run ended before it could be cut off: " << output;
    // It only finished the cut-off run (exit status 3), or, where that run had changed nothing,
    // dropped its journal and ran afresh.
    if (output.find("finishing it") != std::string::npos) {
        EXPECT_EQ(exitCode, 3u) << output;
        EXPECT_NE(output.find("finished the earlier run that was cut off"), std::string::npos) << output;
    } else {
        EXPECT_EQ(exitCode, 0u) << output;
        EXPECT_NE(output.find("as it was before that run"), std::string::npos) << output;
    }
    EXPECT_TRUE(readFile(path) == reference::transformedBytes(original, "secret")) << "not finished as one run";
}

} // namespace
