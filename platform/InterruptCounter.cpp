#include "platform/InterruptCounter.h"

#include "platform/InterruptRecord.h"

#include <atomic>

namespace platform {

namespace {

// Written by a signal handler (or the console's handler thread), read by the program.
std::atomic<int> gRequests{0};
std::atomic<int> gFirstSignal{0};

static_assert(std::atomic<int>::is_always_lock_free, "written from a signal handler");

} // namespace

void interrupts::record(int signal) noexcept
{
    int none = 0;
    gFirstSignal.compare_exchange_strong(none, signal);
    gRequests.fetch_add(1);
}

void interrupts::reset() noexcept
{
    gFirstSignal.store(0);
    gRequests.store(0);
}

int InterruptCounter::count() noexcept
{
    return gRequests.load();
}

int InterruptCounter::firstSignal() noexcept
{
    return gFirstSignal.load();
}

} // namespace platform
