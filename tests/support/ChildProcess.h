#pragma once
// A program of ours run as a separate process, the way scripts and people run it (POSIX): its
// own session (so no terminal to ask on), the given standard input, and its standard output and
// standard error kept apart, each in a file of its own until it ends.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;     // -1 when a signal ended it
    int signal = 0;        // the signal that ended it, or 0
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input)
    {
        const std::string folder = ::getenv("TMPDIR") ? ::getenv("TMPDIR") : "/tmp";
        out_ = makeTemporary(folder);
        err_ = makeTemporary(folder);
        int in[2];
        EXPECT_EQ(::pipe(in), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int out = ::open(out_.c_str(), O_WRONLY | O_TRUNC);
            const int err = ::open(err_.c_str(), O_WRONLY | O_TRUNC);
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
        ::unlink(out_.c_str());
        ::unlink(err_.c_str());
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int number) const { ::kill(pid_, number); }

    // What it has written to its standard error so far, while it runs.
    std::string errSoFar() const { return slurp(err_); }

    ProcessResult wait()
    {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        ProcessResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        r.out = slurp(out_);
        r.err = slurp(err_);
        return r;
    }

private:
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
};

// Runs `program` to its end.
inline ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& input)
{
    return ChildProcess(program, args, input).wait();
}

} // namespace testsupport
