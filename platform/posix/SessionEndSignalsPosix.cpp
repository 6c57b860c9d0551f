/*
 * SIGTERM and SIGHUP become bytes on a non-blocking pipe: the handler writes each signal's number,
 * and takeCaught drains them later, outside signal context, once a caller sees readEnd() ready.
 * The constructor opens the pipe before installing the handler, and the destructor restores the
 * previous actions before closing both ends. The pipe ends are globals, so only one instance may
 * exist at a time.
 */
#include "platform/SessionEndSignals.h"

#include <cassert>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The pipe's two ends; the handler only writes, and write() is safe in a signal handler.
int gPipeEnds[2] = {-1, -1};
struct sigaction gPreviousTerm;
struct sigaction gPreviousHup;

extern "C" void onSessionEndSignal(int signalNumber)
{
    // errno is saved and restored, so the interrupted code never sees it changed by the write.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    // A full pipe already holds a signal that has not been taken: nothing is lost.
    [[maybe_unused]] const auto written = ::write(gPipeEnds[1], &byte, 1);
    errno = savedErrno;
}

bool openPipe()
{
    if (::pipe(gPipeEnds) != 0) {
        gPipeEnds[0] = gPipeEnds[1] = -1;
        return false;
    }
    for (const int end : gPipeEnds) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

} // namespace

SessionEndSignals::SessionEndSignals()
{
    assert(gPipeEnds[0] == -1 && "one SessionEndSignals at a time");
    if (!openPipe()) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onSessionEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &gPreviousTerm);
    ::sigaction(SIGHUP, &action, &gPreviousHup);
}

SessionEndSignals::~SessionEndSignals()
{
    if (gPipeEnds[0] < 0) {
        return;
    }
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
    ::sigaction(SIGHUP, &gPreviousHup, nullptr);
    ::close(gPipeEnds[0]);
    ::close(gPipeEnds[1]);
    gPipeEnds[0] = gPipeEnds[1] = -1;
}

int SessionEndSignals::readEnd() const noexcept
{
    return gPipeEnds[0];
}

bool SessionEndSignals::failed() const noexcept
{
    return gPipeEnds[0] < 0;
}

std::vector<int> SessionEndSignals::takeCaught()
{
    std::vector<int> caught;
    if (gPipeEnds[0] < 0) {
        return caught;
    }
    char bytes[16];
    for (;;) {
        const auto n = ::read(gPipeEnds[0], bytes, sizeof bytes);
        // Zero or an error, such as EAGAIN once the pipe is drained, ends the sweep.
        if (n <= 0) {
            return caught;
        }
        for (auto i = 0; i < n; ++i) {
            caught.push_back(static_cast<unsigned char>(bytes[i]));
        }
    }
}

} // namespace platform
