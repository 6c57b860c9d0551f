#pragma once
// Starting a child program without waiting for it and without leaving a zombie behind.
// Internal to the posix backends.

#include <string>
#include <vector>

namespace platform::posix {

struct SpawnRequest {
    std::string file;                 // the program: a path, or a name to look up on PATH
    std::vector<std::string> args;    // arguments after argv[0]
    bool searchPath = false;          // look `file` up on PATH (posix_spawnp) or take it as it is
    std::string directory;            // the child's working folder; empty: ours
};

// Starts the program and returns 0, or the errno that says why it could not be started (the
// program missing or not executable, the folder missing...). Never runs a shell. The child is
// reaped by a thread of its own that waits for that one child only, so no zombie is left and no
// signal disposition of the process is touched.
int spawnDetached(const SpawnRequest& request);

} // namespace platform::posix
