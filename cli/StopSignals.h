#pragma once
// The requests to stop that reach brindlemox-cli from outside (platform::InterruptCounter names
// them: Ctrl-C, SIGTERM, SIGHUP, a closing console), as what the transform in progress is asked
// between batches. While a StopSignals lives they no longer end the process.

#include "platform/InterruptCounter.h"
#include "rewrite/TransformFile.h"

namespace cli {

class StopSignals {
public:
    StopSignals() = default;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // None until the first request; PutBack after one; Abandon after a second.
    static rewrite::StopRequest request() noexcept;

    // The status a process stopped this way exits with: 128 plus the number of the first signal
    // (Ctrl-C counts as SIGINT, Ctrl-Break as SIGBREAK, a closing console as SIGHUP).
    static int exitStatus() noexcept;

private:
    platform::InterruptCounter counter_;
};

} // namespace cli
