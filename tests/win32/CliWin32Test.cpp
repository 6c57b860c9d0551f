// brindlemox-cli.exe run as its own process on Windows (under Wine in the cross build): wide file
// names from the command line, the password from standard input (also as cmd sends it, in the
// console's code page), the help in the words of Windows.

#include "ReferenceCipher.h"
#include "platform/FileAccess.h"
#include "WinTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::readFile;
using wintest::TempFolder;
using testsupport::writeFile;

using wintest::CliRun;
using wintest::runCli;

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

// Runs `commandLine` through cmd, as a .cmd file would, without a window (but with a console of its
// own, whose code page chcp sets), to its end; its standard output and standard error together
// in `outputFile`, and from there in `output`.
DWORD runThroughCmd(const std::wstring& commandLine, const std::filesystem::path& outputFile, std::string& output)
{
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring cmd = std::wstring(system, length) + L"\\cmd.exe";
    // /s: cmd takes what is between the outer quotes as it stands.
    std::wstring line = L"cmd.exe /d /s /c \"" + commandLine + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE out = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(out);
    if (!started) {
        throw std::runtime_error("cannot start cmd.exe");
    }
    DWORD code = 99;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    output = readFile(outputFile);
    return code;
}

std::wstring quotedPath(const std::filesystem::path& path)
{
    return L"\"" + path.native() + L"\"";
}

// A password that cmd's echo sends in the console's code page keys the file as the same password
// sent in UTF-8 does (and as on Linux): each checked against the cipher's closed form with the
// password's Windows-1252 bytes.
TEST(CliWin32, APasswordInTheConsolesCodePageKeysAsInUtf8)
{
    TempFolder folder;
    const auto cli = quotedPath(wintest::programFolder() / L"brindlemox-cli.exe");
    const struct {
        const wchar_t* codePage;
        const wchar_t* password;
        std::string key;
    } cases[] = {
        {L"1252", L"Caf\u00e9\u20ac42", "Caf\xE9\x80" "42"},
        {L"850", L"Caf\u00e942", "Caf\xE9" "42"},   // 850 has no euro sign
        {L"65001", L"Caf\u00e9\u20ac42", "Caf\xE9\x80" "42"},
    };
    int seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code page " << std::filesystem::path(c.codePage).string());
        const auto file = folder / (std::wstring(L"report-") + c.codePage + L".bin");
        const std::string original = testsupport::randomBytes(10000, ++seed);
        writeFile(file, original);
        std::string output;
        const DWORD code = runThroughCmd(std::wstring(L"chcp ") + c.codePage + L" >nul & echo " + c.password + L"| " +
                                             cli + L" --password-stdin --quiet " + quotedPath(file),
                                         folder / L"out.txt", output);
        EXPECT_EQ(code, 0u) << output;
        EXPECT_TRUE(readFile(file) == reference::transformedBytes(original, c.key)) << "not keyed as the password";
    }
    // The same password piped as UTF-8 bytes, whatever the console's code page.
    const auto file = folder / L"report-utf8.bin";
    const std::string original = testsupport::randomBytes(10000, ++seed);
    writeFile(file, original);
    const CliRun utf8 = runCli({L"--password-stdin", file.native()}, "Caf\xC3\xA9\xE2\x82\xAC" "42\r\n",
                               folder / L"out.txt");
    EXPECT_EQ(utf8.exitCode, 0u) << utf8.output;
    EXPECT_TRUE(readFile(file) == reference::transformedBytes(original, "Caf\xE9\x80" "42"));
}

// A line that is text neither in UTF-8 nor in the console's code page is refused, and no file is
// touched.
TEST(CliWin32, APasswordInNeitherCodePageIsRefused)
{
    TempFolder folder;
    const auto file = folder / L"keep.bin";
    const std::string original = testsupport::randomBytes(5000, 3);
    writeFile(file, original);
    writeFile(folder / L"password.txt", "Caf\xE9" "42\r\n");   // Windows-1252 bytes, not UTF-8
    std::string output;
    const DWORD code = runThroughCmd(L"chcp 65001 >nul & " +
                                         quotedPath(wintest::programFolder() / L"brindlemox-cli.exe") +
                                         L" --password-stdin " + quotedPath(file) + L" < " +
                                         quotedPath(folder / L"password.txt"),
                                     folder / L"out.txt", output);
    EXPECT_EQ(code, 2u) << output;
    EXPECT_NE(output.find("the password on standard input is neither UTF-8 nor text in the console's code page "
                          "(65001); no file was touched"),
              std::string::npos)
        << output;
    EXPECT_EQ(readFile(file), original);
}

// /? asks for the help, as of every Windows console program, and the help speaks of Windows' ways.
TEST(CliWin32, SlashQuestionMarkShowsTheHelpInTheWordsOfWindows)
{
    TempFolder folder;
    // Without a console: were /? taken for a file, the password could not be asked for.
    const DWORD detached = DETACHED_PROCESS;
    std::string help;
    const DWORD code = wintest::CliProcess({L"/?"}, "", folder / L"help.txt", detached).wait(help);
    EXPECT_EQ(code, 0u) << help;
    for (const char* said : {"Usage: brindlemox-cli", "on the console, without echo", "%LOCALAPPDATA%\\Brindlemox",
                             "Ctrl-C or Ctrl-Break", "closing the console", "chcp",
                             "$OutputEncoding = [Text.Encoding]::UTF8", "149    stopped by Ctrl-Break",
                             "brindlemox-cli --peek report.pdf > peek.pdf"}) {
        EXPECT_NE(help.find(said), std::string::npos) << said << " in:\n" << help;
    }
    for (const char* notSaid : {"terminal", "SIGTERM", "SIGHUP", "XDG_STATE_HOME", "signal", "| file -"}) {
        EXPECT_EQ(help.find(notSaid), std::string::npos) << notSaid << " in:\n" << help;
    }
    std::string longHelp;
    EXPECT_EQ(wintest::CliProcess({L"--help"}, "", folder / L"long.txt", detached).wait(longHelp), 0u);
    EXPECT_EQ(help, longHelp);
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

// cmd leaves wildcards to the program, as Windows' own tools expect: old\*.pdf stands for the
// PDFs in old, one each; in quotes, or matching nothing, it stands as given, and a run says there
// is no such file.
TEST(CliWin32, WildcardsTypedInCmdStandForTheFilesTheyMatch)
{
    TempFolder folder;
    const auto old = folder / L"old";
    std::filesystem::create_directory(old);
    const std::string a = testsupport::randomBytes(3000, 1);
    const std::string b = testsupport::randomBytes(3000, 2);
    writeFile(old / L"a.pdf", a);
    writeFile(old / L"b \u00e9t\u00e9.pdf", b);
    writeFile(old / L"c.txt", "not a PDF");
    const CliRun run = runCli({L"--password-stdin", wintest::typedAsIs((old / L"*.pdf").native())}, "secret\r\n",
                              folder / L"out.txt");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(readFile(old / L"a.pdf"), reference::transformedBytes(a, "secret"));
    EXPECT_EQ(readFile(old / L"b \u00e9t\u00e9.pdf"), reference::transformedBytes(b, "secret"));
    EXPECT_EQ(readFile(old / L"c.txt"), "not a PDF");

    for (const auto& [given, output] : {std::pair{L"\"" + (old / L"*.pdf").native() + L"\"", L"quoted.txt"},
                                        std::pair{(old / L"none*.pdf").native(), L"none.txt"}}) {
        const CliRun asGiven =
            runCli({L"--password-stdin", wintest::typedAsIs(given)}, "secret\r\n", folder / output);
        EXPECT_EQ(asGiven.exitCode, 1u) << asGiven.output;
        EXPECT_NE(asGiven.output.find("*.pdf\": no such file"), std::string::npos) << asGiven.output;
    }
    EXPECT_EQ(readFile(old / L"a.pdf"), reference::transformedBytes(a, "secret"));
}

// A file marked read-only is not rewritten in place, though the account may write anything (Wine
// run by root lets the write through): refused as Windows refuses it, with the way that works,
// writing the result into a new file; the file is left as it was.
TEST(CliWin32, AFileMarkedReadOnlyIsRefusedWithTheWayThatWorks)
{
    TempFolder folder;
    const auto file = folder / L"marked.bin";
    const std::string original = testsupport::randomBytes(5000, 6);
    writeFile(file, original);
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    const CliRun run = runCli({L"--password-stdin", file.native()}, "secret\r\n", folder / L"out.txt");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find("cannot be opened: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--into FOLDER or --output NEW writes the result into a new file instead"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(readFile(file), original);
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
    // Windows cannot tell a transform's hold from another program's: both are named.
    EXPECT_NE(second.output.find("or open in another program"), std::string::npos) << second.output;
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

// A letter of plain text: a file of a known kind, as the look before a decode wants to find it.
std::string letter(unsigned seed)
{
    static const char* const words[] = {"the", "harvest", "letter", "river", "account", "winter",
                                        "garden", "meeting", "Tuesday", "invoice", "photographs"};
    std::string text = "Dear friend,\r\n\r\n";
    unsigned state = seed * 2654435761u + 1;
    for (int line = 0; line < 40; ++line) {
        for (int word = 0; word < 10; ++word) {
            state = state * 1103515245u + 12345u;
            text += words[(state >> 16) % 11];
            text += word == 9 ? ".\r\n" : " ";
        }
    }
    return text + "\r\nYours,\r\nA.\r\n";
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// --decode -r on a folder with a subfolder, one name in letters outside ASCII: every file below it
// decoded exactly once, though the folder is named twice and one of its files once more on its own;
// one line per file, the summary, exit status 0. The journals go to a state folder of the test's
// own, which the walk never enters.
TEST(CliWin32, DecodesAFolderAndItsSubfolderEachFileOnce)
{
    TempFolder folder;
    const auto top = folder / L"Archiv";
    const auto sub = top / L"Unterordner \u00e9t\u00e9";
    ASSERT_TRUE(std::filesystem::create_directories(sub));
    const struct {
        std::filesystem::path file;
        std::string original;
    } files[] = {
        {top / L"a.txt", letter(1)},
        {sub / L"Br\u00fcder \u00c5ngstr\u00f6m \u65e5\u672c.txt", letter(2)},
        {sub / L"c.txt", letter(3)},
    };
    for (const auto& f : files) {
        writeFile(f.file, reference::transformedBytes(f.original, "tiger42"));
    }
    wchar_t saved[32768];
    const DWORD savedLength = GetEnvironmentVariableW(L"LOCALAPPDATA", saved, 32768);
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", (folder / L"state").c_str()));
    const CliRun run = runCli({L"--password-stdin", L"--decode", L"-r", top.native(), top.native(),
                               files[2].file.native()},
                              "tiger42\r\n", folder / L"out.txt");
    SetEnvironmentVariableW(L"LOCALAPPDATA", savedLength > 0 && savedLength < 32768 ? saved : nullptr);

    EXPECT_EQ(run.exitCode, 0u) << run.output;
    for (const auto& f : files) {
        EXPECT_TRUE(readFile(f.file) == f.original) << f.file.string() << " not decoded exactly once";
    }
    EXPECT_EQ(occurrences(run.output, ": decoded"), 3u) << run.output;
    const std::u8string name = files[1].file.u8string();   // the folder as walked, the name as it is
    EXPECT_NE(run.output.find(std::string(name.begin(), name.end()) + ": decoded"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Summary: 3 decoded, 0 skipped, 0 failed, 0 finished from an earlier cut-off run"),
              std::string::npos)
        << run.output;
}

} // namespace
