#pragma once
// The session's end reaching a window program as signals (SIGTERM and SIGHUP on POSIX), caught in
// a way that an event loop can act on safely: the handler only writes the signal's number into a
// pipe whose other end the loop watches. On Windows the session's end reaches the windows as
// messages instead, and nothing is caught here.

#include <vector>

namespace platform {

class SessionEndSignals {
public:
    // Catches SIGTERM and SIGHUP from now on; one object at a time. The destructor gives the two
    // signals back their previous handling.
    SessionEndSignals();
    ~SessionEndSignals();
    SessionEndSignals(const SessionEndSignals&) = delete;
    SessionEndSignals& operator=(const SessionEndSignals&) = delete;

    // The end of the pipe to watch for reading, or -1 when nothing is caught (on Windows, or after
    // failed()).
    int readEnd() const noexcept;

    // Whether the signals could not be caught, though the system sends them: no pipe could be made.
    bool failed() const noexcept;

    // The numbers of the signals caught and not yet taken, in the order they came; never waits.
    std::vector<int> takeCaught();
};

} // namespace platform
