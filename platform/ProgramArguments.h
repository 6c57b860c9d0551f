#pragma once
// The arguments a program was started with, as the system gives them.

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct ProgramArgument {
    std::string text;             // for options: the bytes as given (POSIX), UTF-8 (Windows)
    std::filesystem::path path;   // for file names: reaches the very file the argument names
    // For a file name with wildcards: the names it stands for, in order. Windows' command
    // interpreters leave wildcards to the program, and its programs expand them as its C runtime
    // does: a '*' or '?' outside quotes, in the name's last part, expands to every entry of that
    // folder it matches ("." and ".." aside), unless the name as given is that of an existing file.
    // Empty where there is nothing to expand, or nothing matched (then the name stands as given,
    // and a run says there is no such file), and always on POSIX, whose shells expand them. Only
    // the caller knows which arguments name files to take: an option's value is never expanded.
    std::vector<std::filesystem::path> matches = {};
};

// The program's arguments after its own name, `argc` and `argv` being main's. On Windows they are
// taken from the system's own wide command line instead, since main's 8-bit ones lose every
// character that the code page cannot hold; so every file name can be reached. Their wildcards
// are expanded into `matches`.
std::vector<ProgramArgument> programArguments(int argc, char** argv);

} // namespace platform
