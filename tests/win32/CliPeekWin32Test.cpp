// brindlemox-cli.exe --peek on Windows (under Wine in the cross build): the bytes written to
// standard output as they are (no LF turned into CR LF), the file untouched, and the refusals.

#include "platform/FileAccess.h"
#include "platform/StateFolder.h"
#include "rewrite/journal/JournalFolder.h"
#include "rewrite/TransformFile.h"

#include "ReferenceCipher.h"
#include "WinTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::writeFile;
using wintest::TempFolder;

using wintest::CliRun;
using wintest::runCli;

// The first 4096 bytes, the first N, and the whole file for an N as long or longer: the closed
// form's bytes exactly, line feeds and Ctrl-Z among them, and the file and its time untouched.
TEST(CliPeekWin32, WritesTheBytesAsTheyAreAndChangesNothing)
{
    TempFolder folder;
    const auto file = folder / L"Pr\u00fcfung \u65e5\u672c.bin";
    const std::string original = testsupport::randomBytes(10007, 7);
    writeFile(file, original);
    const auto written = std::filesystem::last_write_time(file) - std::chrono::hours(30);
    std::filesystem::last_write_time(file, written);
    const std::string whole = reference::transformedBytes(original, "secret");
    ASSERT_NE(whole.find('\n'), std::string::npos);
    ASSERT_NE(whole.find('\x1A'), std::string::npos);

    const std::vector<std::pair<std::wstring, std::size_t>> cases = {
        {L"--peek", 4096}, {L"--peek=1", 1}, {L"--peek=10007", 10007}, {L"--peek=99999", 10007}};
    for (const auto& [option, count] : cases) {
        SCOPED_TRACE(std::string(option.begin(), option.end()));
        const CliRun run = runCli({option, L"--password-stdin", file.native()}, "secret\r\n",
                                  folder / (L"out" + option.substr(6) + L".bin"));
        // What the program said, if anything, is at the end, after the bytes.
        EXPECT_EQ(run.exitCode, 0u) << run.output.substr(run.output.size() > 300 ? run.output.size() - 300 : 0);
        EXPECT_TRUE(run.output == whole.substr(0, count)) << "the bytes differ";
    }
    EXPECT_EQ(readFile(file), original);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
}

// A file a run holds, and a file a cut-off run left partly encoded, give no peek; nothing is
// written, and the file stays as it was.
TEST(CliPeekWin32, AFileInUseOrPartlyEncodedIsRefused)
{
    TempFolder folder;
    const auto file = folder / L"busy.bin";
    const std::string original = testsupport::patternBytes(64 * 4096);
    writeFile(file, original);
    {
        auto held = platform::openExistingForUpdate(file);
        const CliRun run = runCli({L"--peek", L"--password-stdin", file.native()}, "secret\r\n", folder / L"out1.txt");
        EXPECT_EQ(run.exitCode, 1u) << run.output;
        EXPECT_NE(run.output.find("a run on it is in progress; wait until it ends"), std::string::npos) << run.output;
    }

    // A run of the dialogs' Encode, ended at its tenth write as a crash would end it; its journal
    // in the state folder the program uses.
    rewrite::TransformOptions options;
    options.kind = rewrite::RunKind::Encode;
    options.batchBytes = 4096;
    options.journalWindowBytes = 8 * 4096;
    options.open = [](const std::filesystem::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
        return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), 9);
    };
    std::string password = "secret";
    EXPECT_THROW(rewrite::TransformFile(file, password, options), testsupport::Killed);
    const std::string partly = readFile(file);
    ASSERT_NE(partly, original);

    const CliRun run = runCli({L"--peek", L"--password-stdin", file.native()}, "secret\r\n", folder / L"out2.txt");
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find("which is partly encoded by an earlier encode that was cut off"), std::string::npos)
        << run.output;
    EXPECT_EQ(readFile(file), partly);

    // Finished by a run with its password, the file is whole again, and the peek is had.
    const CliRun finish = runCli({L"--password-stdin", file.native()}, "secret\r\n", folder / L"out3.txt");
    EXPECT_EQ(finish.exitCode, 3u) << finish.output;
    const CliRun peek = runCli({L"--peek", L"--password-stdin", file.native()}, "secret\r\n", folder / L"out4.bin");
    EXPECT_EQ(peek.exitCode, 0u) << peek.output.substr(0, 200);
    EXPECT_TRUE(peek.output == original.substr(0, 4096));
}

} // namespace
