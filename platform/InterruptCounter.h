#pragma once
// The requests to stop that reach a command-line program from outside: SIGINT (Ctrl-C), SIGTERM
// and SIGHUP on POSIX; Ctrl-C, Ctrl-Break, and the console closing, the user logging off or the
// system shutting down on Windows.

namespace platform {

// While one lives, those requests no longer end the process: they are counted, for the program to
// look at between steps of its work. One at a time. On Windows a closing console, a log-off or a
// shutdown ends the process as soon as the request is answered: the answer waits (a few seconds at
// most, which is what Windows allows) until the counter is destroyed, so that the program can
// finish what it must first. The counter's handler stays in place after it, so that the same holds
// until the program ends.
class InterruptCounter {
public:
    InterruptCounter();
    ~InterruptCounter();
    InterruptCounter(const InterruptCounter&) = delete;
    InterruptCounter& operator=(const InterruptCounter&) = delete;

    // The requests that came since the counter was made. Safe to call from any thread.
    static int count() noexcept;

    // The signal number of the first of them, or 0 before one came. Ctrl-C counts as SIGINT (2),
    // Ctrl-Break as SIGBREAK (21), a closing console, a log-off or a shutdown as SIGHUP (1).
    static int firstSignal() noexcept;
};

} // namespace platform
