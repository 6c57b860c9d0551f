// brindlemox-cli --output and --into, run as a separate process: the result in a new file, the
// original left as it was, and what cannot be done refused before anything is written.

#include "ReferenceCipher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/SameBytes.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::readFile;
using Result = testsupport::ProcessResult;

namespace {

Result runCli(const std::vector<std::string>& args, const std::string& input = "Pa55word\n")
{
    return testsupport::runProcess(BRINDLEMOX_CLI, args, input);
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool says(const Result& r, const std::string& text)
{
    return r.err.find(text) != std::string::npos;
}

class CliOutputTest : public ::testing::Test {
protected:
    CliOutputTest() { testsupport::setEnvironment("XDG_STATE_HOME", (dir_ / "state").string()); }

    fs::path makeFile(const fs::path& path, const std::string& bytes)
    {
        testsupport::writeFile(path, bytes);
        return path;
    }

    testsupport::TempDir temp_{"brindlemox-cli-output"};
    const fs::path& dir_ = temp_.path();
    testsupport::SavedVariable state_{"XDG_STATE_HOME"};
};

} // namespace

// --output NEW and -o - give the closed form's bytes; FILE keeps its bytes and modification time.
// A name that is taken is refused (and left) unless --force; FILE's own name always.
TEST_F(CliOutputTest, OutputWritesTheResultIntoANewFile)
{
    const std::string original = testsupport::randomBytes(3 * 4096 + 11, 3);
    const fs::path f = makeFile(dir_ / "data.bin", original);
    const auto written = fs::last_write_time(f) - std::chrono::hours(30);
    fs::last_write_time(f, written);
    const std::string expected = reference::transformedBytes(original, "Pa55word");

    const fs::path result = dir_ / "result.bin";
    Result r = runCli({"--password-stdin", "--output", result.string(), f.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, f.string() + ": transformed into " + result.string() + "\n");
    EXPECT_TRUE(testsupport::sameBytes(readFile(result), expected));

    r = runCli({"--password-stdin", "-o", "-", f.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(testsupport::sameBytes(r.out, expected));

    const fs::path taken = makeFile(dir_ / "taken.txt", "keep me");
    r = runCli({"--password-stdin", "-o", taken.string(), f.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(says(r, "exists already; use --force")) << r.err;
    EXPECT_EQ(readFile(taken), "keep me");
    r = runCli({"--password-stdin", "--force", "-o", taken.string(), f.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(testsupport::sameBytes(readFile(taken), expected));

    r = runCli({"--password-stdin", "--force", "-o", f.string(), f.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(says(r, "itself; name a new file")) << r.err;

    EXPECT_TRUE(testsupport::sameBytes(readFile(f), original));
    EXPECT_EQ(fs::last_write_time(f), written);
    EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"data.bin", "result.bin", "taken.txt"}));
}

// --force replaces a regular file only: a name taken by a folder, a link, a FIFO or a device is
// refused with what it is, and without the advice to use the --force that was given.
TEST_F(CliOutputTest, ForceReplacesOnlyARegularFileAndSaysWhyNot)
{
    const fs::path f = makeFile(dir_ / "data.bin", testsupport::randomBytes(5000, 4));
    fs::create_directory(dir_ / "a folder");
    makeFile(dir_ / "other.bin", "someone's letter");
    fs::create_symlink(dir_ / "other.bin", dir_ / "a link");
    ASSERT_EQ(::mkfifo((dir_ / "a fifo").c_str(), 0600), 0);
    const std::vector<std::pair<fs::path, std::string>> names = {
        {dir_ / "a folder", "is a folder, not a regular file, and is never replaced, even with --force"},
        {dir_ / "a link", "is a symbolic link, not a regular file, and is never replaced, even with --force"},
        {dir_ / "a fifo", "is a FIFO (a named pipe), not a regular file, and is never replaced, even with --force"},
        {"/dev/null", "is a device, not a regular file, and is never replaced, even with --force"},
    };
    for (const auto& [name, said] : names) {
        SCOPED_TRACE(name.string());
        const Result r = runCli({"--password-stdin", "--force", "-o", name.string(), f.string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(says(r, "\"" + name.string() + "\" " + said)) << r.err;
        EXPECT_FALSE(says(r, "use --force")) << r.err;
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "a link"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "a fifo"));
    EXPECT_TRUE(fs::is_empty(dir_ / "a folder"));
    EXPECT_EQ(readFile(dir_ / "other.bin"), "someone's letter");
}

// -o -: the result is the command's work. A reader that goes before it has all of it (head) leaves
// no result: that is said, with the system's reason, and the status is not success.
TEST_F(CliOutputTest, AResultThatDidNotReachItsReaderIsNoSuccess)
{
    const fs::path f = makeFile(dir_ / "large.bin", testsupport::randomBytes(8 << 20, 5));
    const Result r = testsupport::runProcess(
        "/bin/bash",
        {"-c", std::string("printf 'Pa55word\\n' | '") + BRINDLEMOX_CLI + "' --password-stdin -o - '" + f.string() +
                   "' | head -c 10 >/dev/null; echo \"status ${PIPESTATUS[1]}\""},
        "");
    EXPECT_EQ(r.out, "status 1\n");
    EXPECT_NE(r.err.find("the result could not be written to standard output: its reader closed the pipe before it "
                         "had all of it (Broken pipe); \"" + f.string() + "\" is unchanged"),
              std::string::npos)
        << r.err;
}

// --into FOLDER: each result under its FILE's name. Two results on one name, a FOLDER that is a
// file or is missing: refused before anything is written, with every original as it was.
TEST_F(CliOutputTest, IntoWritesEachResultUnderItsFilesName)
{
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    fs::create_directories(dir_ / "out");
    const std::string one = testsupport::randomBytes(5000, 1);
    const std::string two = testsupport::randomBytes(70, 2);
    const fs::path first = makeFile(dir_ / "a" / "report.pdf", one);
    const fs::path second = makeFile(dir_ / "a" / "notes.txt", two);
    const fs::path clash = makeFile(dir_ / "b" / "report.pdf", "other");

    Result r = runCli({"--password-stdin", "--into", (dir_ / "out").string(), first.string(), clash.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(says(r, "would both go to")) << r.err;
    const std::vector<std::pair<fs::path, std::string>> folders = {
        {first, "(--into) is not a folder; no file was touched"},
        {dir_ / "nowhere", "(--into) does not exist; no file was touched"},
    };
    for (const auto& [folder, said] : folders) {
        r = runCli({"--password-stdin", "--into", folder.string(), second.string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(says(r, said)) << r.err;
    }
    EXPECT_TRUE(namesIn(dir_ / "out").empty());

    r = runCli({"--password-stdin", "-q", "--into", (dir_ / "out").string(), first.string(), second.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(testsupport::sameBytes(readFile(dir_ / "out" / "report.pdf"), reference::transformedBytes(one, "Pa55word")));
    EXPECT_TRUE(testsupport::sameBytes(readFile(dir_ / "out" / "notes.txt"), reference::transformedBytes(two, "Pa55word")));
    EXPECT_EQ(readFile(first), one);
    EXPECT_EQ(readFile(second), two);
}

// A file on a read-only medium (a tmpfs mounted read-only, as root): a run in place is refused as
// before and now says how to write the result elsewhere; --into does it, the file unchanged.
TEST_F(CliOutputTest, AFileOnAReadOnlyMediumIsDecodedIntoAnotherFolder)
{
    fs::create_directories(dir_ / "cdrom");
    testsupport::ScopedTmpfs cd(dir_ / "cdrom");
    if (!cd.mounted()) {
        GTEST_SKIP() << "no tmpfs to mount (it needs root): " << cd.error();
    }
    const std::string original = testsupport::randomBytes(9000, 4);
    const fs::path f = makeFile(dir_ / "cdrom" / "report.pdf", original);
    ASSERT_TRUE(cd.makeReadOnly());

    Result r = runCli({"--password-stdin", f.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(says(r, "Read-only file system")) << r.err;
    EXPECT_TRUE(says(r, "--into FOLDER or --output NEW writes the result into a new file instead")) << r.err;

    r = runCli({"--password-stdin", "--into", (dir_ / "cdrom").string(), f.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(says(r, "cannot be written (read-only file system); no file was touched")) << r.err;

    fs::create_directories(dir_ / "Documents");
    r = runCli({"--password-stdin", "--into", (dir_ / "Documents").string(), f.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(testsupport::sameBytes(readFile(dir_ / "Documents" / "report.pdf"),
                                       reference::transformedBytes(original, "Pa55word")));
    EXPECT_EQ(readFile(f), original);
}
