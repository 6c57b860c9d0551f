#include "platform/StandardStreams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The descriptors above 2 that are open, as a bit set.
unsigned long long openAboveStandard()
{
    unsigned long long open = 0;
    for (int fd = 3; fd < 64; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
            open |= 1ull << fd;
        }
    }
    return open;
}

// In a child whose descriptors 0, 1 and 2 are all one pipe: closes `closeThese`, fills. Its exit
// code has a bit per descriptor on /dev/null afterwards (1, 2, 4) and one per descriptor still on
// the pipe (8, 16, 32); 64 when the fill failed, 128 when it left another descriptor open.
int fillInChild(const std::vector<int>& closeThese)
{
    int pipeEnds[2];
    EXPECT_EQ(::pipe(pipeEnds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int fd = 0; fd < 3; ++fd) {
            ::dup2(pipeEnds[1], fd);
        }
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        for (const int fd : closeThese) {
            ::close(fd);
        }
        const unsigned long long before = openAboveStandard();
        int result = platform::fillMissingStandardStreams() ? 0 : 64;
        if (openAboveStandard() != before) {
            result |= 128;
        }
        struct stat null {};
        ::stat("/dev/null", &null);
        for (int fd = 0; fd < 3; ++fd) {
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                continue;
            }
            if (S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev) {
                result |= 1 << fd;
            } else if (S_ISFIFO(st.st_mode)) {
                result |= 8 << fd;
            }
        }
        ::_exit(result);
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreamsPosix, ClosedOnesGetTheNullDeviceAndOpenOnesStay)
{
    const struct {
        std::vector<int> closed;
        int expected;
    } cases[] = {
        {{}, 8 | 16 | 32},
        {{2}, 4 | 8 | 16},
        {{0, 2}, 1 | 4 | 16},
        {{1, 2}, 2 | 4 | 8},
        {{0, 1, 2}, 1 | 2 | 4},
    };
    for (const auto& c : cases) {
        std::string closed;
        for (const int fd : c.closed) {
            closed += std::to_string(fd) + " ";
        }
        EXPECT_EQ(fillInChild(c.closed), c.expected) << "closed: " << closed;
    }
}

} // namespace
