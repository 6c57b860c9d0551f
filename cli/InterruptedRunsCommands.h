#pragma once
// brindlemox-cli --list-interrupted and --forget-interrupted: the journals of cut-off runs in the
// user's state folder, each with what a run on its file would do, and their clearing.

#include <filesystem>
#include <vector>

namespace cli {

// Lists every journal with its file and status. Returns the exit status. Throws
// platform::FileError when the state folder cannot be looked at.
int listInterrupted();

// Clears the journals of cut-off runs on each of `files`. Returns the exit status. Throws
// platform::FileError when the state folder cannot be looked at.
int forgetInterrupted(const std::vector<std::filesystem::path>& files);

} // namespace cli
