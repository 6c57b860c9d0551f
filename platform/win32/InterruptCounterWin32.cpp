#include "platform/InterruptCounter.h"

#include "platform/InterruptRecord.h"

#include <windows.h>

#include <csignal>

namespace platform {

namespace {

// The numbers a console's events count as (see firstSignal).
constexpr int kSigBreak = 21;
constexpr int kSigHup = 1;

// Set once the program has done what it must before it ends, and the counter is gone. A console
// that closes ends the process as soon as the handler returns, so the handler waits for this first.
HANDLE gFinished = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        interrupts::record(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
        interrupts::record(kSigBreak);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        interrupts::record(kSigHup);   // the console hung up
        // Windows allows a few seconds before it ends the process anyway.
        if (gFinished) {
            WaitForSingleObject(gFinished, 4500);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

InterruptCounter::InterruptCounter()
{
    interrupts::reset();
    // The handler is put in place once and stays (see the header); a later counter only makes the
    // handler wait again.
    static bool inPlace = false;
    if (!inPlace) {
        gFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
        inPlace = true;
    } else if (gFinished) {
        ResetEvent(gFinished);
    }
}

InterruptCounter::~InterruptCounter()
{
    if (gFinished) {
        SetEvent(gFinished);
    }
}

} // namespace platform
