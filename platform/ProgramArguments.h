#pragma once
// The arguments a program was started with, as the system gives them.

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct ProgramArgument {
    std::string text;             // for options: the bytes as given (POSIX), UTF-8 (Windows)
    std::filesystem::path path;   // for file names: reaches the very file the argument names
};

// The program's arguments after its own name, `argc` and `argv` being main's. On Windows they are
// taken from the system's own wide command line instead, since main's 8-bit ones lose every
// character that the code page cannot hold; so every file name can be reached.
std::vector<ProgramArgument> programArguments(int argc, char** argv);

} // namespace platform
