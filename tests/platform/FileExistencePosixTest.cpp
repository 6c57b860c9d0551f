// The existence test of the transform dialogs, on the real file system.

#include "platform/FileExistence.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A fixture that gives each test its own temporary folder, with a helper that puts a small file in
// it; tests call that helper both to make an entry and to get its path.
class FileExistenceTest : public ::testing::Test {
protected:
    // Creates or overwrites name under dir_ with the four bytes "data" and returns the full path.
    // A name with a slash, such as "closed/inside.txt", works only once that folder exists.
    fs::path file(const std::string& name)
    {
        const fs::path p = dir_ / name;
        // The temporary stream is closed at the end of the statement, so the file is on disk
        // before the caller tests the returned path.
        std::ofstream(p) << "data";
        return p;
    }

    testsupport::TempDir temp_{"brindlemox-exist"};
    // A reference into temp_. It is valid only because temp_ is declared first and so built first;
    // swapping the two members would bind it to an object not yet constructed.
    const fs::path& dir_ = temp_.path();
};

TEST_F(FileExistenceTest, AnOrdinaryFilePasses)
{
    EXPECT_TRUE(platform::ordinaryFileExists(file("notes.txt")));
    EXPECT_TRUE(platform::ordinaryFileExists(file("no extension")));
    // An empty file is still a file.
    const fs::path empty = dir_ / "empty";
    // The braces make a temporary that creates the file. With parentheses this line would declare
    // a second variable named empty.
    std::ofstream{empty};
    EXPECT_TRUE(platform::ordinaryFileExists(empty));
}

TEST_F(FileExistenceTest, WhatIsNotThereFails)
{
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / "missing.txt"));
    // An empty path names nothing and must give false, not an error.
    EXPECT_FALSE(platform::ordinaryFileExists(fs::path()));
    // A file name followed by a separator names a directory that is not there.
    const fs::path f = file("notes.txt");
    // For example, ".../notes.txt/" asks for a folder named notes.txt, which is not there.
    EXPECT_FALSE(platform::ordinaryFileExists(f.string() + "/"));
}

TEST_F(FileExistenceTest, TheNameIsTakenLiterallyNeverAsAPattern)
{
    file("a.txt");
    file("b1.dat");
    // Under glob rules these four names would match a.txt or b1.dat; all of them must fail.
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / "*.txt"));
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / "?.txt"));
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / "b[0-9].dat"));
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / "*"));
    // A file that really bears such a name passes.
    EXPECT_TRUE(platform::ordinaryFileExists(file("*.txt")));
}

TEST_F(FileExistenceTest, ANameWithANulCharacterFails)
{
    // Cut at the NUL the name would be that of an existing file.
    const fs::path f = file("real.txt");
    std::string name = f.string();
    name += '\0';
    name += "ghost";
    // A call that stopped reading at the NUL would find real.txt, so the result can be false only
    // if the whole name is checked.
    EXPECT_FALSE(platform::ordinaryFileExists(fs::path(name)));
}

TEST_F(FileExistenceTest, DirectoriesFail)
{
    fs::create_directory(dir_ / "folder");
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / "folder"));
    EXPECT_FALSE(platform::ordinaryFileExists(dir_));
    // The "." and ".." entries start with a dot but fail here as folders, as the kind test further
    // down shows for ".".
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / "."));
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / ".."));
}

TEST_F(FileExistenceTest, HiddenEntriesFailByTheirOwnName)
{
    // A leading dot hides the file even when it has an extension, as ".hidden.txt" on the next
    // line does.
    EXPECT_FALSE(platform::ordinaryFileExists(file(".profile")));
    EXPECT_FALSE(platform::ordinaryFileExists(file(".hidden.txt")));
    // Only the last component counts: a visible file in a hidden folder passes.
    fs::create_directory(dir_ / ".config");
    const fs::path inside = dir_ / ".config" / "settings.txt";
    std::ofstream(inside) << "x";
    EXPECT_TRUE(platform::ordinaryFileExists(inside));
}

TEST_F(FileExistenceTest, DevicesFifosAndSocketsCountAsSystemEntries)
{
    // A character device fails even though it exists and can be opened.
    EXPECT_FALSE(platform::ordinaryFileExists("/dev/null"));

    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(platform::ordinaryFileExists(fifo));

    // A socket name must fit sun_path; the temporary folder's may not, so bind by a short
    // relative name from inside it.
    const fs::path before = fs::current_path();
    // This changes the working folder of the whole process, so it is put back before the ASSERT
    // below. If that ASSERT ended the test early, the process would otherwise be left inside a
    // folder that is about to be removed.
    fs::current_path(dir_);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "sock");
    // A successful bind creates the socket entry "sock" in the working folder, that is, in dir_.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    fs::current_path(before);
    ASSERT_EQ(bound, 0);
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / "sock"));
    ::close(fd);
}

TEST_F(FileExistenceTest, ASymbolicLinkIsJudgedByItsTarget)
{
    const fs::path target = file("target.txt");
    fs::create_symlink(target, dir_ / "to-file");
    EXPECT_TRUE(platform::ordinaryFileExists(dir_ / "to-file"));

    fs::create_directory(dir_ / "folder");
    fs::create_directory_symlink(dir_ / "folder", dir_ / "to-folder");
    // A link to a folder fails just as the folder itself does.
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / "to-folder"));

    fs::create_symlink(dir_ / "gone.txt", dir_ / "dangling");
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / "dangling"));

    // The link's target is a device, so the link fails even though it resolves.
    fs::create_symlink("/dev/null", dir_ / "to-device");
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / "to-device"));

    // The link's own name decides whether it is hidden.
    fs::create_symlink(target, dir_ / ".hidden-link");
    EXPECT_FALSE(platform::ordinaryFileExists(dir_ / ".hidden-link"));
    const fs::path hiddenTarget = file(".secret");
    fs::create_symlink(hiddenTarget, dir_ / "visible-link");
    EXPECT_TRUE(platform::ordinaryFileExists(dir_ / "visible-link"));
}

// What fails says what it found, so that nobody is told that an existing file does not exist.
TEST_F(FileExistenceTest, EachEntryIsNamedForWhatItIs)
{
    using platform::EntryKind;
    fs::create_directory(dir_ / "folder");
    fs::create_directory(dir_ / ".hidden-folder");
    const fs::path fifo = dir_ / ".pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(file(".secret"), dir_ / "visible-link");
    fs::create_symlink(file("plain"), dir_ / ".hidden-link");
    fs::create_symlink(dir_ / "gone", dir_ / "dangling");
    // A path through an ordinary file, as if the file were a folder; it resolves to nothing.
    const fs::path insideFile = file("plain").string() + "/x";

    const struct {
        fs::path name;
        EntryKind kind;
    } cases[] = {
        {file("notes.txt"), EntryKind::OrdinaryFile},
        {dir_ / "visible-link", EntryKind::OrdinaryFile},
        {dir_ / "missing.txt", EntryKind::Nothing},
        {dir_ / ".missing", EntryKind::Nothing},
        {dir_ / "dangling", EntryKind::Nothing},
        {insideFile, EntryKind::Nothing},
        {fs::path(), EntryKind::Nothing},
        {dir_ / "folder", EntryKind::Folder},
        {dir_ / ".hidden-folder", EntryKind::Folder},
        {dir_ / ".", EntryKind::Folder},
        {file(".profile"), EntryKind::Hidden},
        {dir_ / ".hidden-link", EntryKind::Hidden},
        {"/dev/null", EntryKind::Special},
        {fifo, EntryKind::Special},
    };
    for (const auto& c : cases) {
        // The trace tags each failure with the name of the case that broke.
        SCOPED_TRACE(c.name.string());
        EXPECT_EQ(platform::entryKind(c.name), c.kind);
    }
}

TEST_F(FileExistenceTest, ANameThatCannotBeLookedAtIsNeitherThereNorMissing)
{
    // The superuser passes the permission check, so the lookup would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser may look into any folder";
    }
    fs::create_directory(dir_ / "closed");
    file("closed/inside.txt");
    // With no search permission on closed, looking up inside.txt fails with a permission error
    // instead of "not found".
    fs::permissions(dir_ / "closed", fs::perms::none);
    const platform::EntryKind kind = platform::entryKind(dir_ / "closed" / "inside.txt");
    // Permissions are restored before the check so that the temporary folder and its contents can
    // still be removed.
    fs::permissions(dir_ / "closed", fs::perms::owner_all);
    // The file exists but cannot be seen, so the result must be Unknown and not Nothing.
    EXPECT_EQ(kind, platform::EntryKind::Unknown);
}

} // namespace
