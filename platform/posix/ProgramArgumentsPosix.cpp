/*
 * Each argument after argv[0], the program's own name, is kept both as given text and as a path.
 */
#include "platform/ProgramArguments.h"

namespace platform {

std::vector<ProgramArgument> programArguments(int argc, char** argv)
{
    std::vector<ProgramArgument> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back({.text = argv[i], .path = std::filesystem::path(argv[i])});
    }
    return arguments;
}

} // namespace platform
