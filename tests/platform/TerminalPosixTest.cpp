// The terminal of a command-line program: which standard streams are one, and the line read
// without echo when the program has no terminal. (brindlemox-cli's tests type a password at a real
// terminal and end the program at its prompt.)

#include "platform/Terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::StandardStream;

// Runs `child` in a child process and returns its exit code (-1 when it did not exit).
int inChild(const std::function<int()>& child)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(child());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child whose standard input, output and error are all `fd` (or all closed, for -1): a bit per
// stream that isTerminal counts as a terminal (1 input, 2 output, 4 error).
int terminalsWith(int fd)
{
    return inChild([fd] {
        for (int stream = 0; stream < 3; ++stream) {
            if (fd >= 0) {
                ::dup2(fd, stream);
            } else {
                ::close(stream);
            }
        }
        return (platform::isTerminal(StandardStream::Input) ? 1 : 0) |
               (platform::isTerminal(StandardStream::Output) ? 2 : 0) |
               (platform::isTerminal(StandardStream::Error) ? 4 : 0);
    });
}

TEST(TerminalPosix, OnlyATerminalIsOne)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    char fileName[] = "/tmp/brindlemox-terminal.XXXXXX";
    const int file = ::mkstemp(fileName);
    ASSERT_GE(file, 0);
    const int null = ::open("/dev/null", O_RDWR);
    ASSERT_GE(null, 0);

    EXPECT_EQ(terminalsWith(slave), 7) << "a pseudo-terminal";
    EXPECT_EQ(terminalsWith(null), 0) << "the null device, a character device like a terminal";
    EXPECT_EQ(terminalsWith(pipeEnds[1]), 0) << "a pipe";
    EXPECT_EQ(terminalsWith(file), 0) << "a file";
    EXPECT_EQ(terminalsWith(-1), 0) << "closed";

    // Each stream is asked about itself: only standard error on the terminal.
    EXPECT_EQ(inChild([&] {
                  ::dup2(null, 0);
                  ::dup2(null, 1);
                  ::dup2(slave, 2);
                  return (platform::isTerminal(StandardStream::Input) ? 1 : 0) |
                         (platform::isTerminal(StandardStream::Output) ? 2 : 0) |
                         (platform::isTerminal(StandardStream::Error) ? 4 : 0);
              }),
              4);

    for (const int fd : {master, slave, pipeEnds[0], pipeEnds[1], file, null}) {
        ::close(fd);
    }
    ::unlink(fileName);
}

// A program in a session of its own has no controlling terminal, whatever its standard streams
// are: there is nothing to ask on, and nothing is read from them.
TEST(TerminalPosix, WithoutAControllingTerminalNoLineIsRead)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::write(pipeEnds[1], "typed\n", 6), 6);
    EXPECT_EQ(inChild([&] {
                  ::setsid();
                  ::dup2(pipeEnds[0], 0);
                  const auto line = platform::readLineWithoutEcho("Password: ");
                  char c = 0;
                  const bool inputKept = ::read(0, &c, 1) == 1 && c == 't';
                  return (line ? 1 : 0) | (inputKept ? 0 : 2);
              }),
              0);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

} // namespace
