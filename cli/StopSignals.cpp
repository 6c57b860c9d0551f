#include "StopSignals.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace cli {

namespace {

// Written by the signal handler (or the console's handler thread), read by the transform.
std::atomic<int> gRequests{0};
std::atomic<int> gFirstSignal{0};

static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

void record(int signal) noexcept
{
    int none = 0;
    gFirstSignal.compare_exchange_strong(none, signal);
    gRequests.fetch_add(1);
}

#ifdef _WIN32

// Set once the process has put its file back and is about to exit. A console that closes ends the
// process as soon as the handler returns, so the handler waits for this first.
HANDLE gFinished = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        record(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
        record(21);   // SIGBREAK
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        record(1);    // the console hung up
        // Windows allows a few seconds before it ends the process anyway.
        if (gFinished) {
            WaitForSingleObject(gFinished, 4500);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

#else

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gSaved[3];

extern "C" void onStopSignal(int signal)
{
    record(signal);
}

#endif

} // namespace

StopSignals::StopSignals()
{
#ifdef _WIN32
    gFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kSignals[i], &action, &gSaved[i]);
    }
#endif
}

StopSignals::~StopSignals()
{
#ifdef _WIN32
    if (gFinished) {
        SetEvent(gFinished);
    }
    // The handler stays: a console closing from here on still waits for the exit.
#else
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kSignals[i], &gSaved[i], nullptr);
    }
#endif
}

rewrite::StopRequest StopSignals::request() noexcept
{
    const int requests = gRequests.load();
    if (requests == 0) {
        return rewrite::StopRequest::None;
    }
    return requests == 1 ? rewrite::StopRequest::PutBack : rewrite::StopRequest::Abandon;
}

int StopSignals::exitStatus() noexcept
{
    return 128 + gFirstSignal.load();
}

void ignoreBrokenPipes() noexcept
{
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

} // namespace cli
