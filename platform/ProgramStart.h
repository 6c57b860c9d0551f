#pragma once
// Starting another program by the path of its file.

#include <stdexcept>
#include <string>

namespace platform {

class ProgramStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Window show commands (ShowWindow values).
inline constexpr int kShowNormal = 1;   // SW_SHOWNORMAL

// Starts the program file at `program` with no arguments, without waiting for it. The path is
// used exactly as given: never split at blanks, never searched for on PATH. `showCommand` is how
// its window appears. Throws ProgramStartError when the program cannot be started.
void startProgram(const std::string& program, int showCommand);

} // namespace platform
