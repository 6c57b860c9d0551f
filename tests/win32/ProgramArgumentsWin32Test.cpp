// The arguments of a Windows program as platform::programArguments gives them: split by
// Windows' own rules from the system's wide command line, so that a file name the code page cannot
// hold still reaches its file.

#include "ConsoleProbe.h"
#include "WinTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProgramArgumentsWin32, ArgumentsReachTheirFilesWhateverTheCodePage)
{
    wintest::TempFolder folder;
    // Japanese and the euro sign: no single code page holds both, so main's 8-bit argv loses them.
    const auto name = folder / L"\u65e5\u672c \u20ac.txt";
    testsupport::writeFile(name, "x");
    const std::u8string utf8 = name.u8string();
    const std::string nameText(utf8.begin(), utf8.end());

    const std::wstring arguments = L"\"" + name.native() + L"\" --quiet \"\" \"say \\\"hi\\\"\" back\\\\slash" +
                                   L" \"" + (folder / L"missing.txt").native() + L"\"";
    const std::string report = wintest::runConsoleProbe(folder, arguments, CREATE_NO_WINDOW);
    const std::u8string missing = (folder / L"missing.txt").u8string();
    EXPECT_EQ(report.substr(report.find("\n", report.find("terminals=")) + 1),
              nameText + "\tfound\n"
                         "--quiet\tmissing\n"
                         "\tmissing\n"
                         "say \"hi\"\tmissing\n"
                         "back\\\\slash\tmissing\n" +
                  std::string(missing.begin(), missing.end()) + "\tmissing\n")
        << report;
}

} // namespace
