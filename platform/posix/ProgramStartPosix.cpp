#include "platform/ProgramStart.h"

#include "platform/posix/SpawnPosix.h"

#include <cstring>

namespace platform {

void startProgram(const std::string& program, int /*showCommand: a window manager's affair here*/)
{
    if (program.empty()) {
        throw ProgramStartError("No program to start");
    }
    // The exact file: posix_spawn, not posix_spawnp, so nothing is looked up on PATH, and the
    // path is one argument that no shell ever splits.
    const int error = posix::spawnDetached({program, {}, false, {}});
    if (error != 0) {
        throw ProgramStartError(program + ": " + std::strerror(error));
    }
}

} // namespace platform
