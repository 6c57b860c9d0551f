// Starting a program by its exact path with CreateProcessW (under Wine in the cross build).

#include "platform/ProgramStart.h"

#include "ProbeSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

namespace {

using platform::kShowNormal;
using platform::ProgramStartError;
using platform::startProgram;
using wintest::Probe;
using wintest::reportLine;
using wintest::TempFolder;
using wintest::toAnsi;

// "C:\...\has blanks\probe program.exe", started without quotes, is what a command line split at
// its blanks would run as C:\...\has.exe or C:\...\has blanks\probe.exe: decoys wait there.
TEST(ProgramStartWin32, StartsThePathWithBlanksItselfAndNeverADecoy)
{
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryW((folder / L"has blanks").c_str(), nullptr));
    const Probe program(folder / L"has blanks" / L"probe program.exe");
    const Probe decoys[] = {Probe(folder / L"has.exe"),
                            Probe(folder / L"has blanks" / L"probe.exe")};

    startProgram(toAnsi(program.path().native()), kShowNormal);

    const std::wstring report = program.waitForReport();
    ASSERT_FALSE(report.empty()) << "the program did not start";
    for (const auto& decoy : decoys) {
        EXPECT_FALSE(decoy.hasStarted()) << decoy.path().string();
    }
    EXPECT_EQ(reportLine(report, L"flags"), L"1") << "the show command goes in STARTUPINFO";
    EXPECT_EQ(reportLine(report, L"show"), L"1");
    // startProgram has returned while the program still waits to be released: no waiting.
    EXPECT_EQ(program.release(), L"released");
}

TEST(ProgramStartWin32, TakesThePathInTheAnsiCodePageAndPassesTheShowCommand)
{
    if (GetACP() != 1252) {
        GTEST_SKIP() << "the file name is spelt for the Windows-1252 code page, which the Wine "
                        "runner always sets";
    }
    TempFolder folder;
    const Probe program(folder / L"caf\u00e9 \u00bd.exe");
    const std::string eightBit = toAnsi(program.path().native());
    ASSERT_NE(eightBit.find("caf\xE9 \xBD.exe"), std::string::npos);

    startProgram(eightBit, SW_SHOWMINNOACTIVE);

    const std::wstring report = program.waitForReport();
    ASSERT_FALSE(report.empty()) << "the program did not start";
    EXPECT_EQ(reportLine(report, L"show"), std::to_wstring(SW_SHOWMINNOACTIVE));
    EXPECT_EQ(program.release(), L"released");
}

TEST(ProgramStartWin32, FailuresRaiseAnErrorWithWindowsText)
{
    TempFolder folder;
    const auto notAProgram = folder / L"text.exe";
    testsupport::writeFile(notAProgram, "this is no program");
    const Probe program(folder / L"probe.exe");
    const std::string cut = toAnsi(program.path().native()) + std::string(1, '\0') + ".txt";
    const std::string cases[] = {
        cut,                                  // would start probe.exe if cut at the zero byte
        toAnsi((folder / L"missing.exe").native()),
        toAnsi(folder.path().native()),       // a folder
        toAnsi(notAProgram.native()),         // no executable image
        "reg.exe",                            // on PATH, but the path is never searched
        "",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        try {
            startProgram(path, kShowNormal);
            ADD_FAILURE() << "started";
        } catch (const ProgramStartError& error) {
            EXPECT_STRNE(error.what(), "");
        }
    }
}

} // namespace
