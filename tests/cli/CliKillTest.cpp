// brindlemox-cli killed with SIGKILL part way through a large file, then run again: the second run
// finishes what the first began, and the bytes are those of the closed form of the transform.
// Also the journal's folder and permissions, a wrong password on the finishing run, and the
// listing and forgetting of interrupted runs.

#include "ReferenceCipher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLength = (256u << 20) + 12345;   // not a multiple of the chunk
const std::string kPassword = "kill-me-not";

using testsupport::patternByte;

void writePattern(const fs::path& path)
{
    testsupport::writePatternFile(path, kLength);
}

enum class Whole { Original, Transformed, Neither };

// Whether the file holds the original pattern, its transform by the closed form, or neither;
// every byte is looked at (on two threads, since the closed form takes a division per byte).
Whole wholeState(const fs::path& path)
{
    const reference::FileKeyStream stream(kPassword, kLength);
    if (fs::file_size(path) != kLength) {
        return Whole::Neither;
    }
    std::atomic<int> original{1};
    std::atomic<int> transformed{1};
    auto check = [&](std::uint64_t from, std::uint64_t to) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from));
        std::vector<char> block(1 << 20);
        for (std::uint64_t at = from; at < to && (original || transformed); at += block.size()) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), to - at));
            in.read(block.data(), static_cast<std::streamsize>(n));
            for (std::size_t i = 0; i < n; ++i) {
                const auto b = static_cast<unsigned char>(block[i]);
                const unsigned char o = patternByte(at + i);
                if (b != o) {
                    original = 0;
                }
                if (b != (o ^ stream.codeAt(at + i))) {
                    transformed = 0;
                }
            }
        }
    };
    const std::uint64_t half = kLength / 2;
    std::thread second(check, half, kLength);
    check(0, half);
    second.join();
    return original ? Whole::Original : transformed ? Whole::Transformed : Whole::Neither;
}

bool sameFiles(const fs::path& a, const fs::path& b)
{
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    std::vector<char> p(1 << 20);
    std::vector<char> q(1 << 20);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) {
            return false;
        }
    }
    return !x && !y;
}

struct CliRun {
    int exitCode = -1;
    bool killed = false;
    std::string output;   // standard output and standard error
};

class CliProcess : public testsupport::ChildProcess {
public:
    CliProcess(const std::vector<std::string>& args, const std::string& input,
               testsupport::ErrorOutput errorOutput = testsupport::ErrorOutput::ToFile)
        : ChildProcess(BRINDLEMOX_CLI, args, input, errorOutput)
    {
    }
    void kill() { signal(SIGKILL); }
    CliRun finish()
    {
        const testsupport::ProcessResult r = ChildProcess::wait();
        return {r.exitCode, r.signal == SIGKILL, r.out + r.err};
    }
};

class CliKillTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::setEnvironment("XDG_STATE_HOME", (temp_.path() / "state").string()); }
    void TearDown() override { testsupport::clearEnvironment("XDG_STATE_HOME"); }

    CliRun cli(const std::vector<std::string>& args, const std::string& input = "")
    {
        return CliProcess(args, input).finish();
    }
    CliRun transform(const std::string& password = kPassword)
    {
        return cli({"--password-stdin", file_.string()}, password + "\n");
    }
    // A run on the file, killed after `delay`.
    CliRun killedAfter(std::chrono::milliseconds delay)
    {
        CliProcess process({"--password-stdin", file_.string()}, kPassword + "\n");
        std::this_thread::sleep_for(delay);
        process.kill();
        return process.finish();
    }
    bool pending() { return cli({"--list-interrupted"}).output.find("pending") != std::string::npos; }
    // The pattern in the file and a run on it killed after its first write: whether that came
    // about in a few tries.
    bool cutOffPartWay()
    {
        writePattern(file_);
        for (int attempt = 0; attempt < 10; ++attempt) {
            killedAfter(std::chrono::milliseconds(150 + 100 * attempt));
            // A journal of a run that changed nothing is dropped: not this.
            if (pending() && startRewritten()) {
                return true;
            }
            // Start again from the pattern, with no journal.
            cli({"--forget-interrupted", file_.string()});
            writePattern(file_);
        }
        return false;
    }
    // Whether the file's first bytes are no longer the pattern: a cut-off run had begun to write.
    bool startRewritten() const
    {
        std::ifstream in(file_, std::ios::binary);
        char head[64];
        in.read(head, sizeof head);
        for (std::size_t i = 0; i < sizeof head; ++i) {
            if (static_cast<unsigned char>(head[i]) != patternByte(i)) {
                return true;
            }
        }
        return false;
    }
    fs::path journalFolder() const { return temp_.path() / "state" / "brindlemox"; }

    testsupport::TempDir temp_{"brindlemox-kill"};
    fs::path file_ = temp_.path() / "large.bin";
};

TEST_F(CliKillTest, AKilledRunIsFinishedByTheNextRunWithTheSamePassword)
{
    writePattern(file_);
    std::mt19937 random(std::random_device{}());
    Whole state = Whole::Original;
    int finished = 0;
    for (int round = 0; round < 4; ++round) {
        const auto delay = std::chrono::milliseconds(30 + random() % 1200);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay.count()) + " ms");
        const CliRun killed = killedAfter(delay);
        const bool wasPending = pending();
        if (wasPending) {
            // The journal: in the private state folder, private itself, nothing beside the file.
            struct stat st {};
            ASSERT_EQ(::stat(journalFolder().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            for (const auto& entry : fs::directory_iterator(journalFolder())) {
                ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0600u);
                EXPECT_LT(entry.file_size(), kLength / 500) << "a small fraction of the file";
            }
            EXPECT_EQ(std::distance(fs::directory_iterator(temp_.path()), fs::directory_iterator()), 2)
                << "the file and the state folder; nothing else";
        }
        const CliRun next = transform();
        const bool finishing = next.output.find("finishing it") != std::string::npos;
        // Only finishing the cut-off run is not the run that was asked for: exit status 3.
        ASSERT_EQ(next.exitCode, finishing ? 3 : 0) << next.output;
        const Whole now = wholeState(file_);
        ASSERT_NE(now, Whole::Neither) << "killed: " << killed.killed << ", then: " << next.output;
        if (wasPending) {
            // The cut-off run aimed at the other state; the next run only finished it (or, where
            // it had changed nothing, dropped its journal and ran afresh).
            EXPECT_TRUE(finishing || next.output.find("as it was before that run") != std::string::npos)
                << next.output;
            EXPECT_NE(now, state);
        }
        if (finishing) {
            EXPECT_TRUE(wasPending);
            EXPECT_NE(next.output.find("\"" + file_.string() +
                                       "\": finished the earlier run that was cut off; the file is now transformed "
                                       "as that run would have left it; run again to transform it once more"),
                      std::string::npos)
                << next.output;
            ++finished;
        }
        state = now;
        EXPECT_FALSE(pending());
    }
    EXPECT_GT(finished, 0) << "no kill came in the middle of a run";
}

TEST_F(CliKillTest, AnotherPasswordIsRefusedAfterAKillAndTheFileStaysAsTheKillLeftIt)
{
    ASSERT_TRUE(cutOffPartWay());
    const fs::path killedState = temp_.path() / "as-killed.bin";
    fs::copy_file(file_, killedState);
    const CliRun refused = transform("another-password");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("only that run's password can finish it"), std::string::npos) << refused.output;
    EXPECT_TRUE(sameFiles(file_, killedState)) << "changed by the refused run";
    fs::remove(killedState);
    EXPECT_TRUE(pending());

    const CliRun finishing = transform();
    EXPECT_EQ(finishing.exitCode, 3) << finishing.output;
    EXPECT_EQ(wholeState(file_), Whole::Transformed);
}

TEST_F(CliKillTest, InterruptedRunsAreListedAndAStaleOneCanBeForgotten)
{
    ASSERT_TRUE(cutOffPartWay());
    const CliRun listed = cli({"--list-interrupted"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.output.find(file_.string()), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("a run cut off between"), std::string::npos) << listed.output;

    // Deleted since: stale, and a new file under the same name is not touched by that journal.
    fs::remove(file_);
    EXPECT_NE(cli({"--list-interrupted"}).output.find("not at its path: moved or deleted"), std::string::npos);
    const CliRun forgot = cli({"--forget-interrupted", file_.string()});
    EXPECT_EQ(forgot.exitCode, 0) << forgot.output;
    EXPECT_NE(cli({"--list-interrupted"}).output.find("No interrupted runs"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(journalFolder()));

    const CliRun none = cli({"--forget-interrupted", file_.string()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.output.find("no interrupted run"), std::string::npos) << none.output;
    const CliRun help = cli({"--help"});
    EXPECT_NE(help.output.find("--list-interrupted"), std::string::npos);
    EXPECT_NE(help.output.find("--forget-interrupted"), std::string::npos);
}

// Moved to another folder after the kill: the listing cannot find it, and says it was moved or
// deleted, and that a run on it where it is now finishes it, before it says how to forget it; a
// run there does.
TEST_F(CliKillTest, AFileMovedElsewhereIsListedAsMovedOrDeletedAndARunThereFinishesIt)
{
    ASSERT_TRUE(cutOffPartWay());
    fs::create_directory(temp_.path() / "sub");
    const fs::path moved = temp_.path() / "sub" / file_.filename();
    fs::rename(file_, moved);
    const CliRun listed = cli({"--list-interrupted"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.output.find("the file is gone"), std::string::npos) << listed.output;
    const auto movedOrDeleted = listed.output.find("moved or deleted");
    const auto runThere = listed.output.find("a run on it where it is now with the same password finishes it");
    const auto forget = listed.output.find("--forget-interrupted");
    ASSERT_NE(movedOrDeleted, std::string::npos) << listed.output;
    ASSERT_NE(runThere, std::string::npos) << listed.output;
    ASSERT_NE(forget, std::string::npos) << listed.output;
    EXPECT_LT(movedOrDeleted, runThere);
    EXPECT_LT(runThere, forget) << "forgetting comes last";

    const CliRun finished = cli({"--password-stdin", moved.string()}, kPassword + "\n");
    EXPECT_EQ(finished.exitCode, 3) << finished.output;
    file_ = moved;
    EXPECT_EQ(wholeState(file_), Whole::Transformed);
    EXPECT_FALSE(pending());
}

// The file brought back to another inode (a backup tool's restore, or a copy moved over it): its
// journal is found by its path and refused, never started over; the person who knows it is the
// same file finishes it with --resume-from-journal.
TEST_F(CliKillTest, AFileOnAnotherInodeIsRefusedUntilThePersonSaysItIsTheSame)
{
    ASSERT_TRUE(cutOffPartWay());
    const fs::path copy = temp_.path() / "restored.bin";
    fs::copy_file(file_, copy);
    fs::rename(copy, file_);
    const fs::path asRestored = temp_.path() / "as-restored.bin";
    fs::copy_file(file_, asRestored);

    const CliRun refused = transform();
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("--resume-from-journal"), std::string::npos) << refused.output;
    EXPECT_TRUE(sameFiles(file_, asRestored)) << "changed by the refused run";
    fs::remove(asRestored);

    const CliRun resumed = cli({"--password-stdin", "--resume-from-journal", file_.string()}, kPassword + "\n");
    EXPECT_EQ(resumed.exitCode, 3) << resumed.output;
    EXPECT_NE(resumed.output.find("finished the earlier run"), std::string::npos) << resumed.output;
    EXPECT_EQ(wholeState(file_), Whole::Transformed);
    EXPECT_FALSE(pending());
}

// Renamed after the kill: the journal still finds its file by its identity; forgetting it by the
// old name is refused, naming the new one, and a run on the new name finishes it.
TEST_F(CliKillTest, ARenamedFilesRunIsNotForgottenByItsOldName)
{
    ASSERT_TRUE(cutOffPartWay());
    const fs::path renamed = temp_.path() / "renamed.bin";
    fs::rename(file_, renamed);
    const CliRun listed = cli({"--list-interrupted"});
    EXPECT_NE(listed.output.find("now \"" + renamed.string() + "\""), std::string::npos) << listed.output;

    const CliRun forgot = cli({"--forget-interrupted", file_.string()});
    EXPECT_EQ(forgot.exitCode, 1) << forgot.output;
    EXPECT_NE(forgot.output.find("is kept"), std::string::npos) << forgot.output;
    EXPECT_NE(forgot.output.find(renamed.string()), std::string::npos) << forgot.output;

    const CliRun finished = cli({"--password-stdin", renamed.string()}, kPassword + "\n");
    EXPECT_EQ(finished.exitCode, 3) << finished.output;
    file_ = renamed;
    EXPECT_EQ(wholeState(file_), Whole::Transformed);
}

// Ctrl-C while a run finishes a cut-off one puts back that run's changes too: the message says the
// file is as it was before that run, not that it is unchanged.
TEST_F(CliKillTest, CtrlCWhileFinishingSaysTheFileIsAsBeforeTheEarlierRun)
{
    ASSERT_TRUE(cutOffPartWay());
    // Held at its first word, the notice that it finishes the cut-off run, the run surely gets
    // the signal before it has finished.
    CliProcess finishing({"--password-stdin", file_.string()}, kPassword + "\n",
                         testsupport::ErrorOutput::HeldAtFirstWrite);
    ASSERT_TRUE(finishing.waitUntilHeld());
    finishing.signal(SIGINT);
    finishing.releaseErrorOutput();
    const CliRun stopped = finishing.finish();
    EXPECT_NE(stopped.output.find("finishing it"), std::string::npos) << stopped.output;
    EXPECT_EQ(stopped.exitCode, 128 + SIGINT) << stopped.output;
    EXPECT_NE(stopped.output.find("is as it was before the earlier run that was cut off"), std::string::npos)
        << stopped.output;
    EXPECT_EQ(stopped.output.find("is unchanged"), std::string::npos) << stopped.output;
    EXPECT_EQ(wholeState(file_), Whole::Original);
    EXPECT_FALSE(pending());
}

TEST_F(CliKillTest, WithoutAWritableStateFolderTheRunGoesOnAndSaysSo)
{
    // The state folder's place is taken by a file.
    std::ofstream(temp_.path() / "state") << "not a folder";
    const fs::path small = temp_.path() / "small.bin";
    const std::string original(10000, 'x');
    std::ofstream(small, std::ios::binary) << original;
    const CliRun run = cli({"--password-stdin", "--quiet", small.string()}, "secret\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("no crash journal can be kept"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cannot be recovered"), std::string::npos) << run.output;
    std::ifstream in(small, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), reference::transformedBytes(original, "secret"));
}

} // namespace

// A batch killed at every kind of moment: between two files, during one, during the put-back a
// first stop began. Every file is then as it was, wholly transformed, or cut off with its journal;
// a run with the same password on a cut-off file finishes it (exit status 3), and each file ends
// as it was or transformed, never anything else.
TEST(CliKillBatchTest, ABatchKilledAnywhereLeavesEveryFileFinishable)
{
    constexpr int kFiles = 12;
    constexpr std::uint64_t kSize = (3u << 20) + 4321;
    const reference::FileKeyStream stream(kPassword, kSize);
    const auto stateOf = [&](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes(kSize);
        in.read(bytes.data(), static_cast<std::streamsize>(kSize));
        if (static_cast<std::uint64_t>(in.gcount()) != kSize) {
            return Whole::Neither;
        }
        bool original = true;
        bool transformed = true;
        for (std::uint64_t o = 0; o < kSize && (original || transformed); ++o) {
            const auto b = static_cast<unsigned char>(bytes[o]);
            original = original && b == patternByte(o);
            transformed = transformed && b == static_cast<unsigned char>(patternByte(o) ^ stream.codeAt(o));
        }
        return original ? Whole::Original : transformed ? Whole::Transformed : Whole::Neither;
    };
    std::mt19937 random(29);
    // Killed after a delay alone (between or during files), or after a first stop (during the
    // put-back).
    const struct {
        int delayMs;
        bool stopFirst;
    } kills[] = {{40, false}, {150, false}, {400, false}, {900, false}, {60, true}, {300, true}};
    int cutOff = 0;   // files found neither as they were nor transformed: the kills did land mid-file
    for (const auto& kill : kills) {
        SCOPED_TRACE("killed after " + std::to_string(kill.delayMs) + " ms" + (kill.stopFirst ? ", after a stop" : ""));
        testsupport::TempDir dir;
        testsupport::setEnvironment("XDG_STATE_HOME", (dir.path() / "state").string());
        std::vector<fs::path> files;
        std::vector<std::string> args = {"--password-stdin"};
        for (int i = 0; i < kFiles; ++i) {
            files.push_back(dir.path() / ("f" + std::to_string(100 + i) + ".bin"));
            testsupport::writePatternFile(files.back(), kSize);
            args.push_back(files.back().string());
        }
        {
            CliProcess process(args, kPassword + "\n");
            // Timed from the first journal, not from the start: on a busy machine the program's
            // start and its walk over the files can take longer than the shorter delays.
            const auto journalMade = [&] {
                std::error_code ec;
                for (fs::recursive_directory_iterator it(dir.path() / "state", ec), end; !ec && it != end;
                     it.increment(ec)) {
                    if (it->is_regular_file(ec)) {
                        return true;
                    }
                }
                return false;
            };
            for (int waited = 0; waited < 10000 && !journalMade(); ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kill.delayMs + static_cast<int>(random() % 40)));
            if (kill.stopFirst) {
                process.signal(SIGINT);
                std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 30));
            }
            process.kill();
            process.finish();
        }
        for (const fs::path& file : files) {
            Whole state = stateOf(file);
            if (state == Whole::Neither) {
                ++cutOff;
                const CliRun finish = CliProcess({"--password-stdin", file.string()}, kPassword + "\n").finish();
                EXPECT_EQ(finish.exitCode, 3) << file << ": " << finish.output;
                state = stateOf(file);
            }
            EXPECT_NE(state, Whole::Neither) << file;
        }
        testsupport::clearEnvironment("XDG_STATE_HOME");
    }
    EXPECT_GT(cutOff, 0);
}

// --output NEW killed while it writes: nothing under NEW's name, only the temporary file beside it;
// the next run removes that and writes NEW whole, with the closed form's bytes; the original is
// the pattern throughout and no journal is made.
TEST_F(CliKillTest, AKilledOutputLeavesNothingUnderItsNameAndTheNextRunWritesItWhole)
{
    writePattern(file_);
    const fs::path result = temp_.path() / "result.bin";
    const fs::path part = temp_.path() / ".result.bin.brindlemox-part";
    bool killedWhileWriting = false;
    for (int attempt = 0; attempt < 10 && !killedWhileWriting; ++attempt) {
        CliProcess process({"--password-stdin", "--output", result.string(), file_.string()}, kPassword + "\n");
        // Killed once the temporary file holds some of the result, well before it is whole.
        for (int tries = 0; tries < 40000; ++tries) {
            std::error_code ec;
            if (fs::file_size(part, ec) > (1u << 20) && !ec) {
                break;
            }
            ::usleep(250);
        }
        process.kill();
        const CliRun killed = process.finish();
        std::error_code ec;
        killedWhileWriting = killed.killed && fs::file_size(part, ec) < kLength && !ec;
        fs::remove(result, ec);   // written whole before the kill: try again
    }
    ASSERT_TRUE(killedWhileWriting);
    EXPECT_FALSE(fs::exists(fs::symlink_status(result)));
    EXPECT_EQ(wholeState(file_), Whole::Original);

    const CliRun next = cli({"--password-stdin", "--output", result.string(), file_.string()}, kPassword + "\n");
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
    EXPECT_EQ(wholeState(result), Whole::Transformed);
    EXPECT_EQ(wholeState(file_), Whole::Original);
    EXPECT_FALSE(fs::exists(journalFolder()) && !fs::is_empty(journalFolder()));
}
