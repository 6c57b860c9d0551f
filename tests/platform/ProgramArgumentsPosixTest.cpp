// The arguments of a program on POSIX: the bytes as given, as text and as a path.

#include "platform/ProgramArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProgramArgumentsPosix, EveryArgumentAfterTheProgramsNameIsKeptByteForByte)
{
    // Not UTF-8 (a Latin-1 e acute), an empty one, one with blanks, and the option end marker.
    std::vector<std::string> given = {"/usr/bin/program", "caf\xE9.txt", "", "two words", "--"};
    std::vector<char*> argv;
    for (std::string& argument : given) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    const auto arguments = platform::programArguments(static_cast<int>(given.size()), argv.data());
    ASSERT_EQ(arguments.size(), given.size() - 1);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        EXPECT_EQ(arguments[i].text, given[i + 1]);
        EXPECT_EQ(arguments[i].path.native(), given[i + 1]);
    }
    EXPECT_TRUE(platform::programArguments(1, argv.data()).empty());
}

} // namespace
