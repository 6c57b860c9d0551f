#include "ReferenceCipher.h"
#include "platform/FileAccess.h"
#include "rewrite/journal/Journal.h"
#include "rewrite/TransformFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/KeepingStore.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/SameBytes.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

using Result = testsupport::ProcessResult;

// Runs brindlemox-cli to its end, feeding `input` to its standard input.
Result runCli(const std::vector<std::string>& args, const std::string& input)
{
    return testsupport::runProcess(BRINDLEMOX_CLI, args, input);
}

// brindlemox-cli running in the background.
class RunningCli : public testsupport::ChildProcess {
public:
    RunningCli(const std::vector<std::string>& args, const std::string& input)
        : ChildProcess(BRINDLEMOX_CLI, args, input)
    {
    }
    Result finish() { return wait(); }
};

// Large files are made of the shared pattern: their bytes are known without storing them.
using testsupport::patternByte;
using testsupport::writePatternFile;

// Waits until the first bytes of the file (or those at `offset`) differ from the pattern: a run is
// under way (or has got that far).
bool waitUntilRewriting(const fs::path& p, std::uint64_t offset = 0)
{
    const int fd = ::open(p.c_str(), O_RDONLY);
    bool changed = false;
    for (int tries = 0; tries < 20000 && !changed; ++tries) {
        unsigned char head[64];
        if (::pread(fd, head, sizeof head, static_cast<off_t>(offset)) == static_cast<ssize_t>(sizeof head)) {
            for (std::size_t i = 0; i < sizeof head && !changed; ++i) {
                changed = head[i] != patternByte(offset + i);
            }
        }
        if (!changed) {
            ::usleep(500);
        }
    }
    ::close(fd);
    return changed;
}

// Checks the file against "transformed with `password` before `cut`, the pattern from it on":
// every byte of the first and last MiB around the cut and of the file's ends, one in 4099 elsewhere.
::testing::AssertionResult transformedUpTo(const fs::path& p, std::uint64_t size, const std::string& password,
                                           std::uint64_t cut)
{
    if (fs::file_size(p) != size) {
        return ::testing::AssertionFailure() << "length " << fs::file_size(p) << ", expected " << size;
    }
    const reference::FileKeyStream stream(password, size);
    std::ifstream in(p, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::uint64_t at = 0; at < size; at += block.size()) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - at));
        in.read(block.data(), static_cast<std::streamsize>(n));
        const bool dense = at < (1u << 20) || at + n + (1u << 20) > size ||
                           (at + n + (1u << 20) > cut && at < cut + (1u << 20));
        for (std::size_t i = 0; i < n; i += dense ? 1 : 4099) {
            const std::uint64_t o = at + i;
            const unsigned char expected =
                o < cut ? static_cast<unsigned char>(patternByte(o) ^ stream.codeAt(o)) : patternByte(o);
            if (static_cast<unsigned char>(block[i]) != expected) {
                return ::testing::AssertionFailure()
                       << "byte " << o << " is " << int(static_cast<unsigned char>(block[i])) << ", expected "
                       << int(expected) << (o < cut ? " (transformed)" : " (as it was)");
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class CliTest : public ::testing::Test {
protected:
    fs::path makeFile(const std::string& name, std::size_t size, unsigned seed = 1)
    {
        const fs::path p = dir_ / name;
        testsupport::writeFile(p, testsupport::randomBytes(size, seed));
        return p;
    }

    testsupport::TempDir temp_{"brindlemox-cli"};
    const fs::path& dir_ = temp_.path();
};

TEST_F(CliTest, TransformsEveryFileAndRestoresThemWithTheSamePassword)
{
    const fs::path a = makeFile("a.bin", 10000, 1);
    const fs::path b = makeFile("b b.txt", 123, 2);
    const std::string originalA = readFile(a);
    const std::string originalB = readFile(b);

    // "Pässwörd€" is keyed as its Windows-1252 bytes.
    const Result first = runCli({"--password-stdin", a.string(), b.string()}, "P\xC3\xA4sswo\xCC\x88rd\n");
    ASSERT_EQ(first.exitCode, 2) << "a combining mark has no Windows-1252 byte: " << first.err;

    const Result encode = runCli({"--password-stdin", a.string(), b.string()}, "P\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC\n");
    ASSERT_EQ(encode.exitCode, 0) << encode.err;
    const std::string key = "P\xE4ssw\xF6rd\x80";
    EXPECT_EQ(readFile(a), reference::transformedBytes(originalA, key));
    EXPECT_EQ(readFile(b), reference::transformedBytes(originalB, key));
    EXPECT_NE(encode.out.find("a.bin"), std::string::npos);

    // A second password is refused where only --decode tries several (the same one twice is one).
    const Result two = runCli({"--password-stdin", a.string()}, "P\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC\nanother\n");
    EXPECT_EQ(two.exitCode, 2) << two.err;
    EXPECT_NE(two.err.find("several passwords on standard input"), std::string::npos) << two.err;
    EXPECT_EQ(readFile(a), reference::transformedBytes(originalA, key));

    // CR LF line endings and no final line ending are read the same way.
    const Result decode = runCli({"--password-stdin", "--quiet", a.string(), b.string()},
                                 "P\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC\r\nP\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC");
    ASSERT_EQ(decode.exitCode, 0) << decode.err;
    EXPECT_EQ(decode.out, "") << "--quiet";
    EXPECT_EQ(readFile(a), originalA);
    EXPECT_EQ(readFile(b), originalB);
}

TEST_F(CliTest, RefusedPasswordsTouchNoFile)
{
    const fs::path f = makeFile("keep.bin", 5000);
    const std::string original = readFile(f);
    const struct {
        std::string input;
        const char* says;
    } cases[] = {
        {"ab\n", "3 to 24"},
        {"\n", "3 to 24"},
        {std::string(25, 'x') + "\n", "3 to 24"},
        {"abc\xCE\xA9\n", "Windows-1252"},
        {"", "no password"},
        // Not UTF-8: Latin-1 bytes, and UTF-16.
        {"caf\xE9" "42\n", "is not UTF-8"},
        {std::string("a\0b\0c\0\n", 7), "UTF-16"},
    };
    for (const auto& c : cases) {
        const Result r = runCli({"--password-stdin", f.string()}, c.input);
        EXPECT_EQ(r.exitCode, 2) << c.input;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(readFile(f), original) << c.input;
    }
    // 24 characters is the longest accepted.
    EXPECT_EQ(runCli({"--password-stdin", f.string()}, std::string(24, 'x') + "\n").exitCode, 0);
}

TEST_F(CliTest, UsageErrors)
{
    const fs::path f = makeFile("keep.bin", 100);
    const std::string original = readFile(f);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--password-stdin"},
             {"--frobnicate", f.string()},
             {"--password=secret", f.string()},
             {"--password", "secret", f.string()}}) {
        const Result r = runCli(args, "secret\n");
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(readFile(f), original);
}

// A name with a newline or a terminal's escape in it is one piece of one line, in the $'...'
// form a shell reads back (as GNU ls shows it): it cannot split the line that says what became of
// it, nor forge another; an ordinary name is shown as it is.
TEST_F(CliTest, ANameCannotSplitOrForgeALine)
{
    const fs::path forged = makeFile("x.bin: transformed\ny.bin", 300, 1);
    const fs::path escape = makeFile("e\x1b]0;title\x07.bin", 300, 2);
    const fs::path plain = makeFile("pla in.bin", 300, 3);
    const Result r = runCli({"--password-stdin", forged.string(), escape.string(), plain.string()}, "secret\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string folder = dir_.string();
    EXPECT_EQ(r.out, "'" + folder + "/x.bin: transformed'$'\\n''y.bin': transformed\n'" + folder + "/e'$'\\033'']0;title'$'\\a''.bin': transformed\n" + folder + "/pla in.bin: transformed\n");
    // What cannot be done is said of the name the same way.
    fs::remove(forged);
    const Result refused = runCli({"--password-stdin", forged.string()}, "secret\n");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("'" + folder + "/x.bin: transformed'$'\\n''y.bin'"), std::string::npos) << refused.err;
    for (std::size_t at = 0; at < refused.err.size(); at = refused.err.find('\n', at) + 1) {
        EXPECT_EQ(refused.err.compare(at, 16, "brindlemox-cli: "), 0) << "a line of its own: " << refused.err.substr(at);
    }
}

TEST_F(CliTest, SkipsWhatIsNotARegularFileAndGoesOn)
{
    const fs::path good = makeFile("good.bin", 4096);
    const std::string original = readFile(good);
    fs::create_directory(dir_ / "folder");
    const Result r = runCli({"--password-stdin", (dir_ / "missing.bin").string(), (dir_ / "folder").string(),
                             good.string()},
                            "secret\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing.bin"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("folder"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(good), reference::transformedBytes(original, "secret"));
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

// What is said on the standard output must reach it. Into a full disk (/dev/full): the help, the
// version and the listing, which are nothing but their output, fail and say why; a transform keeps
// the status of what it did to the file, and says that its report is missing.
TEST_F(CliTest, OutputThatCannotBeWrittenIsNoSuccess)
{
    const testsupport::SavedVariable savedState("XDG_STATE_HOME");
    testsupport::setEnvironment("XDG_STATE_HOME", (dir_ / "state").string());
    const fs::path f = makeFile("reported.bin", 5000);
    const std::string original = readFile(f);
    const auto intoFullDisk = [](const std::vector<std::string>& args, const std::string& input) {
        std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" >/dev/full", BRINDLEMOX_CLI};
        shell.insert(shell.end(), args.begin(), args.end());
        return testsupport::runProcess("/bin/sh", shell, input);
    };
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"--version"}, {"--list-interrupted"}}) {
        SCOPED_TRACE(args.front());
        const Result r = intoFullDisk(args, "");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("the standard output cannot be written (No space left on device)"), std::string::npos)
            << r.err;
    }
    const Result run = intoFullDisk({"--password-stdin", f.string()}, "secret\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("the standard output cannot be written"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; the exit status still tells what was done"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(f), reference::transformedBytes(original, "secret"));
}

TEST_F(CliTest, WithoutATerminalThePasswordMustComeFromStdin)
{
    const fs::path f = makeFile("keep.bin", 100);
    const std::string original = readFile(f);
    const Result r = runCli({f.string()}, "secret\nsecret\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--password-stdin"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(f), original);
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
        return testsupport::readTerminal(master, session.screen, std::chrono::seconds(10),
                                         [&](const std::string& screen) { return screen.find(text) != std::string::npos; });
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
    const std::string original = readFile(f);

    const TerminalSession ok = typeOnTerminal(f, "typed-secret", "typed-secret");
    EXPECT_EQ(ok.exitCode, 0) << ok.screen;
    EXPECT_NE(ok.screen.find("Repeat password: "), std::string::npos) << ok.screen;
    EXPECT_EQ(ok.screen.find("typed-secret"), std::string::npos) << "echoed: " << ok.screen;
    EXPECT_EQ(readFile(f), reference::transformedBytes(original, "typed-secret"));

    const std::string now = readFile(f);
    const TerminalSession differ = typeOnTerminal(f, "typed-secret", "typed-secreT");
    EXPECT_EQ(differ.exitCode, 2) << differ.screen;
    EXPECT_NE(differ.screen.find("differ"), std::string::npos) << differ.screen;
    EXPECT_EQ(readFile(f), now);
}

// Interrupted at the password prompt, by any of the signals a terminal sends, the terminal gets
// its echo back.
TEST_F(CliTest, SignalsAtThePromptGiveTheTerminalItsEchoBack)
{
    const fs::path f = makeFile("t.bin", 100);
    for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        int master = -1;
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            const struct rlimit noCore {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);   // SIGQUIT would leave a core file
            ::execl(BRINDLEMOX_CLI, BRINDLEMOX_CLI, f.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string screen;
        while (screen.find("Password: ") == std::string::npos) {
            pollfd p{master, POLLIN, 0};
            ASSERT_GT(::poll(&p, 1, 10000), 0) << screen;
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            ASSERT_GT(n, 0);
            screen.append(buf, static_cast<std::size_t>(n));
        }
        struct termios during {};
        ASSERT_EQ(::tcgetattr(master, &during), 0);
        EXPECT_EQ(during.c_lflag & ECHO, 0u) << "echo is off at the prompt";
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        struct termios after {};
        ASSERT_EQ(::tcgetattr(master, &after), 0);
        EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo is back";
        ::close(master);
    }
}

TEST_F(CliTest, AnEndlessPasswordLineIsRefused)
{
    const fs::path f = makeFile("keep.bin", 100);
    const std::string original = readFile(f);
    // A zero byte every time, never a line ending: what </dev/zero gives.
    const Result r = runCli({"--password-stdin", f.string()}, std::string(1 << 20, '\0'));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("longer than 4096 bytes"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(f), original);
}

TEST_F(CliTest, AFileNamedTwiceIsTransformedOnce)
{
    const fs::path f = makeFile("twice.bin", 5000);
    const std::string original = readFile(f);
    fs::create_symlink(f, dir_ / "link.bin");
    const Result r = runCli({"--password-stdin", f.string(), (dir_ / "link.bin").string(), f.string()},
                            "secret\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("link.bin\": the same file as \"" + f.string()), std::string::npos) << r.err;
    EXPECT_EQ(readFile(f), reference::transformedBytes(original, "secret"));
}

TEST_F(CliTest, AClosedOutputDoesNotStopTheWork)
{
    const fs::path a = makeFile("a.bin", 5000, 1);
    const fs::path b = makeFile("b.bin", 5000, 2);
    const std::string originalA = readFile(a);
    const std::string originalB = readFile(b);
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    ::close(out[0]);   // nobody reads what it says
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(in[1]);   // the password is read to its end: only the test may hold it open
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execl(BRINDLEMOX_CLI, BRINDLEMOX_CLI, "--password-stdin", a.c_str(), b.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    (void)!::write(in[1], "secret\n", 7);
    ::close(in[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(readFile(a), reference::transformedBytes(originalA, "secret"));
    EXPECT_EQ(readFile(b), reference::transformedBytes(originalB, "secret"));
}

// Started with some of its standard streams closed (`2>&-`), with a state folder that cannot be
// made so that a notice is printed: the file it opens must not take a closed stream's place and
// receive the notice, and the file round-trips exactly.
TEST_F(CliTest, ClosedStandardStreamsNeverReceiveTheNotices)
{
    testsupport::writeFile(dir_ / "notadir", "a regular file where the state folder should go");
    const std::string state = (dir_ / "notadir").string();
    const std::vector<std::vector<int>> closings{{2}, {1, 2}};
    for (const auto& closed : closings) {
        SCOPED_TRACE("closed: " + std::to_string(closed.front()) + (closed.size() > 1 ? " and 2" : ""));
        const fs::path f = makeFile("closed.bin", 5000, 7);
        const std::string original = readFile(f);
        const auto runWithClosed = [&] {
            int in[2];
            EXPECT_EQ(::pipe(in), 0);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::setenv("XDG_STATE_HOME", state.c_str(), 1);
                ::dup2(in[0], 0);
                ::close(in[0]);
                ::close(in[1]);
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 1);
                ::close(null);
                for (const int fd : closed) {
                    ::close(fd);
                }
                ::execl(BRINDLEMOX_CLI, BRINDLEMOX_CLI, "--password-stdin", f.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(in[0]);
            (void)!::write(in[1], "tiger42\n", 8);
            ::close(in[1]);
            int status = 0;
            ::waitpid(pid, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        };
        EXPECT_EQ(runWithClosed(), 0);
        const std::string encoded = readFile(f);
        EXPECT_EQ(encoded.find("journal"), std::string::npos) << "a notice was written into the file";
        EXPECT_TRUE(testsupport::sameBytes(encoded, reference::transformedBytes(original, "tiger42")));
        EXPECT_EQ(runWithClosed(), 0);
        EXPECT_TRUE(testsupport::sameBytes(readFile(f), original)) << "not restored";
    }
}

// No state folder is made where it has no place: under a home folder that does not exist
// (HOME=/nonexistent, as system accounts have it, here as root), nor below a folder that others
// may write to, where it would only be refused. The run goes on without a journal and says why;
// nothing is left behind.
TEST_F(CliTest, NoStateFolderIsMadeUnderAMissingHomeNorBelowAnOpenFolder)
{
    const testsupport::SavedVariable savedState("XDG_STATE_HOME");
    const testsupport::SavedVariable savedHome("HOME");
    fs::create_directory(dir_ / "open");
    fs::permissions(dir_ / "open", fs::perms::all);
    const struct {
        const char* name;
        const char* home;
        const char* state;       // XDG_STATE_HOME, or unset
        const char* why;
        const char* neverMade;
    } cases[] = {
        {"a missing home", "nonexistent", nullptr, "\" does not exist", "nonexistent"},
        {"below an open folder", "", "open", "can be written by other users (mode 0777)", "open/brindlemox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::setEnvironment("HOME", (dir_ / c.home).string());
        if (c.state) {
            testsupport::setEnvironment("XDG_STATE_HOME", (dir_ / c.state).string());
        } else {
            testsupport::clearEnvironment("XDG_STATE_HOME");
        }
        const fs::path f = makeFile("homeless.bin", 5000);
        const std::string original = readFile(f);
        const Result run = runCli({"--password-stdin", f.string()}, "tiger42\n");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("no crash journal can be kept"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        EXPECT_TRUE(testsupport::sameBytes(readFile(f), reference::transformedBytes(original, "tiger42")));
        EXPECT_FALSE(fs::exists(dir_ / c.neverMade));
    }
}

// An error that nothing else catches, here thrown where the tool looks for its state folder (in a
// copy of the tool built for it): one line and exit status 1, never an abort. A run it stops says
// that its file may be partly transformed.
TEST_F(CliTest, AnErrorThatNothingElseCatchesEndsWithOneLine)
{
    const fs::path f = makeFile("kept.bin", 5000);
    const std::string original = readFile(f);
    const struct {
        const char* thrown;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"bad_alloc", {"--list-interrupted"},
         "brindlemox-cli: stopped by an error (lack of memory); no further file was touched\n"},
        {"runtime_error", {"--forget-interrupted", f.string()},
         "brindlemox-cli: stopped by an error (a test's own error); no further file was touched\n"},
        {"int", {"--list-interrupted"},
         "brindlemox-cli: stopped by an error (of an unknown kind); no further file was touched\n"},
        {"bad_alloc", {"--password-stdin", f.string()},
         "brindlemox-cli: \"" + f.string() + "\": stopped by an error (lack of memory); the file may be partly "
                                             "transformed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.thrown) + " in " + c.args.front());
        testsupport::setEnvironment("BRINDLEMOX_TEST_THROW", c.thrown);
        const Result r = testsupport::runProcess(BRINDLEMOX_CLI_THROWING, c.args, "secret\n");
        testsupport::clearEnvironment("BRINDLEMOX_TEST_THROW");
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.says);
        EXPECT_EQ(readFile(f), original);
    }
}

// The state folder and its journals are trusted only when they are the user's alone. Each shape
// below is planted where the journal of one file lives; a run on that file, --list-interrupted and
// --forget-interrupted then behave as the table says. An unsafe folder with nothing in the file's
// journal place lets the run go on without a journal, saying so; anything in that place that
// cannot be trusted stops the run, since it might be the journal of a cut-off run. Another user's
// files are made with chown (as root only).
TEST_F(CliTest, AStateFolderOrJournalThatIsNotTheUsersAloneIsNeverTrusted)
{
    constexpr uid_t kOtherUser = 12345;
    const bool root = ::geteuid() == 0;
    const auto plainEntry = [](const fs::path& journal) { testsupport::writeFile(journal, "a journal, maybe"); };
    const struct Shape {
        const char* name;
        bool needsRoot;
        // Plants the shape: `folder` is the state folder (made 0700 beforehand), `journal` the
        // file's journal place in it.
        std::function<void(const fs::path& folder, const fs::path& journal)> plant;
        const char* why;         // in every message about it
        bool inJournalPlace;     // something is where the file's journal would be
        bool forgetRemovesIt;    // --forget-interrupted FILE clears it (else: says what to do)
    } shapes[] = {
        {"folder 0777", false, [](const fs::path& folder, const fs::path&) { fs::permissions(folder, fs::perms::all); },
         "can be written by other users (mode 0777)", false, false},
        {"folder 0777 with a journal", false,
         [&](const fs::path& folder, const fs::path& journal) {
             plainEntry(journal);
             fs::permissions(folder, fs::perms::all);
         },
         "can be written by other users (mode 0777)", true, false},
        {"folder of another user with a journal", true,
         [&](const fs::path& folder, const fs::path& journal) {
             plainEntry(journal);
             ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
         },
         "belongs to another user (uid 12345)", true, false},
        {"folder of another user", true,
         [](const fs::path& folder, const fs::path&) { ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0); },
         "belongs to another user (uid 12345)", false, false},
        {"folder that is a link", false,
         [](const fs::path& folder, const fs::path&) {
             fs::rename(folder, folder.parent_path() / "elsewhere");
             fs::create_directory_symlink("elsewhere", folder);
         },
         "is a symbolic link", false, false},
        {"folder that is a link, with a journal", false,
         [&](const fs::path& folder, const fs::path& journal) {
             fs::rename(folder, folder.parent_path() / "elsewhere");
             fs::create_directory_symlink("elsewhere", folder);
             plainEntry(journal);
         },
         "is a symbolic link", true, false},
        {"journal 0666", false,
         [&](const fs::path&, const fs::path& journal) {
             plainEntry(journal);
             fs::permissions(journal, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
         },
         "can be written by other users (mode 0666)", true, true},
        {"journal of another user", true,
         [&](const fs::path&, const fs::path& journal) {
             plainEntry(journal);
             ASSERT_EQ(::chown(journal.c_str(), kOtherUser, kOtherUser), 0);
         },
         "belongs to another user (uid 12345)", true, true},
        {"link in place of the journal", false,
         [&](const fs::path& folder, const fs::path& journal) {
             plainEntry(folder.parent_path() / "target");
             fs::create_symlink(folder.parent_path() / "target", journal);
         },
         "is a symbolic link", true, true},
        {"FIFO in place of the journal", false,
         [](const fs::path&, const fs::path& journal) { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); },
         "is a FIFO, not a regular file", true, true},
        {"journal with a second name", false,
         [&](const fs::path& folder, const fs::path& journal) {
             plainEntry(journal);
             fs::create_hard_link(journal, folder.parent_path() / "second name");
         },
         "has more than one name (hard links)", true, true},
    };
    const testsupport::SavedVariable savedState("XDG_STATE_HOME");
    std::string notTried;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        if (shape.needsRoot && !root) {
            notTried += std::string(notTried.empty() ? "" : ", ") + shape.name;
            continue;
        }
        const testsupport::TempDir place("brindlemox-unsafe");
        const fs::path state = place.path() / "state";
        const fs::path folder = state / "brindlemox";
        fs::create_directories(folder);
        fs::permissions(state, fs::perms::owner_all);
        fs::permissions(folder, fs::perms::owner_all);
        const fs::path f = place.path() / "letter.doc";
        testsupport::writeFile(f, testsupport::randomBytes(20000, 3));
        const std::string original = readFile(f);
        const fs::path journal = folder / rewrite::journal::journalName(*platform::identityOf(f));
        shape.plant(folder, journal);
        testsupport::setEnvironment("XDG_STATE_HOME", state.string());

        const Result run = runCli({"--password-stdin", f.string()}, "tiger42\n");
        EXPECT_NE(run.err.find(shape.why), std::string::npos) << run.err;
        if (shape.inJournalPlace) {
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;
            EXPECT_EQ(readFile(f), original);
            // The way out it names is one that works: clearing the journal only where that clears it.
            EXPECT_EQ(run.err.find("--forget-interrupted") != std::string::npos, shape.forgetRemovesIt) << run.err;
            // A look at the file says the same.
            const Result peek = runCli({"--peek", "--password-stdin", f.string()}, "tiger42\n");
            EXPECT_EQ(peek.exitCode, 1) << peek.err;
            EXPECT_NE(peek.err.find(shape.why), std::string::npos) << peek.err;
            EXPECT_EQ(peek.err.find("--forget-interrupted") != std::string::npos, shape.forgetRemovesIt) << peek.err;
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_NE(run.err.find("no crash journal can be kept"), std::string::npos) << run.err;
            EXPECT_TRUE(testsupport::sameBytes(readFile(f), reference::transformedBytes(original, "tiger42")));
        }

        const Result list = runCli({"--list-interrupted"}, "");
        EXPECT_EQ(list.exitCode, 0) << list.err;
        if (shape.inJournalPlace) {
            EXPECT_NE(list.out.find("not trusted"), std::string::npos) << list.out;
            EXPECT_NE(list.out.find(shape.why), std::string::npos) << list.out;
        } else {
            EXPECT_NE(list.out.find("No interrupted runs"), std::string::npos) << list.out;
        }

        const Result forget = runCli({"--forget-interrupted", f.string()}, "");
        std::error_code ec;
        const bool stillThere = fs::symlink_status(journal, ec).type() != fs::file_type::not_found;
        if (!shape.inJournalPlace) {
            EXPECT_EQ(forget.exitCode, 1);
            EXPECT_NE(forget.err.find("no interrupted run"), std::string::npos) << forget.err;
        } else if (shape.forgetRemovesIt) {
            EXPECT_EQ(forget.exitCode, 0) << forget.err;
            EXPECT_FALSE(stillThere);
            // The file is free again: a run on it keeps a journal as usual.
            const Result again = runCli({"--password-stdin", f.string()}, "tiger42\n");
            EXPECT_EQ(again.exitCode, 0) << again.err;
            EXPECT_EQ(again.err, "");
            EXPECT_TRUE(testsupport::sameBytes(readFile(f), reference::transformedBytes(original, "tiger42")));
        } else {
            EXPECT_EQ(forget.exitCode, 1);
            EXPECT_NE(forget.err.find("is kept"), std::string::npos) << forget.err;
            EXPECT_NE(forget.err.find(shape.why), std::string::npos) << forget.err;
            EXPECT_NE(forget.err.find("writable by you alone"), std::string::npos) << forget.err;
            EXPECT_TRUE(stillThere);
        }
        // What a link pointed at is never touched.
        if (fs::exists(state / "target")) {
            EXPECT_EQ(readFile(state / "target"), "a journal, maybe");
        }
    }
    if (!notTried.empty()) {
        GTEST_SKIP() << "chown needs root: not tried: " << notTried << " (the other shapes were)";
    }
}

// What a run with sudo that keeps HOME leaves (a state folder of root's, mode 0700, or a journal
// of root's in the user's own folder), and XDG_STATE_HOME naming another user's folder, as the user
// finds them (as root only: the tool runs as another user here). A state folder the user cannot
// look into: whether a journal of a cut-off run is there cannot be told, and the run, the listing
// and the forgetting all say so, naming the folder and why, and exit 1; the run changes nothing. A
// folder that is not there, below another user's readable one, holds no journal: the run goes on
// without one, and the listing and the forgetting find none. A journal of root's cannot be trusted:
// the run refuses it, the listing says so, and the forgetting removes it.
TEST_F(CliTest, AStateFolderOrJournalOfAnotherUserIsToldAsItIs)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "runs the tool as another user (setpriv), which needs root";
    }
    constexpr uid_t kUser = 4242;
    constexpr uid_t kOtherUser = 4343;
    const testsupport::SavedVariable savedState("XDG_STATE_HOME");
    const testsupport::SavedVariable savedHome("HOME");
    const auto asUser = [&](const std::vector<std::string>& args, const std::string& input) {
        std::vector<std::string> setpriv{"--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser),
                                         "--clear-groups", "--", BRINDLEMOX_CLI};
        setpriv.insert(setpriv.end(), args.begin(), args.end());
        return testsupport::runProcess("/usr/bin/setpriv", setpriv, input);
    };
    const auto make = [](const fs::path& folder, uid_t owner, fs::perms mode) {
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
        fs::permissions(folder, mode);
    };
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    enum class Found { Unreadable, NoFolder, RootsJournal };
    const struct {
        const char* name;
        // Makes what the state folder is, in the user's home `home` or elsewhere, with `file` the
        // file the tool is run on; returns XDG_STATE_HOME, or empty to leave it unset.
        std::function<std::string(const fs::path& home, const fs::path& file)> make;
        fs::path folder;   // the state folder, below the test's folder
        Found found;
        const char* why;   // also in what the run says
    } shapes[] = {
        {"root's state folder, mode 0700, in the user's home",
         [&](const fs::path& home, const fs::path&) {
             make(home / ".local" / "state" / "brindlemox", 0, fs::perms::owner_all);
             make(home / ".local" / "state", kUser, open);
             make(home / ".local", kUser, open);
             testsupport::writeFile(home / ".local" / "state" / "brindlemox" / "root.journal", "root's");
             return std::string();
         },
         "home/.local/state/brindlemox", Found::Unreadable, "Permission denied: it belongs to another user (uid 0)"},
        {"another user's XDG_STATE_HOME, mode 0700",
         [&](const fs::path&, const fs::path&) {
             make(dir_ / "other" / "state", kOtherUser, fs::perms::owner_all);
             return (dir_ / "other" / "state").string();
         },
         "other/state/brindlemox", Found::Unreadable, "Permission denied"},
        {"another user's XDG_STATE_HOME, mode 0755, without the folder",
         [&](const fs::path&, const fs::path&) {
             make(dir_ / "other" / "state", kOtherUser, open);
             return (dir_ / "other" / "state").string();
         },
         "other/state/brindlemox", Found::NoFolder, "belongs to another user (uid 4343)"},
        {"a journal of root's in the user's own state folder",
         [&](const fs::path& home, const fs::path& file) {
             const fs::path folder = home / ".local" / "state" / "brindlemox";
             make(folder, kUser, fs::perms::owner_all);
             make(home / ".local" / "state", kUser, open);
             make(home / ".local", kUser, open);
             const fs::path journal = folder / rewrite::journal::journalName(*platform::identityOf(file));
             testsupport::writeFile(journal, "root's");
             fs::permissions(journal, fs::perms::owner_read | fs::perms::owner_write);
             return std::string();
         },
         "home/.local/state/brindlemox", Found::RootsJournal, "belongs to another user (uid 0)"},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const fs::path home = dir_ / "home";
        make(home, kUser, open);
        const fs::path f = makeFile("letter.doc", 20000, 5);
        ASSERT_EQ(::chown(f.c_str(), kUser, kUser), 0);
        const std::string original = readFile(f);
        const std::string state = shape.make(home, f);
        testsupport::setEnvironment("HOME", home.string());
        if (state.empty()) {
            testsupport::clearEnvironment("XDG_STATE_HOME");
        } else {
            testsupport::setEnvironment("XDG_STATE_HOME", state);
        }
        const std::string cannotRead = "the state folder \"" + (dir_ / shape.folder).string() + "\" cannot be read (";

        const Result run = asUser({"--password-stdin", f.string()}, "tiger42\n");
        EXPECT_NE(run.err.find(shape.why), std::string::npos) << run.err;
        const Result list = asUser({"--list-interrupted"}, "");
        const Result forget = asUser({"--forget-interrupted", f.string()}, "");
        switch (shape.found) {
        case Found::Unreadable:
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_NE(run.err.find("cannot be checked for the crash journal of a run that was cut off: " + cannotRead +
                                   shape.why + "); nothing was changed"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(readFile(f), original);
            {
                // A look at the file says what the run says: the folder cannot be read, not that a
                // journal is to be cleared.
                const Result peek = asUser({"--peek", "--password-stdin", f.string()}, "tiger42\n");
                EXPECT_EQ(peek.exitCode, 1) << peek.err;
                EXPECT_EQ(peek.out, "");
                EXPECT_NE(peek.err.find("which cannot be checked for the crash journal of a run that was cut off: " +
                                        cannotRead + shape.why + "); nothing was changed"),
                          std::string::npos)
                    << peek.err;
                EXPECT_EQ(peek.err.find("--forget-interrupted"), std::string::npos) << peek.err;
            }
            EXPECT_EQ(list.exitCode, 1) << list.out;
            EXPECT_EQ(list.out, "");
            EXPECT_NE(list.err.find(cannotRead + shape.why + "), so whether any run was cut off cannot be told"),
                      std::string::npos)
                << list.err;
            EXPECT_EQ(forget.exitCode, 1) << forget.err;
            EXPECT_NE(forget.err.find(cannotRead), std::string::npos) << forget.err;
            EXPECT_EQ(forget.err.find("no interrupted run"), std::string::npos) << forget.err;
            break;
        case Found::NoFolder:
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_NE(run.err.find("no crash journal can be kept"), std::string::npos) << run.err;
            EXPECT_TRUE(testsupport::sameBytes(readFile(f), reference::transformedBytes(original, "tiger42")));
            EXPECT_EQ(list.exitCode, 0) << list.err;
            EXPECT_NE(list.out.find("No interrupted runs"), std::string::npos) << list.out;
            EXPECT_EQ(forget.exitCode, 1) << forget.err;
            EXPECT_NE(forget.err.find("no interrupted run on"), std::string::npos) << forget.err;
            break;
        case Found::RootsJournal:
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_NE(run.err.find("where it cannot be trusted"), std::string::npos) << run.err;
            EXPECT_EQ(readFile(f), original);
            EXPECT_EQ(list.exitCode, 0) << list.err;
            EXPECT_NE(list.out.find("not trusted"), std::string::npos) << list.out;
            EXPECT_EQ(forget.exitCode, 0) << forget.err;
            EXPECT_TRUE(asUser({"--list-interrupted"}, "").out.starts_with("No interrupted runs")) << "forgotten";
            break;
        }
        fs::remove_all(home);
        fs::remove_all(dir_ / "other");
    }
}

// A file-size limit met part way is an ordinary write error: the file goes back.
TEST_F(CliTest, AFileSizeLimitIsAWriteErrorAndTheFileGoesBack)
{
    const fs::path f = makeFile("limited.bin", 6 << 20);
    const std::string original = readFile(f);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit fourMiB {4 << 20, 4 << 20};
        ::setrlimit(RLIMIT_FSIZE, &fourMiB);
        const int null = ::open("/dev/null", O_RDWR);
        int in[2];
        (void)!::pipe(in);
        (void)!::write(in[1], "secret\n", 7);
        ::close(in[1]);
        ::dup2(in[0], 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(BRINDLEMOX_CLI, BRINDLEMOX_CLI, "--password-stdin", f.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(f), original);
}

// A sparse file on a small tmpfs: the disk fills up part way, the file goes back.
TEST_F(CliTest, AFullDiskPutsTheFileBack)
{
    const fs::path mountPoint = dir_ / "small-disk";
    fs::create_directory(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=2m") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); it needs root";
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    const fs::path f = mountPoint / "sparse.bin";
    { std::ofstream touch(f); }
    fs::resize_file(f, 50 << 20);
    const Result r = runCli({"--password-stdin", f.string()}, "secret1\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the file is unchanged"), std::string::npos) << r.err;
    const std::string now = readFile(f);
    EXPECT_EQ(now.size(), std::size_t{50} << 20);
    EXPECT_EQ(now.find_first_not_of('\0'), std::string::npos) << "every byte is back to zero";
}

// A crash journal that is there but cannot be read: the run on its file is refused, whatever the
// password, until --forget-interrupted clears it (found by the file's identity, as the journal
// says nothing of its path).
TEST_F(CliTest, ADamagedJournalRefusesTheRunUntilItIsForgotten)
{
    const fs::path state = dir_ / "state";
    testsupport::setEnvironment("XDG_STATE_HOME", state.string());
    const fs::path f = makeFile("half.bin", 100000);
    const std::string original = readFile(f);
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    char name[64];
    std::snprintf(name, sizeof name, "%016llx-%016llx.journal", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    fs::create_directories(state / "brindlemox");
    testsupport::writeFile(state / "brindlemox" / name, testsupport::randomBytes(150, 9));

    for (const char* password : {"secret\n", "other-secret\n"}) {
        const Result refused = runCli({"--password-stdin", f.string()}, password);
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_NE(refused.err.find("damaged"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("--forget-interrupted"), std::string::npos) << refused.err;
        EXPECT_EQ(readFile(f), original);
    }
    EXPECT_NE(runCli({"--list-interrupted"}, "").out.find("unreadable"), std::string::npos);
    const Result forgot = runCli({"--forget-interrupted", f.string()}, "");
    EXPECT_EQ(forgot.exitCode, 0) << forgot.err;
    const Result run = runCli({"--password-stdin", f.string()}, "secret\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(f), reference::transformedBytes(original, "secret"));
    testsupport::clearEnvironment("XDG_STATE_HOME");
}

// A pending journal in a state folder that has become read-only since (a small tmpfs, remounted
// read-only; as root only): the run and the listing say what is true, that the journal cannot be
// written now, and never that it cannot be read nor that it is to be cleared. Once the folder can
// be written again, the same journal finishes the cut-off run exactly.
TEST_F(CliTest, APendingJournalOnAReadOnlyDiskIsKeptForWhenItCanBeWritten)
{
    const fs::path state = dir_ / "state";
    fs::create_directory(state);
    testsupport::ScopedTmpfs disk(state);
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error() << "); it needs root";
    }
    const testsupport::SavedVariable savedState("XDG_STATE_HOME");
    testsupport::setEnvironment("XDG_STATE_HOME", state.string());
    const fs::path f = makeFile("cut off.bin", 300000, 8);
    const std::string original = readFile(f);
    {
        rewrite::TransformOptions killed;
        killed.batchBytes = 4096;
        killed.journalWindowBytes = 8 * 4096;
        killed.journalStore = rewrite::journal::folderStore(state / "brindlemox");
        killed.open = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
            return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), 20);
        };
        std::string password = "secret";
        EXPECT_THROW(rewrite::TransformFile(f, password, killed), testsupport::Killed);
    }
    const std::string cutOff = readFile(f);
    ASSERT_TRUE(disk.makeReadOnly());

    for (const char* password : {"secret\n", "other-secret\n"}) {
        const Result refused = runCli({"--password-stdin", f.string()}, password);
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_NE(refused.err.find("has the journal of an earlier run that was cut off (on \"" + f.string() +
                                   "\"), which cannot be written now (Read-only file system); nothing was changed (once "
                                   "it can be written again, a run with that run's password finishes it)"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(refused.err.find("forget"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.err.find("cannot be read"), std::string::npos) << refused.err;
        EXPECT_EQ(readFile(f), cutOff);
    }
    const Result list = runCli({"--list-interrupted"}, "");
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("pending: a run with the same password finishes it, once its journal can be written "
                            "again (it cannot now: Read-only file system; until then a run on its file changes "
                            "nothing)"),
              std::string::npos)
        << list.out;
    EXPECT_EQ(list.out.find("unreadable"), std::string::npos) << list.out;

    ASSERT_TRUE(disk.makeWritable());
    const Result finished = runCli({"--password-stdin", f.string()}, "secret\n");
    EXPECT_EQ(finished.exitCode, 3) << finished.err;
    EXPECT_TRUE(testsupport::sameBytes(readFile(f), reference::transformedBytes(original, "secret")));
    EXPECT_TRUE(runCli({"--list-interrupted"}, "").out.starts_with("No interrupted runs"));
}

// A pending journal whose file's length changed since: every message says first that the file is
// partly transformed and that restoring its length lets a run finish it, and only then how to
// forget the journal; forgetting it warns that the file stays partly transformed. Restoring the
// length does let the right password finish it.
TEST_F(CliTest, ALengthChangeSaysFirstThatRestoringItFinishesTheFile)
{
    const testsupport::SavedVariable savedState("XDG_STATE_HOME");
    testsupport::setEnvironment("XDG_STATE_HOME", (dir_ / "state").string());
    const auto killedAndCut = [&](const std::string& name) {
        const fs::path f = makeFile(name, 300000, 8);
        rewrite::TransformOptions killed;
        killed.batchBytes = 4096;
        killed.journalWindowBytes = 8 * 4096;
        killed.journalStore = rewrite::journal::folderStore(dir_ / "state" / "brindlemox");
        killed.open = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
            return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), 20);
        };
        std::string password = "secret";
        EXPECT_THROW(rewrite::TransformFile(f, password, killed), testsupport::Killed);
        return f;
    };
    const auto inOrder = [](const std::string& text, const std::vector<std::string>& parts) {
        std::size_t at = 0;
        for (const std::string& part : parts) {
            at = text.find(part, at);
            if (at == std::string::npos) {
                return false;
            }
        }
        return true;
    };
    const fs::path f = killedAndCut("cut.bin");
    const std::string original = readFile(makeFile("original.bin", 300000, 8));
    std::string cut = readFile(f);
    const char last = cut.back();
    cut.pop_back();
    testsupport::writeFile(f, cut);

    const Result refused = runCli({"--password-stdin", f.string()}, "secret\n");
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_TRUE(inOrder(refused.err, {"the file is partly transformed", "restoring its length of 300000 bytes",
                                      "putting back what was cut", "--forget-interrupted",
                                      "the file stays partly transformed"}))
        << refused.err;
    const Result list = runCli({"--list-interrupted"}, "");
    EXPECT_TRUE(inOrder(list.out, {"stale: the file's length has changed", "partly transformed",
                                   "restoring its length", "--forget-interrupted"}))
        << list.out;

    cut.push_back(last);
    testsupport::writeFile(f, cut);
    const Result finished = runCli({"--password-stdin", f.string()}, "secret\n");
    EXPECT_EQ(finished.exitCode, 3) << finished.err;
    EXPECT_TRUE(testsupport::sameBytes(readFile(f), reference::transformedBytes(original, "secret")));

    const fs::path other = killedAndCut("forgotten.bin");
    fs::resize_file(other, 300000 - 1);
    const Result forgot = runCli({"--forget-interrupted", other.string()}, "");
    EXPECT_EQ(forgot.exitCode, 0) << forgot.err;
    EXPECT_NE(forgot.err.find("stays partly transformed"), std::string::npos) << forgot.out << forgot.err;
}

// A stop that comes once the last file is done stops nothing: the run reports what it did (here a
// file done and a file missing), not an interruption.
TEST_F(CliTest, AStopAfterTheLastFileIsDoneStopsNothing)
{
    const fs::path f = makeFile("done.bin", 20000, 3);
    const std::string original = readFile(f);
    // The second file is held by another program's lock, so its run fails at its turn; outcomes are
    // told in the order named, so the first word on the standard error, about it, comes once the
    // first file is done.
    const fs::path busy = makeFile("busy.bin", 20000, 4);
    const std::string busyBytes = readFile(busy);
    const int held = ::open(busy.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
    testsupport::ChildProcess running(BRINDLEMOX_CLI, {"--password-stdin", f.string(), busy.string()}, "secret\n",
                                      testsupport::ErrorOutput::HeldAtFirstWrite);
    ASSERT_TRUE(running.waitUntilHeld());
    running.signal(SIGINT);
    const testsupport::ProcessResult r = running.wait();
    ::close(held);
    EXPECT_EQ(r.exitCode, 1) << r.err;   // for the file in use, not for the stop
    EXPECT_NE(r.err.find("in use"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("done.bin: transformed"), std::string::npos) << r.out;
    EXPECT_TRUE(testsupport::sameBytes(readFile(f), reference::transformedBytes(original, "secret")));
    EXPECT_EQ(readFile(busy), busyBytes);
}

// A file the system calls empty (/proc's are) has nothing to transform and nothing to flush: done,
// not "may be partly transformed".
TEST_F(CliTest, AnEmptyFileThatCannotBeFlushedIsDone)
{
    const Result r = runCli({"--password-stdin", "/proc/self/comm"}, "secret\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("may be partly"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "/proc/self/comm: transformed\n");
}

// A run whose end was recorded but whose journal's removal did not last: the next run says the
// earlier one had ended and its journal is cleared, even with --quiet, and then does what it was
// asked, with its own exit status.
TEST_F(CliTest, AJournalOfARunThatHadEndedIsClearedAndSaidSo)
{
    const testsupport::SavedVariable savedState("XDG_STATE_HOME");
    testsupport::setEnvironment("XDG_STATE_HOME", (dir_ / "state").string());
    const fs::path f = makeFile("letter.doc", 30000, 4);
    const std::string original = readFile(f);
    rewrite::TransformOptions keeping;
    keeping.journalStore = std::make_shared<testsupport::KeepingStore>(dir_ / "state" / "brindlemox");
    std::string password = "secret";
    rewrite::TransformFile(f, password, keeping);
    ASSERT_EQ(keeping.journalStore->names().size(), 1u);
    EXPECT_NE(runCli({"--list-interrupted"}, "").out.find("nothing to finish (the run ended"), std::string::npos);

    const Result r = runCli({"--password-stdin", "--quiet", f.string()}, "secret\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "brindlemox-cli: an earlier run on \"" + f.string() +
                         "\" had already ended; only its journal was left behind, and it is cleared now: there is "
                         "nothing to finish, and this run does what it was asked\n");
    EXPECT_TRUE(testsupport::sameBytes(readFile(f), original)) << "transformed once more, as asked";
    EXPECT_TRUE(keeping.journalStore->names().empty());
}

constexpr std::uint64_t kLargeFile = 256u << 20;

// Ctrl-C, SIGTERM or SIGHUP mid-run: the batch in hand is finished, the file put back, and the
// status says which signal it was.
TEST_F(CliTest, ASignalMidRunPutsTheFileBack)
{
    const fs::path f = dir_ / "large.bin";
    writePatternFile(f, kLargeFile);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        RunningCli cli({"--password-stdin", f.string(), (dir_ / "never.bin").string()}, "secret\n");
        ASSERT_TRUE(waitUntilRewriting(f));
        cli.signal(sig);
        const Result r = cli.finish();
        EXPECT_EQ(r.exitCode, 128 + sig) << r.err;
        EXPECT_NE(r.err.find("interrupted; \"" + f.string() + "\" is unchanged"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("no further file was touched"), std::string::npos) << r.err;
        EXPECT_TRUE(transformedUpTo(f, kLargeFile, "secret", 0));
    }
}

// A second signal stops the put-back where it is; the offset it names is exact on the disk. The
// journal stays: the listing shows the run pending, another password is refused, and the next run
// with the same password finishes the put-back (exit status 3).
TEST_F(CliTest, ASecondSignalLeavesAnExactOffset)
{
    const testsupport::SavedVariable savedState("XDG_STATE_HOME");
    testsupport::setEnvironment("XDG_STATE_HOME", (dir_ / "state").string());
    const fs::path f = dir_ / "large.bin";
    writePatternFile(f, kLargeFile);
    RunningCli cli({"--password-stdin", f.string()}, "secret\n");
    // Far enough in that putting it back takes far longer than the pause between the signals, which
    // keeps the system from merging the second into the first while that one is pending.
    ASSERT_TRUE(waitUntilRewriting(f, 128u << 20));
    cli.signal(SIGINT);
    ::usleep(20000);
    cli.signal(SIGINT);
    const Result r = cli.finish();
    EXPECT_EQ(r.exitCode, 128 + SIGINT) << r.err;
    std::uint64_t cut = 0;
    const std::string marker = "partly transformed, up to byte offset ";
    if (const auto at = r.err.find(marker); at != std::string::npos) {
        cut = std::stoull(r.err.substr(at + marker.size()));
        EXPECT_GT(cut, 0u);
    } else {
        EXPECT_NE(r.err.find("is unchanged"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(transformedUpTo(f, kLargeFile, "secret", cut));
    ASSERT_GT(cut, 0u) << "the put-back had ended before the second signal came";
    EXPECT_NE(r.err.find("its crash journal is kept, so that a run with the same password puts the rest back"),
              std::string::npos)
        << r.err;

    const Result listed = runCli({"--list-interrupted"}, "");
    EXPECT_NE(listed.out.find("while putting the file back"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("pending"), std::string::npos) << listed.out;
    const Result other = runCli({"--password-stdin", f.string()}, "not-secret\n");
    EXPECT_EQ(other.exitCode, 1) << other.err;
    EXPECT_NE(other.err.find("only that run's password can finish it"), std::string::npos) << other.err;
    EXPECT_TRUE(transformedUpTo(f, kLargeFile, "secret", cut));

    const Result next = runCli({"--password-stdin", f.string()}, "secret\n");
    EXPECT_EQ(next.exitCode, 3) << next.err;
    EXPECT_NE(next.err.find("finishing the put-back"), std::string::npos) << next.err;
    EXPECT_NE(next.err.find("this run finished the put-back and did nothing more"), std::string::npos) << next.err;
    EXPECT_TRUE(transformedUpTo(f, kLargeFile, "secret", 0));
    EXPECT_NE(runCli({"--list-interrupted"}, "").out.find("No interrupted runs"), std::string::npos);
}

// Two runs on one file at once: the second fails at once, whatever name it uses (here another
// hard link), and the first finishes as if it were alone.
TEST_F(CliTest, ASecondRunOnAFileInUseFailsAtOnce)
{
    const fs::path f = dir_ / "large.bin";
    writePatternFile(f, kLargeFile);
    fs::create_hard_link(f, dir_ / "other name.bin");
    RunningCli first({"--password-stdin", f.string()}, "secret\n");
    ASSERT_TRUE(waitUntilRewriting(f));
    const Result second = runCli({"--password-stdin", (dir_ / "other name.bin").string()}, "secret\n");
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("in use by another transform; the file is unchanged"), std::string::npos)
        << second.err;
    const Result r = first.finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(transformedUpTo(f, kLargeFile, "secret", kLargeFile));
}

// Its journal is not forgotten while the run is on, and that is what the message says.
TEST_F(CliTest, ARunInProgressIsNotForgotten)
{
    const fs::path f = dir_ / "large.bin";
    writePatternFile(f, kLargeFile);
    RunningCli first({"--password-stdin", f.string()}, "secret\n");
    ASSERT_TRUE(waitUntilRewriting(f));
    const Result forget = runCli({"--forget-interrupted", f.string()}, "");
    EXPECT_EQ(forget.exitCode, 1);
    EXPECT_NE(forget.err.find("a run on it is in progress"), std::string::npos) << forget.err;
    EXPECT_EQ(forget.err.find("no interrupted run"), std::string::npos) << forget.err;
    const Result r = first.finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(transformedUpTo(f, kLargeFile, "secret", kLargeFile));
}

} // namespace
