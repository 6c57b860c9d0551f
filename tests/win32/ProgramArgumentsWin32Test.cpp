// The arguments of a Windows program as platform::programArguments gives them: split by
// Windows' own rules from the system's wide command line, so that a file name the code page cannot
// hold still reaches its file.

#include "ConsoleProbe.h"
#include "WinTestSupport.h"
#include "platform/win32/CommandLineWildcards.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

// cmd leaves wildcards to the program: a '*' or '?' outside quotes in a name's last part stands
// for the folder's entries it matches, in the order of their names; in quotes, in a folder's part,
// where nothing matches, or where the name as given is a file's, it stands as it is.
TEST(ProgramArgumentsWin32, WildcardsOutsideQuotesStandForTheFilesTheyMatch)
{
    wintest::TempFolder folder;
    const std::filesystem::path old = folder / L"old";
    std::filesystem::create_directory(old);
    for (const wchar_t* name : {L"b.pdf", L"A \u20ac.pdf", L"c.txt", L"d.pdf"}) {
        testsupport::writeFile(old / name, "x");
    }
    const std::wstring pattern = (old / L"*.pdf").native();
    const std::wstring line = L"prog.exe --decode " + pattern + L" \"" + pattern + L"\" " + (old / L"?.txt").native() +
                              L" " + (old / L"none*.pdf").native() + L" " + (folder / L"o*" / L"b.pdf").native() +
                              L" -o " + (old / L"d?pdf").native();
    const std::vector<platform::ProgramArgument> args = platform::win32::argumentsOf(line.c_str());
    ASSERT_EQ(args.size(), 8u);
    using Paths = std::vector<std::filesystem::path>;
    EXPECT_TRUE(args[0].matches.empty()) << "an option";
    EXPECT_EQ(args[1].path, std::filesystem::path(pattern)) << "the argument as given";
    EXPECT_EQ(args[1].matches, Paths({old / L"A \u20ac.pdf", old / L"b.pdf", old / L"d.pdf"}));
    EXPECT_TRUE(args[2].matches.empty()) << "in quotes";
    EXPECT_EQ(args[3].matches, Paths({old / L"c.txt"}));
    EXPECT_TRUE(args[4].matches.empty()) << "nothing matched";
    EXPECT_TRUE(args[5].matches.empty()) << "a wildcard among the folders";
    // An option's value is expanded as any argument: only the command line knows it is a value.
    EXPECT_EQ(args[7].matches, Paths({old / L"d.pdf"}));
}

} // namespace
