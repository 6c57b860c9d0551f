#include "platform/Terminal.h"

#include "platform/posix/SystemErrors.h"

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::retryInterrupted;

// The terminal settings to put back should the program be ended while echo is off.
int gTerminal = -1;
struct termios gSaved {};

extern "C" void restoreTerminalAndReraise(int signal)
{
    if (gTerminal >= 0) {
        ::tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The signals that end a program waiting at a prompt, each ending it with the terminal put back
// while one lives.
class EchoRestoredOnSignals {
public:
    EchoRestoredOnSignals(int terminal, const struct termios& saved)
    {
        gSaved = saved;
        gTerminal = terminal;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            previous_[i] = std::signal(kSignals[i], restoreTerminalAndReraise);
        }
    }
    ~EchoRestoredOnSignals()
    {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            std::signal(kSignals[i], previous_[i]);
        }
        gTerminal = -1;
    }
    EchoRestoredOnSignals(const EchoRestoredOnSignals&) = delete;
    EchoRestoredOnSignals& operator=(const EchoRestoredOnSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    void (*previous_[std::size(kSignals)])(int) = {};
};

void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = retryInterrupted([&] { return ::write(fd, text.data() + done, text.size() - done); });
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

int descriptorOf(StandardStream stream)
{
    switch (stream) {
    case StandardStream::Input:
        return STDIN_FILENO;
    case StandardStream::Output:
        return STDOUT_FILENO;
    case StandardStream::Error:
        break;
    }
    return STDERR_FILENO;
}

} // namespace

bool isTerminal(StandardStream stream) noexcept
{
    return ::isatty(descriptorOf(stream)) == 1;
}

const char* terminalName() noexcept
{
    return "terminal";
}

std::optional<std::string> readLineWithoutEcho(const std::string& prompt)
{
    const int fd = retryInterrupted([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) {
        return std::nullopt;
    }
    struct termios saved {};
    if (::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string line;
    line.reserve(256);   // so that no shorter copy of what is typed is left behind in freed memory
    {
        const EchoRestoredOnSignals guard(fd, saved);
        // Echo goes off before the prompt appears, so nothing typed in answer to it can show; what
        // was typed ahead of the prompt is thrown away.
        struct termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        quiet.c_lflag |= ICANON;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
        writeAll(fd, prompt);

        char c = 0;
        for (;;) {
            const ssize_t n = retryInterrupted([&] { return ::read(fd, &c, 1); });
            if (n <= 0 || c == '\n') {
                break;
            }
            line.push_back(c);
        }
        c = 0;
        ::tcsetattr(fd, TCSANOW, &saved);
    }
    writeAll(fd, "\n");
    ::close(fd);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace platform
