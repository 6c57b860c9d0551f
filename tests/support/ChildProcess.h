#pragma once
// A program of ours run as a separate process, the way scripts and people run it (POSIX): its
// own session (so no terminal to ask on), the given standard input, and its standard output and
// standard error kept apart, each in a file of its own until it ends.
//
// Its standard error can also be held: a full pipe, so that the program stops at the first thing
// it says there until the test lets it go on. A test then knows for sure that the program is at
// that point, and can act there (send it a signal, say) without a race.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;     // -1 when a signal ended it
    int signal = 0;        // the signal that ended it, or 0
    std::string out;
    std::string err;
};

enum class ErrorOutput {
    ToFile,             // written to a file as it comes
    HeldAtFirstWrite,   // the program waits at its first write until releaseErrorOutput()
};

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                 ErrorOutput errorOutput = ErrorOutput::ToFile)
    {
        const std::string folder = ::getenv("TMPDIR") ? ::getenv("TMPDIR") : "/tmp";
        out_ = makeTemporary(folder);
        err_ = makeTemporary(folder);
        if (errorOutput == ErrorOutput::HeldAtFirstWrite) {
            holdErrorOutput();
        }
        int in[2];
        EXPECT_EQ(::pipe(in), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int out = ::open(out_.c_str(), O_WRONLY | O_TRUNC);
            const int err = held_[1] >= 0 ? held_[1] : ::open(err_.c_str(), O_WRONLY | O_TRUNC);
            ::dup2(in[0], 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            for (int fd : {in[0], in[1], out, err}) {
                ::close(fd);
            }
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        if (held_[1] >= 0) {
            ::close(held_[1]);
            held_[1] = -1;
        }
        // A program that stops reading early must not end the test with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        (void)!::write(in[1], input.data(), input.size());
        ::close(in[1]);
    }
    ~ChildProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        releaseErrorOutput();
        if (drain_.joinable()) {
            drain_.join();
        }
        ::unlink(out_.c_str());
        ::unlink(err_.c_str());
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int number) const { ::kill(pid_, number); }

    // What it has written to its standard error so far, while it runs.
    std::string errSoFar() const { return slurp(err_); }

    // With ErrorOutput::HeldAtFirstWrite: waits until the program is held at its first write to
    // standard error, on any of its threads, and says whether it came to that within `limit` (not
    // when it ended first, or when the system does not show what a thread is waiting in: Linux's
    // /proc/PID/task/TID/syscall).
    bool waitUntilHeld(std::chrono::seconds limit = std::chrono::seconds(120)) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code ec;
            for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid_) + "/task", ec), end;
                 !ec && task != end; task.increment(ec)) {
                // "NUMBER 0xFIRST-ARGUMENT ...", or "running" when not in a system call.
                std::ifstream in(task->path() / "syscall");
                long number = -1;
                std::string descriptor;
                if (in >> number >> descriptor && (number == SYS_write || number == SYS_writev) && descriptor == "0x2") {
                    return true;
                }
            }
            siginfo_t ended {};
            if (::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0) {
                return false;   // ended (and left to wait())
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Lets a program held at its standard error go on; what it writes there goes to the file from
    // now on, the filler that held it left out.
    void releaseErrorOutput()
    {
        if (held_[0] < 0 || drain_.joinable()) {
            return;
        }
        drain_ = std::thread([read = held_[0], skip = filler_, path = err_] {
            std::ofstream err(path, std::ios::binary | std::ios::app);
            std::size_t skipped = 0;
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(read, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                const std::size_t from = std::min(static_cast<std::size_t>(n), skip - skipped);
                skipped += from;
                err.write(buffer + from, n - static_cast<ssize_t>(from));
                err.flush();
            }
            ::close(read);
        });
    }

    ProcessResult wait()
    {
        releaseErrorOutput();
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        if (drain_.joinable()) {
            drain_.join();   // the program is gone: its end of the pipe is closed
        }
        ProcessResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        r.out = slurp(out_);
        r.err = slurp(err_);
        return r;
    }

private:
    // Standard error becomes a pipe that is full before the program starts, so that its first
    // write waits for room.
    void holdErrorOutput()
    {
        ASSERT_EQ(::pipe2(held_, O_CLOEXEC), 0);
        ::fcntl(held_[1], F_SETFL, O_NONBLOCK);
        const std::string block(4096, '.');
        for (std::size_t size : {block.size(), std::size_t{1}}) {
            for (;;) {
                const ssize_t n = ::write(held_[1], block.data(), size);
                if (n <= 0) {
                    break;
                }
                filler_ += static_cast<std::size_t>(n);
            }
        }
        ::fcntl(held_[1], F_SETFL, 0);
    }

    static std::string makeTemporary(const std::string& folder)
    {
        std::string name = folder + "/brindlemox-child.XXXXXX";
        const int fd = ::mkstemp(name.data());
        EXPECT_GE(fd, 0);
        ::close(fd);
        return name;
    }
    static std::string slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    pid_t pid_ = -1;
    std::string out_;
    std::string err_;
    int held_[2] = {-1, -1};
    std::size_t filler_ = 0;
    std::thread drain_;
};

// Runs `program` to its end.
inline ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& input)
{
    return ChildProcess(program, args, input).wait();
}

// Reads what a program writes on its terminal (`master`, the terminal's other end) into `screen`
// until `enough` says so, the program closes the terminal (it ended), or nothing comes for
// `timeout`. Returns whether `enough` was met (false without one).
inline bool readTerminal(int master, std::string& screen, std::chrono::milliseconds timeout,
                         const std::function<bool(const std::string&)>& enough = {})
{
    while (!(enough && enough(screen))) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
            return false;
        }
        char buf[512];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) {
            return false;
        }
        screen.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace testsupport
