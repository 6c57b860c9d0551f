// The POSIX file access's opens, on the real file system. (The open for update is tested mostly
// through the transform that uses it.)

#include "platform/FileAccess.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::FileError;
using testsupport::bytesAt;

// The listing of interrupted runs reads files that a transform may hold, or start on meanwhile.
TEST(FileAccessPosix, AReaderAndATransformStandInEachOthersWayNeither)
{
    testsupport::TempDir dir;
    const auto path = dir.file("read.bin");
    testsupport::writeFile(path, "0123456789");
    {
        auto held = platform::openExistingForUpdate(path);
        auto reader = platform::openExistingForReading(path);
        EXPECT_EQ(bytesAt(*reader, 2, 3), "234");
        EXPECT_THROW(reader->writeAt(0, std::string_view("x")), FileError);
    }
    auto reader = platform::openExistingForReading(path);
    auto held = platform::openExistingForUpdate(path);
    held->writeAt(0, std::string_view("ab"));
    held->close();
    EXPECT_EQ(bytesAt(*reader, 0, 4), "ab23");
}

// The birth time tells a file from a new one that may get its inode: it stays with the file through
// writes and renames, through either kind of open, and a file made later has another.
TEST(FileAccessPosix, TheBirthTimeStaysWithTheFile)
{
    testsupport::TempDir dir;
    const auto path = dir.file("born.bin");
    testsupport::writeFile(path, "0123456789");
    const std::optional<std::uint64_t> born = platform::openExistingForReading(path)->birthTime();
    if (!born) {
        GTEST_SKIP() << "the file system of " << dir.path() << " keeps no birth time";
    }
    {
        auto held = platform::openExistingForUpdate(path);
        held->writeAt(0, std::string_view("ab"));
        held->sync();
        EXPECT_EQ(held->birthTime(), born) << "a write";
    }
    fs::rename(path, dir.file("renamed.bin"));
    EXPECT_EQ(platform::openExistingForReading(dir.file("renamed.bin"))->birthTime(), born) << "a rename";

    // Inode times move on by the system's clock tick, a few milliseconds at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    testsupport::writeFile(path, "0123456789");
    EXPECT_NE(platform::openExistingForUpdate(path)->birthTime(), born) << "a file made since";
}

TEST(FileAccessPosix, OnlyRegularFilesAreReadAndAFifoDoesNotBlock)
{
    testsupport::TempDir dir;
    const auto fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& path : {fifo, dir.path(), dir.file("missing")}) {
        SCOPED_TRACE(path.string());
        EXPECT_THROW(platform::openExistingForReading(path), FileError);
    }
}

// No open of a user's file follows a link at the name's last part: the link is refused as such,
// whatever it leads to, and the file it names is not touched. Links among the folders on the way
// are followed as ever; a loop of them is an ordinary failure, not a link at the name.
TEST(FileAccessPosix, NoOpenFollowsALinkAtTheName)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("precious"), "precious bytes");
    fs::create_symlink(dir.file("precious"), dir.file("link"));
    fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
    fs::create_directory(dir.file("real folder"));
    testsupport::writeFile(dir.file("real folder") / "file", "0123");
    fs::create_directory_symlink(dir.file("real folder"), dir.file("folder link"));
    fs::create_symlink(dir.file("loop b"), dir.file("loop a"));
    fs::create_symlink(dir.file("loop a"), dir.file("loop b"));
    const struct {
        const char* name;
        platform::FileOpener open;
    } opens[] = {
        {"for update", platform::openExistingForUpdate},
        {"for reading", platform::openExistingForReading},
        {"for shared reading", platform::openExistingForSharedReading},
    };
    for (const auto& open : opens) {
        SCOPED_TRACE(open.name);
        for (const auto& link : {dir.file("link"), dir.file("dangling")}) {
            try {
                open.open(link);
                ADD_FAILURE() << link << " was followed";
            } catch (const FileError& e) {
                EXPECT_EQ(e.refusal(), FileError::Refusal::Link) << e.what();
                EXPECT_FALSE(e.inUse());
            }
        }
        EXPECT_EQ(bytesAt(*open.open(dir.file("folder link") / "file"), 0, 4), "0123");
        try {
            open.open(dir.file("loop a") / "file");
            ADD_FAILURE() << "opened through a loop of links";
        } catch (const FileError& e) {
            EXPECT_EQ(e.refusal(), FileError::Refusal::None) << e.what();
        }
    }
    EXPECT_EQ(testsupport::readFile(dir.file("precious")), "precious bytes");
    EXPECT_FALSE(fs::exists(dir.file("nowhere")));
    EXPECT_TRUE(platform::isLink(dir.file("link")));
    EXPECT_TRUE(platform::isLink(dir.file("dangling")));
    EXPECT_FALSE(platform::isLink(dir.file("precious")));
    EXPECT_FALSE(platform::isLink(dir.file("missing")));
}

} // namespace

// A rename that never replaces: onto a taken name (a file, a dangling symbolic link) it does
// nothing and says so; onto a free one it moves the file, open and locked as it is.
TEST(FileAccessPosix, ARenameWithoutReplacingLeavesATakenNameAlone)
{
    testsupport::TempDir dir;
    const auto from = dir.file("part");
    auto open = platform::createNewForUpdate(from);
    open->writeAt(0, std::string_view("new bytes"));
    testsupport::writeFile(dir.file("taken"), "old bytes");
    std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling"));

    EXPECT_FALSE(platform::renameWithoutReplacing(from, dir.file("taken")));
    EXPECT_FALSE(platform::renameWithoutReplacing(from, dir.file("dangling")));
    EXPECT_EQ(testsupport::readFile(dir.file("taken")), "old bytes");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));

    EXPECT_TRUE(platform::renameWithoutReplacing(from, dir.file("result")));
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ(testsupport::readFile(dir.file("result")), "new bytes");
    EXPECT_THROW(platform::openExistingForUpdate(dir.file("result")), platform::FileError) << "still locked";
    open->close();
    EXPECT_THROW(platform::renameWithoutReplacing(dir.file("missing"), dir.file("other")), platform::FileError);
}
