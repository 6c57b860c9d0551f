/*
 * While an InterruptCounter lives, SIGINT, SIGTERM and SIGHUP are sent to interrupts::record,
 * after interrupts::reset at construction; the destructor puts back the actions that were saved
 * then.
 */
#include "platform/InterruptCounter.h"

#include "platform/InterruptRecord.h"

#include <csignal>
#include <iterator>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gSaved[std::size(kSignals)];

extern "C" void onStopSignal(int signal)
{
    interrupts::record(signal);
}

} // namespace

InterruptCounter::InterruptCounter()
{
    interrupts::reset();
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls cut short by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &action, &gSaved[i]);
    }
}

InterruptCounter::~InterruptCounter()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &gSaved[i], nullptr);
    }
}

} // namespace platform
