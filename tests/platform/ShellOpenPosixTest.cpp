// The shell's open action on Linux, with a recording xdg-open of our own on PATH.

#include "platform/ShellOpen.h"
#include "tests/platform/PosixProcessHelpers.h"

#include <gtest/gtest.h>

namespace {

using namespace posixtest;

class ShellOpenPosix : public ::testing::Test {
protected:
    ShellOpenPosix() : path_(bin().string())
    {
        fs::create_directory(bin());
        writeRecorder(bin() / "xdg-open", marker());
    }
    fs::path bin() const { return dir.path() / "bin"; }
    fs::path marker() const { return dir.path() / "opened"; }

    TempDir dir;

private:
    PathVariable path_;
};

TEST_F(ShellOpenPosix, HandsTheLinkToXdgOpenAsOneArgumentWithoutAShell)
{
    // Blanks, quotes and shell syntax must all arrive as they were written, and run nothing.
    const std::string link = "https://brindlemox.example/a b?x='1'&y=\"2\";touch " +
                             (dir.path() / "pwned").string() + " $(id)";

    EXPECT_GT(platform::shellOpen(link, "", "", 1), 32);
    ASSERT_TRUE(waitForFile(marker()));
    EXPECT_EQ(readFile(marker()), "1\n" + link + "\n" + fs::current_path().string() + "\n");
    EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
}

TEST_F(ShellOpenPosix, OpensInTheStartingFolderWhenOneIsGiven)
{
    const fs::path folder = dir.path() / "start here";
    fs::create_directory(folder);

    EXPECT_GT(platform::shellOpen("https://brindlemox.example/", "", folder.string(), 1), 32);
    ASSERT_TRUE(waitForFile(marker()));
    EXPECT_EQ(readFile(marker()), "1\nhttps://brindlemox.example/\n" + folder.string() + "\n");
}

TEST_F(ShellOpenPosix, OpensAnExistingLocalFile)
{
    const fs::path document = dir.path() / "-notes.txt";
    writeFile(document, "hello", false);

    // A relative name is found in the starting folder; a leading "-" is not read as an option.
    EXPECT_GT(platform::shellOpen("-notes.txt", "", dir.path().string(), 1), 32);
    ASSERT_TRUE(waitForFile(marker()));
    EXPECT_EQ(readFile(marker()), "1\n./-notes.txt\n" + dir.path().string() + "\n");
}

TEST_F(ShellOpenPosix, LeavesNoZombieBehind)
{
    ASSERT_GT(platform::shellOpen("https://brindlemox.example/", "", "", 1), 32);
    ASSERT_TRUE(waitForFile(marker()));
    EXPECT_TRUE(waitForNoChildren()) << "xdg-open ended but was never reaped";
}

TEST_F(ShellOpenPosix, ReportsFailuresWithShellErrorCodes)
{
    EXPECT_EQ(platform::shellOpen((dir.path() / "missing.txt").string(), "", "", 1), 2);
    EXPECT_EQ(platform::shellOpen("missing.txt", "", dir.path().string(), 1), 2);
    EXPECT_EQ(platform::shellOpen("https://brindlemox.example/", "", (dir.path() / "no folder").string(), 1), 3);

    fs::remove(bin() / "xdg-open");   // nothing to open links with
    EXPECT_EQ(platform::shellOpen("https://brindlemox.example/", "", "", 1), 0);
    EXPECT_FALSE(fs::exists(marker()));
}

// xdg-open decides after it has been started: its exit status comes later (3: no program there
// for the link; a signal as 128 plus its number).
TEST_F(ShellOpenPosix, TellsHowTheOpenerEnded)
{
    for (const auto& [script, status] : {std::pair{"exit 3", 3}, {"exit 0", 0}, {"kill -TERM $$", 128 + 15}}) {
        SCOPED_TRACE(script);
        writeFile(bin() / "xdg-open", std::string("#!/bin/sh\n") + script + "\n", true);
        const platform::ShellOpening opening = platform::shellOpenWatched("https://brindlemox.example/", "", "", 1);
        EXPECT_GT(opening.result, 32);
        ASSERT_TRUE(opening.openerExit.valid());
        ASSERT_EQ(opening.openerExit.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(opening.openerExit.get(), status);
    }
    // Not started: the answer is final, and there is nothing to wait for.
    EXPECT_FALSE(platform::shellOpenWatched((dir.path() / "missing.txt").string(), "", "", 1).openerExit.valid());
}

} // namespace
