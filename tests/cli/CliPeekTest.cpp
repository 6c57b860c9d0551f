// brindlemox-cli --peek, run as a separate process: the first bytes of what a file would become,
// on standard output, and the file left as it was.

#include "ReferenceCipher.h"
#include "platform/FileAccess.h"
#include "rewrite/journal/JournalFolder.h"
#include "rewrite/TransformFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/SameBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testsupport::readFile;
using Result = testsupport::ProcessResult;

namespace {

Result runCli(const std::vector<std::string>& args, const std::string& input)
{
    return testsupport::runProcess(BRINDLEMOX_CLI, args, input);
}

class CliPeekTest : public ::testing::Test {
protected:
    CliPeekTest() { testsupport::setEnvironment("XDG_STATE_HOME", (dir_ / "state").string()); }

    fs::path makeFile(const std::string& name, const std::string& bytes)
    {
        const fs::path p = dir_ / name;
        testsupport::writeFile(p, bytes);
        return p;
    }
    fs::path journals() const { return dir_ / "state" / "brindlemox"; }

    testsupport::TempDir temp_{"brindlemox-cli-peek"};
    const fs::path& dir_ = temp_.path();
    testsupport::SavedVariable state_{"XDG_STATE_HOME"};
};

// The first 4096 bytes, the first N, or the whole file when N is as long or longer: each the closed
// form's first bytes for the file's whole length. Nothing is written: the file, its modification
// time and the journal folder are as they were.
TEST_F(CliPeekTest, WritesTheFirstBytesOfWhatTheFileWouldBecomeAndChangesNothing)
{
    const std::string original = testsupport::randomBytes(10007, 5);
    const fs::path f = makeFile("data.bin", original);
    const auto written = fs::last_write_time(f) - std::chrono::hours(30);
    fs::last_write_time(f, written);
    const std::string whole = reference::transformedBytes(original, "secret");
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"--peek", 4096}, {"--peek=1", 1}, {"--peek=4097", 4097}, {"--peek=10007", 10007}, {"--peek=99999", 10007},
    };
    for (const auto& [option, count] : cases) {
        SCOPED_TRACE(option);
        const Result r = runCli({option, "--password-stdin", f.string()}, "secret\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(testsupport::sameBytes(r.out, whole.substr(0, count)));
    }
    EXPECT_EQ(readFile(f), original);
    EXPECT_EQ(fs::last_write_time(f), written);
    EXPECT_FALSE(fs::exists(journals())) << "a peek keeps no journal";

    // With the password it was encoded with, the peek of an encoded file is the file as it was.
    const std::string letter = "Dear Sir,\nthe figures you asked for are below.\n";
    const fs::path encoded = makeFile("letter.txt", letter);
    ASSERT_EQ(runCli({"--password-stdin", encoded.string()}, "Pa55word\n").exitCode, 0);
    EXPECT_EQ(runCli({"--peek", "--password-stdin", encoded.string()}, "Pa55word\n").out, letter);
    EXPECT_NE(runCli({"--peek", "--password-stdin", encoded.string()}, "Pa55worD\n").out, letter);
}

// Binary bytes are never written to a terminal, and the password is not asked for then.
TEST_F(CliPeekTest, StandardOutputOnATerminalIsRefusedBeforeThePasswordIsAsked)
{
    const fs::path f = makeFile("data.bin", testsupport::randomBytes(100, 1));
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execl(BRINDLEMOX_CLI, BRINDLEMOX_CLI, "--peek", f.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string screen;
    testsupport::readTerminal(master, screen, std::chrono::seconds(10));
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status)) << screen;
    EXPECT_EQ(WEXITSTATUS(status), 2) << screen;
    EXPECT_NE(screen.find("standard output is a terminal"), std::string::npos) << screen;
    EXPECT_NE(screen.find("pipe it"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Password"), std::string::npos) << screen;
}

// What cannot be looked at is refused with a reason and what to do, and a non-zero status; nothing
// is written to standard output, and the file stays as it was.
TEST_F(CliPeekTest, RefusalsSayWhyAndWhatToDo)
{
    const std::string original = testsupport::patternBytes(64 * 4096);
    struct Case {
        const char* name;
        // Makes the situation for `file`; what it returns lives as long as the peek runs.
        std::function<std::shared_ptr<void>(const fs::path& file, const fs::path& journals)> make;
        int status;
        std::vector<std::string> said;
    };
    const auto cutOff = [](const fs::path& file, const fs::path& journals) {
        rewrite::TransformOptions options;
        options.kind = rewrite::RunKind::Encode;
        options.batchBytes = 4096;
        options.journalWindowBytes = 8 * 4096;
        options.journalStore = rewrite::journal::folderStore(journals);
        options.open = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
            return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), 9);
        };
        std::string password = "secret";
        EXPECT_THROW(rewrite::TransformFile(file, password, options), testsupport::Killed);
    };
    const std::vector<Case> cases = {
        {"held by a run",
         [](const fs::path& file, const fs::path&) -> std::shared_ptr<void> {
             return platform::openExistingForUpdate(file);
         },
         1,
         {"no peek at", "a run on it is in progress; wait until it ends"}},
        {"cut off part way",
         [&](const fs::path& file, const fs::path& journals) -> std::shared_ptr<void> {
             cutOff(file, journals);
             return nullptr;
         },
         1,
         {"which is partly encoded by an earlier encode that was cut off", "finish that run first"}},
        {"a damaged journal",
         [&](const fs::path& file, const fs::path& journals) -> std::shared_ptr<void> {
             cutOff(file, journals);
             for (const auto& entry : fs::directory_iterator(journals)) {
                 fs::resize_file(entry.path(), 150);
             }
             return nullptr;
         },
         1,
         {"which has a crash journal that is damaged", "brindlemox-cli --forget-interrupted clears that journal"}},
        {"missing", [](const fs::path& file, const fs::path&) -> std::shared_ptr<void> {
             fs::remove(file);
             return nullptr;
         },
         1,
         {"no such file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(journals());
        const fs::path f = makeFile("file.bin", original);
        const std::shared_ptr<void> held = c.make(f, journals());
        const std::string before = fs::exists(f) ? readFile(f) : std::string();
        const Result r = runCli({"--peek", "--password-stdin", f.string()}, "secret\n");
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        for (const std::string& words : c.said) {
            EXPECT_NE(r.err.find(words), std::string::npos) << r.err;
        }
        if (!before.empty()) {
            EXPECT_TRUE(testsupport::sameBytes(readFile(f), before));
        }
    }
}

// A reader that stops reading once it has what it needs (file -, head) ends the peek quietly.
TEST_F(CliPeekTest, AReaderThatGoesAwayEndsThePeekQuietly)
{
    const fs::path f = makeFile("large.bin", testsupport::randomBytes(8 << 20, 3));
    const Result r = testsupport::runProcess(
        "/bin/bash",
        {"-c", std::string("printf 'secret\\n' | '") + BRINDLEMOX_CLI + "' --peek=8388608 --password-stdin '" +
                   f.string() + "' | head -c 10 >/dev/null; echo \"status ${PIPESTATUS[1]}\""},
        "");
    EXPECT_EQ(r.out, "status 0\n");
    EXPECT_EQ(r.err, "");
}

// A peek still reading the file (its reader stalled) holds it: a run then says that a peek holds
// it, not that another transform does, and changes nothing.
TEST_F(CliPeekTest, ARunOnAFileAPeekHoldsSaysSo)
{
    const std::string bytes = testsupport::randomBytes(20000, 4);
    const fs::path f = makeFile("held.bin", bytes);
    const auto held = platform::openExistingForSharedReading(f);   // what a peek holds while it reads
    const Result r = runCli({"--password-stdin", f.string()}, "secret\n");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("is held by a peek at it that is still reading it"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("another transform"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(f), bytes);
}

} // namespace
