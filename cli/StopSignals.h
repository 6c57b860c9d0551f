#pragma once
// The requests to stop that reach brindlemox-cli from outside: SIGINT (Ctrl-C), SIGTERM and
// SIGHUP on POSIX; Ctrl-C, Ctrl-Break and the console closing (or the user logging off) on
// Windows. While a StopSignals lives they no longer end the process: they are counted, and the
// transform in progress asks for them between batches.

#include "rewrite/TransformFile.h"

namespace cli {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // None until the first request; PutBack after one; Abandon after a second.
    static rewrite::StopRequest request() noexcept;

    // The status a process stopped this way exits with: 128 plus the number of the first signal
    // (Ctrl-C counts as SIGINT, Ctrl-Break as SIGBREAK, a closing console as SIGHUP).
    static int exitStatus() noexcept;
};

// Lets a write to a closed pipe fail with EPIPE instead of ending the process (POSIX).
void ignoreBrokenPipes() noexcept;

} // namespace cli
