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

// Runs brindlemox-cli.exe with `arguments`, feeding it `input` on standard input.
CliRun runCli(const std::vector<std::wstring>& arguments, const std::string& input,
           const std::filesystem::path& outputFile)
{
    const std::wstring program = (wintest::programFolder() / L"brindlemox-cli.exe").native();
    std::wstring commandLine = L"\"" + program + L"\"";
    for (const auto& argument : arguments) {
        commandLine += L" \"" + argument + L"\"";   // no argument here ends in a backslash
    }

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inputRead = nullptr;
    HANDLE inputWrite = nullptr;
    if (!CreatePipe(&inputRead, &inputWrite, &inherit, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    DWORD written = 0;
    WriteFile(inputWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    CloseHandle(inputWrite);
    const HANDLE output = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(inputRead);
    CloseHandle(output);
    if (!started) {
        throw std::runtime_error("cannot start brindlemox-cli.exe");
    }
    CliRun run;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        run.exitCode = 99;
    } else {
        GetExitCodeProcess(process.hProcess, &run.exitCode);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.output = readFile(outputFile);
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

// A large file whose bytes are known without storing them.
std::string patternBytes(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 31 + i / 4093) & 0xFF);
    }
    return bytes;
}

// brindlemox-cli.exe started in a process group of its own, left running.
struct StartedCli {
    PROCESS_INFORMATION process{};
    bool started = false;
};

StartedCli startCli(const std::filesystem::path& file, const std::filesystem::path& outputFile)
{
    const std::wstring program = (wintest::programFolder() / L"brindlemox-cli.exe").native();
    std::wstring commandLine = L"\"" + program + L"\" --password-stdin \"" + file.native() + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inputRead = nullptr;
    HANDLE inputWrite = nullptr;
    CreatePipe(&inputRead, &inputWrite, &inherit, 0);
    SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    DWORD written = 0;
    WriteFile(inputWrite, "secret\r\n", 8, &written, nullptr);
    CloseHandle(inputWrite);
    const HANDLE output = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = output;
    startup.hStdError = output;
    StartedCli cli;
    cli.started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                                 &cli.process) != FALSE;
    CloseHandle(inputRead);
    CloseHandle(output);
    return cli;
}

// Waits until the file's first bytes differ from `original`: the run is under way.
bool waitUntilRewriting(const std::filesystem::path& file, const std::string& original)
{
    for (int tries = 0; tries < 2000; ++tries) {
        const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                     nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            char head[64];
            DWORD got = 0;
            ReadFile(h, head, sizeof head, &got, nullptr);
            CloseHandle(h);
            if (got == sizeof head && std::string(head, got) != original.substr(0, got)) {
                return true;
            }
        }
        Sleep(5);
    }
    return false;
}

// A file held by a transform (here: opened the way a transform opens it) is refused at once.
TEST(CliWin32, AFileInUseByAnotherTransformIsRefused)
{
    TempFolder folder;
    const auto file = folder / L"busy.bin";
    const std::string original = patternBytes(100000);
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
    const std::string original = patternBytes(std::size_t{48} << 20);
    writeFile(file, original);
    StartedCli cli = startCli(file, folder / L"out.txt");
    ASSERT_TRUE(cli.started);
    ASSERT_TRUE(waitUntilRewriting(file, original));
    const BOOL sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, cli.process.dwProcessId);
    WaitForSingleObject(cli.process.hProcess, 120000);
    DWORD exitCode = 99;
    GetExitCodeProcess(cli.process.hProcess, &exitCode);
    CloseHandle(cli.process.hThread);
    CloseHandle(cli.process.hProcess);
    const std::string output = readFile(folder / L"out.txt");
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

} // namespace
