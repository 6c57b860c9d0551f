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

} // namespace
