// brindlemox-cli.exe run as its own process on Windows (under Wine in the cross build): wide file
// names from the command line, the password from standard input.

#include "ReferenceCipher.h"
#include "platform/FileAccess.h"
#include "WinTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::readFile;
using wintest::TempFolder;
using testsupport::writeFile;

struct CliRun {
    DWORD exitCode = 0;
    std::string output;   // standard output and standard error together
};

// Runs brindlemox-cli.exe with `arguments` to its end, feeding it `input` on standard input.
CliRun runCli(const std::vector<std::wstring>& arguments, const std::string& input,
              const std::filesystem::path& outputFile)
{
    CliRun run;
    run.exitCode = wintest::CliProcess(arguments, input, outputFile).wait(run.output);
    return run;
}

TEST(CliWin32, EncodesAndDecodesAFileWithANonAsciiName)
{
    TempFolder folder;
    const auto file = folder / L"Pr\u00fcfung \u00e9t\u00e9 \u65e5\u672c.bin";
    const std::string original = testsupport::randomBytes(12289, 5);
    writeFile(file, original);
    // Typed as UTF-8 with a Windows line ending; keyed as its Windows-1252 bytes.
    const std::string typed = "s\xC3\xA9same \xE2\x82\xAC\r\n";
    const std::string key = "s\xE9same \x80";

    const CliRun encode = runCli({L"--password-stdin", file.native()}, typed, folder / L"out1.txt");
    EXPECT_EQ(encode.exitCode, 0u) << encode.output;
    const std::u8string name = file.filename().u8string();
    EXPECT_NE(encode.output.find(std::string(name.begin(), name.end()) + ": transformed"),
              std::string::npos)
        << encode.output;
    EXPECT_EQ(readFile(file), reference::transformedBytes(original, key));

    const CliRun decode =
        runCli({L"--password-stdin", L"--quiet", file.native()}, typed, folder / L"out2.txt");
    EXPECT_EQ(decode.exitCode, 0u) << decode.output;
    EXPECT_EQ(decode.output, "");
    EXPECT_EQ(readFile(file), original);
}

TEST(CliWin32, AMissingFileFailsAndTheOthersAreStillTransformed)
{
    TempFolder folder;
    const auto present = folder / L"present.bin";
    const std::string original = testsupport::randomBytes(5000, 5);
    writeFile(present, original);

    const CliRun run = runCli({L"--password-stdin", (folder / L"missing.bin").native(),
                            present.native()},
                           "secret\r\n", folder / L"out.txt");
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find("missing.bin"), std::string::npos) << run.output;
    EXPECT_EQ(readFile(present), reference::transformedBytes(original, "secret"));
}

// A file held by a transform (here: opened the way a transform opens it) is refused at once.
TEST(CliWin32, AFileInUseByAnotherTransformIsRefused)
{
    TempFolder folder;
    const auto file = folder / L"busy.bin";
    const std::string original = testsupport::patternBytes(100000);
    writeFile(file, original);
    auto held = platform::openExistingForUpdate(file);
    const CliRun second = runCli({L"--password-stdin", file.native()}, "secret\r\n", folder / L"out.txt");
    held->close();
    EXPECT_EQ(second.exitCode, 1u) << second.output;
    EXPECT_NE(second.output.find("in use by another transform"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("the file is unchanged"), std::string::npos) << second.output;
    EXPECT_EQ(readFile(file), original);
}

// Ctrl-Break from the console: the run stops, the file is put back, the status says so.
TEST(CliWin32, ConsoleBreakPutsTheFileBack)
{
    TempFolder folder;
    const auto file = folder / L"large.bin";
    const std::string original = testsupport::patternBytes(std::size_t{48} << 20);
    writeFile(file, original);
    // In a process group of its own, so that the event reaches it alone.
    wintest::CliProcess cli({L"--password-stdin", file.native()}, "secret\r\n", folder / L"out.txt",
                            CREATE_NEW_PROCESS_GROUP);
    ASSERT_TRUE(wintest::waitUntilRewriting(file, original));
    const BOOL sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, cli.processId());
    std::string output;
    const DWORD exitCode = cli.wait(output);
    if (!sent || exitCode == 0) {
        // Then the run was never told and finished on its own; it must have finished whole.
        EXPECT_EQ(readFile(file), reference::transformedBytes(original, "secret"));
        GTEST_SKIP() << "this system did not deliver Ctrl-Break to the program (Wine without a "
                        "console does not)";
    }
    EXPECT_EQ(exitCode, 128u + 21u) << output;
    EXPECT_NE(output.find("interrupted;"), std::string::npos) << output;
    EXPECT_NE(output.find("is unchanged"), std::string::npos) << output;
    EXPECT_EQ(readFile(file), original);
}

// Started without a standard output and a standard error (null handles), and with a state folder
// that cannot be made, so that it has a notice to tell: the file round-trips exactly. Without a
// standard input as well, the password cannot be read and nothing is touched.
TEST(CliWin32, MissingStandardHandlesChangeNothingButTheOutput)
{
    TempFolder folder;
    const auto file = folder / L"letter.doc";
    const std::string original = testsupport::randomBytes(20000, 9);
    writeFile(file, original);
    writeFile(folder / L"not a folder", "a file where the state folder would go");
    wchar_t saved[32768];
    const DWORD savedLength = GetEnvironmentVariableW(L"LOCALAPPDATA", saved, 32768);
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", (folder / L"not a folder").c_str()));
    std::string output;
    const auto run = [&](bool noInput) {
        // Detached: with no console to fall back on, the null handles stay null (Wine gives a
        // program started with a console its console's handles instead).
        return wintest::CliProcess({L"--password-stdin", file.native()}, "tiger42\r\n", {}, DETACHED_PROCESS, noInput)
            .wait(output);
    };
    const DWORD encode = run(false);
    const std::string encoded = readFile(file);
    const DWORD decode = run(false);
    const std::string decoded = readFile(file);
    const DWORD withoutInput = run(true);
    SetEnvironmentVariableW(L"LOCALAPPDATA", savedLength > 0 && savedLength < 32768 ? saved : nullptr);
    EXPECT_EQ(encode, 0u);
    EXPECT_TRUE(encoded == reference::transformedBytes(original, "tiger42")) << "not transformed exactly";
    EXPECT_EQ(decode, 0u);
    EXPECT_TRUE(decoded == original) << "not restored";
    EXPECT_EQ(withoutInput, 2u) << "no password";
    EXPECT_TRUE(readFile(file) == original);
}

} // namespace
