#include "platform/StandardStreams.h"

#include "platform/posix/SystemErrors.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Opens something harmless on `fd`, which is closed: /dev/null, or where there is none (a bare
// chroot), one end of a pipe whose other end is closed, so that reads see the end of the input
// and writes fail with EPIPE.
bool fill(int fd)
{
    int opened = posix::retryInterrupted([] { return ::open("/dev/null", O_RDWR | O_NOCTTY); });
    if (opened < 0) {
        int ends[2];
        if (::pipe(ends) != 0) {
            return false;
        }
        const int keep = fd == STDIN_FILENO ? 0 : 1;
        ::close(ends[1 - keep]);
        opened = ends[keep];
    }
    // Descriptors are handed out lowest first, so this is usually `fd` already.
    if (opened != fd) {
        const bool moved = ::dup2(opened, fd) == fd;
        ::close(opened);
        return moved;
    }
    return true;
}

} // namespace

bool fillMissingStandardStreams() noexcept
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (!isOpen(fd) && !fill(fd)) {
            return false;
        }
    }
    return true;
}

void ignoreBrokenPipes() noexcept
{
    std::signal(SIGPIPE, SIG_IGN);
}

void makeStandardOutputBinary() noexcept {}

} // namespace platform
