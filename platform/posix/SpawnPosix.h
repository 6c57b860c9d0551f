#pragma once
// Starting a child program without waiting for it and without leaving a zombie behind.
// Internal to the posix backends.

#include <functional>
#include <string>
#include <vector>

namespace platform::posix {

struct SpawnRequest {
    std::string file;                 // the program: a path, or a name to look up on PATH
    std::vector<std::string> args;    // arguments after argv[0]
    bool searchPath = false;          // look `file` up on PATH (posix_spawnp) or take it as it is
    std::string directory;            // the child's working folder; empty: ours
    // Told, on the reaping thread, how the child ended: its exit status, or 128 plus the number
    // of the signal that ended it. Not told when the child could not be started.
    std::function<void(int)> whenEnded = {};
};

// Starts the program and returns 0, or the errno that says why it could not be started (the
// program missing or not executable, the folder missing...). Never runs a shell. The child is
// reaped by a thread of its own that waits for that one child only, so no zombie is left and no
// signal disposition of the process is touched.
int spawnDetached(const SpawnRequest& request);

} // namespace platform::posix
