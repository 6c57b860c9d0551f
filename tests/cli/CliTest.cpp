#include "ReferenceCipher.h"
#include "platform/FileAccess.h"
#include "rewrite/Journal.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/SameBytes.h"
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

// Waits until the first bytes of the file differ from the pattern: a run is under way.
bool waitUntilRewriting(const fs::path& p)
{
    const int fd = ::open(p.c_str(), O_RDONLY);
    bool changed = false;
    for (int tries = 0; tries < 20000 && !changed; ++tries) {
        unsigned char head[64];
        if (::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head)) {
            for (std::size_t i = 0; i < sizeof head && !changed; ++i) {
                changed = head[i] != patternByte(i);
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

    // CR LF line endings and no final line ending are read the same way.
    const Result decode = runCli({"--password-stdin", "--quiet", a.string(), b.string()},
                                 "P\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC\r\nignored second line\n");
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
    EXPECT_NE(r.err.find("link.bin\" is the same file as \"" + f.string()), std::string::npos) << r.err;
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

// A file the system calls empty (/proc's are) has nothing to transform and nothing to flush: done,
// not "may be partly transformed".
TEST_F(CliTest, AnEmptyFileThatCannotBeFlushedIsDone)
{
    const Result r = runCli({"--password-stdin", "/proc/self/comm"}, "secret\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("may be partly"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "/proc/self/comm: transformed\n");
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

// A second signal stops the put-back where it is; the offset it names is exact on the disk.
TEST_F(CliTest, ASecondSignalLeavesAnExactOffset)
{
    const fs::path f = dir_ / "large.bin";
    writePatternFile(f, kLargeFile);
    RunningCli cli({"--password-stdin", f.string()}, "secret\n");
    ASSERT_TRUE(waitUntilRewriting(f));
    cli.signal(SIGINT);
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
}

// Two runs on one file at once: the second fails at once, whatever name it uses, and the first
// finishes as if it were alone.
TEST_F(CliTest, ASecondRunOnAFileInUseFailsAtOnce)
{
    const fs::path f = dir_ / "large.bin";
    writePatternFile(f, kLargeFile);
    fs::create_symlink(f, dir_ / "other name.bin");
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
