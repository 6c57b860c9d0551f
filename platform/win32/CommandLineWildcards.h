#pragma once
// A Windows command line split into its arguments, with the wildcards of each expanded as
// Windows' C runtime expands them (platform::ProgramArgument::matches). Internal to platform/;
// its tests call it with command lines of their own.

#include "platform/ProgramArguments.h"

#include <vector>

namespace platform::win32 {

// The arguments of `commandLine` after the program's name, split as CommandLineToArgvW splits
// them, each with what its wildcards match.
std::vector<ProgramArgument> argumentsOf(const wchar_t* commandLine);

} // namespace platform::win32
