// brindlemox-cli on many files at once: folders with -r, the look of --decode and --encode, the
// dry run, the stop before anything when most files look wrong, the summary, the exit statuses,
// and a stop mid-batch.

#include "CliFiles.h"
#include "ReferenceCipher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;
using clifiles::documentBytes;
using clifiles::occurrences;
using clifiles::pngBytes;

namespace {

using Result = testsupport::ProcessResult;

const std::string kPassword = "tiger42";

Result runCli(const std::vector<std::string>& args, const std::string& input = kPassword + "\n")
{
    return testsupport::runProcess(BRINDLEMOX_CLI, args, input);
}

class CliBatchTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
};

} // namespace

// -r --decode: every encoded file below the folder decoded; a file that is not encoded skipped
// with its reason, a link skipped and not followed; the summary; exit status 4. Then the same with
// --all, and a run whose files mostly look wrong, which touches nothing (exit 2).
TEST_F(CliBatchTest, DecodesAFolderAndSkipsWhatLooksWrong)
{
    const fs::path top = dir_.path() / "docs";
    fs::create_directories(top / "sub");
    const std::string a = documentBytes(1), b = pngBytes(2), c = documentBytes(3), plain = documentBytes(4);
    writeFile(top / "a.txt", reference::transformedBytes(a, kPassword));
    writeFile(top / "sub/b.png", reference::transformedBytes(b, kPassword));
    writeFile(top / "sub/c.txt", reference::transformedBytes(c, kPassword));
    writeFile(top / "plain.txt", plain);
    const fs::path outside = dir_.path() / "outside.txt";
    writeFile(outside, reference::transformedBytes(documentBytes(5), kPassword));
    fs::create_symlink(outside, top / "link.txt");

    const Result run = runCli({"--password-stdin", "-r", "--decode", top.string()});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_EQ(readFile(top / "a.txt"), a);
    EXPECT_EQ(readFile(top / "sub/b.png"), b);
    EXPECT_EQ(readFile(top / "sub/c.txt"), c);
    EXPECT_EQ(readFile(top / "plain.txt"), plain);
    EXPECT_EQ(readFile(outside), reference::transformedBytes(documentBytes(5), kPassword));
    EXPECT_NE(run.err.find("plain.txt\" does not look encoded"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("link.txt\": a symbolic link, which is neither followed nor changed; skipped"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(occurrences(run.out, ": decoded\n"), 3u) << run.out;
    EXPECT_NE(run.out.find("Summary: 3 decoded, 2 skipped (1 a symbolic link, 1 not encoded), 0 failed, 0 finished"),
              std::string::npos)
        << run.out;

    // Decoded now, every file is of a known kind: --decode again leaves them all as not encoded
    // (never counted against the password), and says so.
    const Result again = runCli({"--password-stdin", "-r", "--decode", top.string()});
    EXPECT_EQ(again.exitCode, 4) << again.err;
    EXPECT_NE(again.out.find("Summary: 0 decoded, 5 skipped (1 a symbolic link, 4 not encoded)"), std::string::npos)
        << again.out;
    EXPECT_EQ(readFile(top / "a.txt"), a);
    EXPECT_EQ(readFile(top / "plain.txt"), plain);

    // --all transforms them all the same.
    const Result all = runCli({"--password-stdin", "--quiet", "-r", "--decode", "--all", top.string()});
    EXPECT_EQ(all.exitCode, 4) << all.err;   // the link, still
    EXPECT_EQ(readFile(top / "a.txt"), reference::transformedBytes(a, kPassword));
    EXPECT_EQ(readFile(top / "plain.txt"), reference::transformedBytes(plain, kPassword));
    EXPECT_EQ(all.out, "");   // --quiet: no summary
}

// --dry-run: one line per file saying what a run would do, nothing changed, and the exit status
// the run would have.
TEST_F(CliBatchTest, ADryRunSaysWhatARunWouldDoAndChangesNothing)
{
    const std::string a = documentBytes(1), plain = pngBytes(2);
    writeFile(dir_.path() / "a.txt", reference::transformedBytes(a, kPassword));
    writeFile(dir_.path() / "b.txt", reference::transformedBytes(documentBytes(3), kPassword));
    writeFile(dir_.path() / "plain.png", plain);
    const std::vector<std::string> files = {(dir_.path() / "a.txt").string(), (dir_.path() / "b.txt").string(),
                                            (dir_.path() / "plain.png").string()};
    std::vector<std::string> args = {"--password-stdin", "--decode", "--dry-run"};
    args.insert(args.end(), files.begin(), files.end());
    const Result dry = runCli(args);
    EXPECT_EQ(dry.exitCode, 4) << dry.err;
    EXPECT_EQ(dry.out, "\"" + files[0] + "\": would be decoded\n\"" + files[1] + "\": would be decoded\n\"" + files[2] +
                           "\": would be skipped: it does not look encoded: by its bytes it is a file of a known "
                           "kind (PNG image), and decoding it would scramble it\n"
                           "Summary: 2 would be decoded, 1 would be skipped (1 not encoded), 0 would fail, 0 would "
                           "finish an earlier cut-off run\n");
    EXPECT_EQ(readFile(dir_.path() / "a.txt"), reference::transformedBytes(a, kPassword));
    EXPECT_EQ(readFile(dir_.path() / "plain.png"), plain);

    // With a wrong password most look wrong: the run would stop before anything (exit 2).
    const Result wrong = runCli(args, "lion43\n");
    EXPECT_EQ(wrong.exitCode, 2) << wrong.err;
    EXPECT_EQ(occurrences(wrong.out, "would be skipped"), 3u) << wrong.out;
    EXPECT_EQ(readFile(dir_.path() / "a.txt"), reference::transformedBytes(a, kPassword));
}

// Nothing to do: only links, an empty folder, a folder without -r, a missing name. A clear message,
// no password asked, nothing touched; 4 for what was skipped, 1 for what could not be done.
TEST_F(CliBatchTest, NothingButLinksOrEmptyFoldersIsToldWithoutAPassword)
{
    writeFile(dir_.path() / "real.bin", "0123456789abcdefghij");
    fs::create_symlink(dir_.path() / "real.bin", dir_.path() / "link.bin");
    fs::create_directory(dir_.path() / "empty");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"-r", (dir_.path() / "link.bin").string()}, 4, "a symbolic link, which is neither followed nor changed; skipped"},
        {{"-r", (dir_.path() / "empty").string()}, 0, "no file to transform"},
        {{(dir_.path() / "empty").string()}, 1, "-r transforms the files below it"},
        {{"--decode", (dir_.path() / "missing").string()}, 1, "no such file"},
        {{"--encode", "--dry-run", (dir_.path() / "link.bin").string()}, 4, "a symbolic link, which is neither followed nor changed; skipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Result r = runCli(c.args, "");   // no password given: none must be asked
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_NE((r.err + r.out).find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("no file to transform in what was named; no file was touched"), std::string::npos) << r.err;
    }
    EXPECT_EQ(readFile(dir_.path() / "real.bin"), "0123456789abcdefghij");
}

// Named twice, inside a folder named too, through a hard link: transformed once.
TEST_F(CliBatchTest, NoFileIsTransformedTwiceInOneRun)
{
    const fs::path top = dir_.path() / "top";
    fs::create_directories(top / "in");
    const std::string bytes = documentBytes(7);
    writeFile(top / "in/f.txt", bytes);
    fs::create_hard_link(top / "in/f.txt", dir_.path() / "hard.txt");
    const Result r = runCli({"--password-stdin", "-r", top.string(), (top / "in/f.txt").string(), top.string(),
                             (dir_.path() / "hard.txt").string(), (top / "in").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(top / "in/f.txt"), reference::transformedBytes(bytes, kPassword));
    EXPECT_EQ(occurrences(r.err, ": the same file as "), 4u) << r.err;
    EXPECT_NE(r.out.find("Summary: 1 transformed, 0 skipped, 0 failed"), std::string::npos) << r.out;
}

// Ctrl-C mid-batch: every file is either wholly transformed or as it was; the files in hand are
// put back, no further file is touched, and the last line says how many were done, which were in
// hand and how many were not reached. Exit status 130.
TEST_F(CliBatchTest, AStopMidBatchPutsBackTheFilesInHandAndTouchesNoFurtherFile)
{
    constexpr int kFiles = 16;
    constexpr std::uint64_t kSize = 6u << 20;
    std::vector<std::string> args = {"--password-stdin", "-r", dir_.path().string()};
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.bin", i);
        testsupport::writePatternFile(dir_.path() / name, kSize);
    }
    testsupport::ChildProcess cli(BRINDLEMOX_CLI, args, kPassword + "\n");
    // Under way: the first file's first bytes have changed.
    const fs::path first = dir_.path() / "f00.bin";
    bool started = false;
    for (int tries = 0; tries < 40000 && !started; ++tries) {
        std::ifstream in(first, std::ios::binary);
        char head[64];
        in.read(head, sizeof head);
        for (std::size_t i = 0; i < sizeof head && in && !started; ++i) {
            started = static_cast<unsigned char>(head[i]) != testsupport::patternByte(i);
        }
        if (!started) {
            ::usleep(250);
        }
    }
    ASSERT_TRUE(started);
    cli.signal(SIGINT);
    const Result r = cli.wait();
    EXPECT_EQ(r.exitCode, 130) << r.err;

    const reference::FileKeyStream stream(kPassword, kSize);
    int transformed = 0;
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.bin", i);
        const std::string bytes = readFile(dir_.path() / name);
        ASSERT_EQ(bytes.size(), kSize) << name;
        const bool asItWas = static_cast<unsigned char>(bytes[0]) == testsupport::patternByte(0);
        for (std::uint64_t o = 0; o < kSize; o += (o < 8192 || o + 8192 > kSize) ? 1 : 4093) {
            const unsigned char expected = asItWas ? testsupport::patternByte(o)
                                                   : static_cast<unsigned char>(testsupport::patternByte(o) ^
                                                                                stream.codeAt(o));
            ASSERT_EQ(static_cast<unsigned char>(bytes[o]), expected) << name << " at " << o;
        }
        transformed += asItWas ? 0 : 1;
    }
    EXPECT_LT(transformed, kFiles);
    EXPECT_EQ(occurrences(r.out, ": transformed\n"), static_cast<std::size_t>(transformed)) << r.out;
    const std::string done = "interrupted; " + std::to_string(transformed) +
                             (transformed == 1 ? " file was done" : " files were done");
    EXPECT_NE(r.err.find(done), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not reached; no further file was touched"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\" is unchanged"), std::string::npos) << r.err;   // a file in hand, put back
    EXPECT_NE(r.out.find("Summary: " + std::to_string(transformed) + " transformed"), std::string::npos) << r.out;
}

// On a terminal: one progress line on standard error, the files and bytes done of all, rewritten in
// place; none with --quiet.
TEST_F(CliBatchTest, OnATerminalOneProgressLineIsRewrittenInPlace)
{
    // Enough that the batch outlasts the moment its line is first drawn, on a quick disk too.
    constexpr int kFiles = 16;
    for (int i = 0; i < kFiles; ++i) {
        testsupport::writePatternFile(dir_.path() / ("p" + std::to_string(i) + ".bin"), 16u << 20);
    }
    const auto onTerminal = [&](bool quiet) {
        int master = -1;
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            ::execl(BRINDLEMOX_CLI, BRINDLEMOX_CLI, "--password-stdin", quiet ? "--quiet" : "-r", "-r",
                    dir_.path().c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        (void)!::write(master, "tiger42\n", 8);
        std::string screen;
        testsupport::readTerminal(master, screen, std::chrono::seconds(60));
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
        return screen;
    };
    const std::string shown = onTerminal(false);
    EXPECT_NE(shown.find("\r"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" of 16 files, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" of 256.0 MiB"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Summary: 16 transformed"), std::string::npos) << shown;
    const std::string quiet = onTerminal(true);
    EXPECT_EQ(quiet.find(" of 16 files"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("Summary"), std::string::npos) << quiet;
}

// ---------------------------------------------------------------------------------------------
// --into FOLDER and --output NEW with the options of a run in place.

namespace {

std::vector<std::string> filesBelow(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).generic_string() + (entry.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

unsigned modeOf(const fs::path& path)
{
    return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
}

} // namespace

// -r --decode --into: each result under its path below the folder named, subfolders made (private,
// like the results); what looks wrong and links are skipped and not copied; the results' folder,
// inside the folder walked, is not walked into; the originals stay as they were. The dry run
// writes nothing; --all writes the rest.
TEST_F(CliBatchTest, IntoDecodesAFolderIntoAnotherKeepingItsTree)
{
    const fs::path top = dir_.path() / "cd";
    fs::create_directories(top / "sub/deeper");
    fs::create_directories(top / "out");
    const std::string a = documentBytes(1), b = pngBytes(2), c = documentBytes(3), plain = documentBytes(4);
    const std::map<std::string, std::string> encoded = {
        {"a.txt", reference::transformedBytes(a, kPassword)},
        {"sub/b.png", reference::transformedBytes(b, kPassword)},
        {"sub/deeper/c.txt", reference::transformedBytes(c, kPassword)},
        {"plain.txt", plain},
    };
    for (const auto& [name, bytes] : encoded) {
        writeFile(top / name, bytes);
    }
    fs::create_symlink(top / "a.txt", top / "link.txt");
    const fs::path out = top / "out";
    // Were the results' folder walked, this would be one more file to decode.
    writeFile(out / "earlier.txt", reference::transformedBytes(documentBytes(9), kPassword));

    const Result dry = runCli({"--password-stdin", "-r", "--decode", "--dry-run", "--into", out.string(), top.string()});
    EXPECT_EQ(dry.exitCode, 4) << dry.err;
    EXPECT_NE(dry.out.find("a.txt\": would be decoded into \"" + (out / "a.txt").string() + "\""), std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("plain.txt\": would be skipped"), std::string::npos) << dry.out;
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"earlier.txt"}));

    const Result run = runCli({"--password-stdin", "-r", "--decode", "--into", out.string(), top.string()});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"a.txt", "earlier.txt", "sub/", "sub/b.png", "sub/deeper/",
                                                          "sub/deeper/c.txt"}));
    EXPECT_EQ(readFile(out / "a.txt"), a);
    EXPECT_EQ(readFile(out / "sub/b.png"), b);
    EXPECT_EQ(readFile(out / "sub/deeper/c.txt"), c);
    EXPECT_EQ(modeOf(out / "sub"), 0700u);
    EXPECT_EQ(modeOf(out / "sub/deeper"), 0700u);
    EXPECT_EQ(modeOf(out / "sub/b.png"), 0600u);
    for (const auto& [name, bytes] : encoded) {
        EXPECT_EQ(readFile(top / name), bytes) << name;
    }
    EXPECT_EQ(occurrences(run.out, ": decoded into "), 3u) << run.out;
    EXPECT_NE(run.out.find(out.string() + "/sub/deeper/c.txt\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("out\": the folder that takes the results, which is never walked into\n"), std::string::npos)
        << run.err;
    // The results' folder is no file left undone: it is told, not counted.
    EXPECT_NE(run.out.find("Summary: 3 decoded into \"" + out.string() +
                           "\", 2 skipped (1 a symbolic link, 1 not encoded), 0 failed, 0 finished from an earlier "
                           "cut-off run\n"),
              std::string::npos)
        << run.out;

    // Again: every result is there already, and is left as it is (a failure each).
    const Result again = runCli({"--password-stdin", "-q", "-r", "--decode", "--into", out.string(), top.string()});
    EXPECT_EQ(again.exitCode, 1) << again.err;
    EXPECT_EQ(occurrences(again.err, "exists already; use --force"), 3u) << again.err;
    EXPECT_EQ(readFile(out / "a.txt"), a);

    // --all --force: the one that looked wrong is written too.
    const Result all =
        runCli({"--password-stdin", "-q", "-r", "--decode", "--all", "--force", "--into", out.string(), top.string()});
    EXPECT_EQ(all.exitCode, 4) << all.err;   // the link, still
    EXPECT_EQ(readFile(out / "plain.txt"), reference::transformedBytes(plain, kPassword));
    EXPECT_EQ(readFile(out / "a.txt"), a);
    EXPECT_EQ(readFile(top / "plain.txt"), plain);
}

// What cannot all be written is refused before anything is, and before the password is asked (the
// cases of a refusal are the engine's, tested there): two results on one name, a result that would
// replace a file still to do. Most files looking wrong stops the run as in place (exit 2), with
// nothing written.
TEST_F(CliBatchTest, IntoRefusesBeforeWritingAnything)
{
    const fs::path d = dir_.path();
    fs::create_directories(d / "x/sub");
    fs::create_directories(d / "y/sub");
    fs::create_directories(d / "out");
    writeFile(d / "x/sub/same.txt", documentBytes(1));
    writeFile(d / "y/sub/same.txt", documentBytes(2));
    writeFile(d / "x/one.txt", documentBytes(3));
    writeFile(d / "out/one.txt", documentBytes(4));
    fs::create_hard_link(d / "out/one.txt", d / "hard.txt");   // another name of a result's name
    const std::string out = (d / "out").string();
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"-r", "--into", out, (d / "x").string(), (d / "y").string()},
         "\"" + (d / "x/sub/same.txt").string() + "\" and \"" + (d / "y/sub/same.txt").string() +
             "\" would both go to \"" + out + "/sub/same.txt\"; no file was touched"},
        {{"--force", "--into", out, (d / "x/one.txt").string(), (d / "hard.txt").string()},
         "which is \"" + (d / "hard.txt").string() + "\", a file to transform; no file was touched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Result r = runCli(c.args, "");   // no password given: none must be asked
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(filesBelow(d / "out"), (std::vector<std::string>{"one.txt"}));
    EXPECT_EQ(readFile(d / "out/one.txt"), documentBytes(4));
    EXPECT_EQ(readFile(d / "x/one.txt"), documentBytes(3));

    // Encoded files that fit not the password: the run stops before writing anything.
    writeFile(d / "x/one.txt", reference::transformedBytes(documentBytes(3), kPassword));
    writeFile(d / "x/sub/same.txt", reference::transformedBytes(documentBytes(1), kPassword));
    const Result wrong = runCli({"--password-stdin", "--decode", "--into", out, (d / "x/one.txt").string(),
                                 (d / "x/sub/same.txt").string()},
                                "lion43\n");
    EXPECT_EQ(wrong.exitCode, 2) << wrong.err;
    EXPECT_NE(wrong.err.find("2 of the 2 files that look encoded fit not the password for --decode"), std::string::npos)
        << wrong.err;
    EXPECT_EQ(filesBelow(d / "out"), (std::vector<std::string>{"one.txt"}));
}

// --output NEW with --encode: the one file is looked at first; one that looks wrong is refused
// (nothing under NEW) unless --all.
TEST_F(CliBatchTest, OutputLooksAtItsFileFirst)
{
    const std::string encoded = reference::transformedBytes(documentBytes(5), kPassword);
    writeFile(dir_.path() / "secret.txt", encoded);
    const fs::path result = dir_.path() / "again.txt";
    const Result refused = runCli({"--password-stdin", "--encode", "-o", result.string(), (dir_.path() / "secret.txt").string()});
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("1 of 1 file looks encoded already for --encode"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(result));

    const Result all =
        runCli({"--password-stdin", "--encode", "--all", "-o", result.string(), (dir_.path() / "secret.txt").string()});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(readFile(result), reference::transformedBytes(encoded, kPassword));
    EXPECT_EQ(readFile(dir_.path() / "secret.txt"), encoded);
    EXPECT_NE(all.out.find("secret.txt: encoded into " + result.string() + "\n"), std::string::npos) << all.out;
}

// Ctrl-C during --into -r: the result in hand is not left (neither under its name nor as its
// temporary file), no further result is written, every original is as it was, and the last line
// says how many results were written. Exit status 130.
TEST_F(CliBatchTest, AStopDuringIntoLeavesOnlyWholeResults)
{
    constexpr int kFiles = 8;
    constexpr std::uint64_t kSize = 24u << 20;
    const fs::path top = dir_.path() / "in";
    const fs::path out = dir_.path() / "out";
    fs::create_directories(top);
    fs::create_directories(out);
    for (int i = 0; i < kFiles; ++i) {
        testsupport::writePatternFile(top / ("f" + std::to_string(i) + ".bin"), kSize);
    }
    testsupport::ChildProcess cli(BRINDLEMOX_CLI, {"--password-stdin", "-r", "--into", out.string(), top.string()},
                                  kPassword + "\n");
    // Under way: the first result's temporary file has bytes in it.
    const fs::path part = out / ".f0.bin.brindlemox-part";
    bool started = false;
    for (int tries = 0; tries < 40000 && !started; ++tries) {
        std::error_code ec;
        started = fs::file_size(part, ec) > 0 && !ec;
        if (!started) {
            ::usleep(250);
        }
    }
    ASSERT_TRUE(started);
    cli.signal(SIGINT);
    const Result r = cli.wait();
    EXPECT_EQ(r.exitCode, 130) << r.err;

    const reference::FileKeyStream stream(kPassword, kSize);
    std::size_t written = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        ASSERT_EQ(name.find("brindlemox-part"), std::string::npos) << name << " left behind";
        const std::string bytes = readFile(entry.path());
        ASSERT_EQ(bytes.size(), kSize) << name;
        for (std::uint64_t o = 0; o < kSize; o += 4093) {
            ASSERT_EQ(static_cast<unsigned char>(bytes[o]),
                      static_cast<unsigned char>(testsupport::patternByte(o) ^ stream.codeAt(o)))
                << name << " at " << o;
        }
        ++written;
    }
    EXPECT_LT(written, static_cast<std::size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        const std::string bytes = readFile(top / ("f" + std::to_string(i) + ".bin"));
        ASSERT_EQ(bytes.size(), kSize);
        for (std::uint64_t o = 0; o < kSize; o += 4093) {
            ASSERT_EQ(static_cast<unsigned char>(bytes[o]), testsupport::patternByte(o)) << i << " at " << o;
        }
    }
    EXPECT_EQ(occurrences(r.out, ": transformed into "), written) << r.out;
    const std::string said = "interrupted; " + std::to_string(written) +
                             (written == 1 ? " result was written" : " results were written");
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not reached; no further file was touched, and every original is unchanged"), std::string::npos)
        << r.err;
}

// A name that is not valid UTF-8 (Linux names are bytes): its result is written under the same
// bytes, with --output and with --into.
TEST_F(CliBatchTest, NamesThatAreNotUtf8AreWrittenAsTheyAre)
{
    const fs::path odd = dir_.path() / "caf\xe9-\xff.txt";   // Latin-1 bytes, invalid as UTF-8
    const std::string bytes = documentBytes(6);
    writeFile(odd, bytes);
    fs::create_directories(dir_.path() / "out");
    const fs::path newName = dir_.path() / "new-\xfe.bin";
    Result r = runCli({"--password-stdin", "-o", newName.string(), odd.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(newName), reference::transformedBytes(bytes, kPassword));
    r = runCli({"--password-stdin", "--into", (dir_.path() / "out").string(), odd.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir_.path() / "out" / odd.filename()), reference::transformedBytes(bytes, kPassword));
    EXPECT_EQ(readFile(odd), bytes);
}

// What is not a file, below a folder walked, is told and skipped, not failed: a FIFO, and a path
// longer than the system takes (with the system's reason, and as an entry that cannot be looked
// at, not as a folder with anything below it); the results' own folder inside the folder walked
// is told and not counted at all. Exit statuses say what happened to files.
TEST_F(CliBatchTest, WhatIsNoFileBelowAFolderIsSkippedAndTheResultsFolderIsNoneOfThem)
{
    const fs::path top = dir_.path() / "t";
    fs::create_directories(top / "out");
    writeFile(top / "a.txt", documentBytes(1));
    const Result clean = runCli({"--password-stdin", "-r", "--encode", "--into", (top / "out").string(), top.string()});
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_NE(clean.err.find("out\": the folder that takes the results, which is never walked into"), std::string::npos)
        << clean.err;

    ASSERT_EQ(::mkfifo((top / "pipe").c_str(), 0600), 0);
    // A path longer than the system takes: folders of long names, made one inside the other.
    ASSERT_EQ(::chdir(top.c_str()), 0);
    for (int i = 0; i < 20; ++i) {
        const std::string name(250, static_cast<char>('a' + i));
        fs::create_directory(name);
        ASSERT_EQ(::chdir(name.c_str()), 0);
    }
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    const Result run = runCli({"--password-stdin", "-r", "--decode", "--all", top.string()});
    EXPECT_EQ(run.exitCode, 1) << run.err;   // the long path: something below was not reached
    EXPECT_NE(run.err.find("pipe\": a device, a pipe or a socket, not a regular file; skipped"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("cannot be looked at (File name too long); skipped"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("with anything below it"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("1 skipped (1 not a regular file), 1 failed (1 cannot be looked at)"), std::string::npos)
        << run.out;
}
