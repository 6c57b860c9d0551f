#include "ReferenceCipher.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs brindlemox-cli in a session of its own (so it has no terminal to ask on), feeding `input`
// to its standard input.
Result runCli(const std::vector<std::string>& args, const std::string& input)
{
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            ::close(fd);
        }
        std::vector<char*> argv{const_cast<char*>(BRINDLEMOX_CLI)};
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(BRINDLEMOX_CLI, argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    std::signal(SIGPIPE, SIG_IGN);
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);

    Result r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
                char buf[4096];
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                } else {
                    (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
                }
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class CliTest : public ::testing::Test {
protected:
    fs::path makeFile(const std::string& name, std::size_t size, unsigned seed = 1)
    {
        std::mt19937 rng(seed);
        std::string bytes(size, '\0');
        for (auto& c : bytes) {
            c = static_cast<char>(rng());
        }
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        return p;
    }
    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::TempDir temp_{"brindlemox-cli"};
    const fs::path& dir_ = temp_.path();
};

TEST_F(CliTest, TransformsEveryFileAndRestoresThemWithTheSamePassword)
{
    const fs::path a = makeFile("a.bin", 10000, 1);
    const fs::path b = makeFile("b b.txt", 123, 2);
    const std::string originalA = read(a);
    const std::string originalB = read(b);

    // "Pässwörd€" is keyed as its Windows-1252 bytes.
    const Result first = runCli({"--password-stdin", a.string(), b.string()}, "P\xC3\xA4sswo\xCC\x88rd\n");
    ASSERT_EQ(first.exitCode, 2) << "a combining mark has no Windows-1252 byte: " << first.err;

    const Result encode = runCli({"--password-stdin", a.string(), b.string()}, "P\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC\n");
    ASSERT_EQ(encode.exitCode, 0) << encode.err;
    const std::string key = "P\xE4ssw\xF6rd\x80";
    EXPECT_EQ(read(a), reference::transformedBytes(originalA, key));
    EXPECT_EQ(read(b), reference::transformedBytes(originalB, key));
    EXPECT_NE(encode.out.find("a.bin"), std::string::npos);

    // CR LF line endings and no final line ending are read the same way.
    const Result decode = runCli({"--password-stdin", "--quiet", a.string(), b.string()},
                                 "P\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC\r\nignored second line\n");
    ASSERT_EQ(decode.exitCode, 0) << decode.err;
    EXPECT_EQ(decode.out, "") << "--quiet";
    EXPECT_EQ(read(a), originalA);
    EXPECT_EQ(read(b), originalB);
}

TEST_F(CliTest, RefusedPasswordsTouchNoFile)
{
    const fs::path f = makeFile("keep.bin", 5000);
    const std::string original = read(f);
    const struct {
        std::string input;
        const char* says;
    } cases[] = {
        {"ab\n", "3 to 24"},
        {"\n", "3 to 24"},
        {std::string(25, 'x') + "\n", "3 to 24"},
        {"abc\xCE\xA9\n", "Windows-1252"},
        {"", "no password"},
    };
    for (const auto& c : cases) {
        const Result r = runCli({"--password-stdin", f.string()}, c.input);
        EXPECT_EQ(r.exitCode, 2) << c.input;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(read(f), original) << c.input;
    }
    // 24 characters is the longest accepted.
    EXPECT_EQ(runCli({"--password-stdin", f.string()}, std::string(24, 'x') + "\n").exitCode, 0);
}

TEST_F(CliTest, UsageErrors)
{
    const fs::path f = makeFile("keep.bin", 100);
    const std::string original = read(f);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--password-stdin"},
             {"--frobnicate", f.string()},
             {"--password=secret", f.string()},
             {"--password", "secret", f.string()}}) {
        const Result r = runCli(args, "secret\n");
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(read(f), original);
}

TEST_F(CliTest, SkipsWhatIsNotARegularFileAndGoesOn)
{
    const fs::path good = makeFile("good.bin", 4096);
    const std::string original = read(good);
    fs::create_directory(dir_ / "folder");
    const Result r = runCli({"--password-stdin", (dir_ / "missing.bin").string(), (dir_ / "folder").string(),
                             good.string()},
                            "secret\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing.bin"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("folder"), std::string::npos) << r.err;
    EXPECT_EQ(read(good), reference::transformedBytes(original, "secret"));
    EXPECT_FALSE(fs::exists(dir_ / "missing.bin"));
}

TEST_F(CliTest, HelpAndVersion)
{
    const Result version = runCli({"--version"}, "");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "brindlemox-cli 1.00\n");
    const Result help = runCli({"--help"}, "");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--password-stdin"), std::string::npos);
}

TEST_F(CliTest, WithoutATerminalThePasswordMustComeFromStdin)
{
    const fs::path f = makeFile("keep.bin", 100);
    const std::string original = read(f);
    const Result r = runCli({f.string()}, "secret\nsecret\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--password-stdin"), std::string::npos) << r.err;
    EXPECT_EQ(read(f), original);
}

// On a terminal: asked twice, not echoed, refused when the two differ.
struct TerminalSession {
    int exitCode = -1;
    std::string screen;
};

TerminalSession typeOnTerminal(const fs::path& file, const std::string& first, const std::string& second)
{
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execl(BRINDLEMOX_CLI, BRINDLEMOX_CLI, file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    TerminalSession session;
    auto readUntil = [&](const std::string& text) {
        while (session.screen.find(text) == std::string::npos) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) {
                return false;
            }
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) {
                return false;
            }
            session.screen.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    };
    if (readUntil("Password: ")) {
        (void)!::write(master, (first + "\n").data(), first.size() + 1);
        if (readUntil("Repeat password: ")) {
            (void)!::write(master, (second + "\n").data(), second.size() + 1);
        }
    }
    readUntil("\x04never");   // drain until the program closes the terminal
    int status = 0;
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
        if (waited == 100) {   // it is stuck waiting for input that will never come
            ::kill(pid, SIGKILL);
        }
        ::usleep(50000);
    }
    ::close(master);
    session.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return session;
}

TEST_F(CliTest, AsksTwiceOnTheTerminalWithoutEcho)
{
    const fs::path f = makeFile("t.bin", 3000);
    const std::string original = read(f);

    const TerminalSession ok = typeOnTerminal(f, "typed-secret", "typed-secret");
    EXPECT_EQ(ok.exitCode, 0) << ok.screen;
    EXPECT_NE(ok.screen.find("Repeat password: "), std::string::npos) << ok.screen;
    EXPECT_EQ(ok.screen.find("typed-secret"), std::string::npos) << "echoed: " << ok.screen;
    EXPECT_EQ(read(f), reference::transformedBytes(original, "typed-secret"));

    const std::string now = read(f);
    const TerminalSession differ = typeOnTerminal(f, "typed-secret", "typed-secreT");
    EXPECT_EQ(differ.exitCode, 2) << differ.screen;
    EXPECT_NE(differ.screen.find("differ"), std::string::npos) << differ.screen;
    EXPECT_EQ(read(f), now);
}

} // namespace
