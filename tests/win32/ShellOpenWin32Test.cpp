// The shell's "open" action through ShellExecuteA (under Wine in the cross build).

#include "platform/ShellOpen.h"

#include "ProbeSupport.h"

#include <gtest/gtest.h>

namespace {

using platform::shellOpen;
using wintest::Probe;
using wintest::reportLine;
using wintest::TempFolder;
using wintest::toAnsi;

TEST(ShellOpenWin32, AMissingItemYieldsAShellErrorOf32OrLess)
{
    TempFolder folder;
    const std::string cases[] = {
        toAnsi((folder / L"missing.txt").native()),
        toAnsi((folder / L"missing folder" / L"missing.txt").native()),
    };
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        // ShellExecuteA reports success as a value above 32 and a failure as an error code from 0
        // to 32, so each missing item, even one whose folder is missing too, must land in that
        // range.
        const std::intptr_t result = shellOpen(file, "", "", SW_SHOWNORMAL);
        EXPECT_GE(result, 0);
        EXPECT_LE(result, 32);
    }
}

TEST(ShellOpenWin32, OpensAProgramInTheGivenFolder)
{
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryW((folder / L"work place").c_str(), nullptr));
    // The probe's name has a blank in it, so the shell must take the whole path as one program.
    const Probe program(folder / L"opened probe.exe");

    // The working folder also holds a blank; the probe's "folder" line must name it exactly, which
    // shows the shell passed it through.
    const std::intptr_t result = shellOpen(toAnsi(program.path().native()), "",
                                           toAnsi((folder / L"work place").native()),
                                           SW_SHOWNORMAL);
    EXPECT_GT(result, 32);
    const std::wstring report = program.waitForReport();
    ASSERT_FALSE(report.empty()) << "the shell did not start the program";
    EXPECT_EQ(reportLine(report, L"folder"), (folder / L"work place").native());
    // The probe waits for a release file before it ends; "released" shows that it ran until told
    // to stop.
    EXPECT_EQ(program.release(), L"released");
}

TEST(ShellOpenWin32, AnEmptyFolderMeansNone)
{
    TempFolder folder;
    const Probe program(folder / L"probe.exe");

    EXPECT_GT(shellOpen(toAnsi(program.path().native()), "", "", SW_SHOWNORMAL), 32);
    const std::wstring report = program.waitForReport();
    ASSERT_FALSE(report.empty()) << "the shell did not start the program";
    // No folder given: the program starts in the caller's current folder.
    std::wstring current(32768, L'\0');
    // GetCurrentDirectoryW returns the number of characters written, so the 32768-character buffer
    // is cut back to just the folder's path before comparing.
    current.resize(GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()));
    EXPECT_EQ(reportLine(report, L"folder"), current);
    EXPECT_EQ(program.release(), L"released");
}

} // namespace
