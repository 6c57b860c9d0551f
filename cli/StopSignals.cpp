/*
 * Reads platform::InterruptCounter's shared static state: its count picks the batch's stop
 * request, its first signal the exit status.
 */
#include "StopSignals.h"


namespace cli {

rewrite::StopRequest StopSignals::request() noexcept
{
    const int requests = platform::InterruptCounter::count();
    if (requests == 0) {
        return rewrite::StopRequest::None;
    }
    // Two or more requests give Abandon.
    return requests == 1 ? rewrite::StopRequest::PutBack : rewrite::StopRequest::Abandon;
}

int StopSignals::exitStatus() noexcept
{
    return 128 + platform::InterruptCounter::firstSignal();
}

} // namespace cli
