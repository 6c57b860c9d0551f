/*
 * Turns main's arguments after the program's name into records, each holding the bytes as given
 * and a path built from them.
 */
#include "platform/CommandLine.h"

namespace platform {

std::vector<CommandLineArgument> commandLineArguments(int argc, char** argv)
{
    std::vector<CommandLineArgument> arguments;
    // Starting at 1 skips argv[0], the program's own name, so an argc of 0 or 1 gives an empty
    // list.
    for (int i = 1; i < argc; ++i) {
        arguments.push_back({argv[i], std::filesystem::path(argv[i])});
    }
    return arguments;
}

} // namespace platform
