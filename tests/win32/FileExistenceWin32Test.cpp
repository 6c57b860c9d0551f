// The existence test on Windows' own file attributes (under Wine in the cross build).

#include "platform/FileExistence.h"

#include "WinTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

namespace {

using platform::ordinaryFileExists;
using wintest::TempFolder;
using testsupport::writeFile;

// Each test gets its own `folder_`, and `file()` writes the four bytes "data" under a name in it,
// so tests never see each other's entries.
class FileExistenceWin32 : public ::testing::Test {
protected:
    // A file with the given attributes added (attrib +h, +s, +r).
    std::filesystem::path file(const std::wstring& name, DWORD attributes = 0)
    {
        const auto path = folder_ / name;
        writeFile(path, "data");
        // With no attributes asked for, the file keeps what `writeFile` gave it and nothing is set
        // or checked.
        if (attributes != 0) {
            EXPECT_TRUE(SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_ARCHIVE));
            // Only the asked-for bits are compared, so the added archive bit need not stick.
            // Asking for hidden and system together requires both to be kept, and a file system
            // that drops one fails here, not later in a test of `ordinaryFileExists`.
            EXPECT_EQ(GetFileAttributesW(path.c_str()) & attributes, attributes)
                << "the file system keeps no such attribute";
        }
        return path;
    }

    TempFolder folder_;
};

TEST_F(FileExistenceWin32, OrdinaryFilesPass)
{
    EXPECT_TRUE(ordinaryFileExists(file(L"regular.txt")));
    // The read-only mark does not stop a file counting as ordinary.
    EXPECT_TRUE(ordinaryFileExists(file(L"read only.txt", FILE_ATTRIBUTE_READONLY)));
    EXPECT_TRUE(ordinaryFileExists(file(L"caf\u00e9 \u65e5\u672c.txt")));
}

TEST_F(FileExistenceWin32, HiddenSystemAndFoldersFail)
{
    EXPECT_FALSE(ordinaryFileExists(file(L"hidden.txt", FILE_ATTRIBUTE_HIDDEN)));
    EXPECT_FALSE(ordinaryFileExists(file(L"system.txt", FILE_ATTRIBUTE_SYSTEM)));
    // A file both hidden and system fails like either alone.
    EXPECT_FALSE(
        ordinaryFileExists(file(L"both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)));
    const auto sub = folder_ / L"folder";
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    EXPECT_FALSE(ordinaryFileExists(sub));
    // The test's own folder is refused like any other folder.
    EXPECT_FALSE(ordinaryFileExists(folder_.path()));
}

TEST_F(FileExistenceWin32, TheNameIsTakenLiterallyNotAsAPattern)
{
    file(L"regular.txt");
    // Each name holds `*` or `?`. No entry has any of these names literally, so each must fail
    // even though `regular.txt` exists beside them.
    for (const wchar_t* pattern : {L"reg*.txt", L"*.txt", L"*", L"regular.tx?", L"????????.txt"}) {
        SCOPED_TRACE(std::filesystem::path(pattern).string());
        EXPECT_FALSE(ordinaryFileExists(folder_ / pattern));
    }
}

TEST_F(FileExistenceWin32, MissingAndEmptyNamesFail)
{
    EXPECT_FALSE(ordinaryFileExists(folder_ / L"missing.txt"));
    EXPECT_FALSE(ordinaryFileExists(folder_ / L"missing folder" / L"x.txt"));
    // An empty path names nothing.
    EXPECT_FALSE(ordinaryFileExists(L""));
    // A name cut short at an embedded NUL would name an existing file.
    std::wstring cut = file(L"regular.txt").native();
    // The path keeps its NUL and "tail" in its length. A lookup that read it as a C string would
    // stop at the NUL and find `regular.txt`.
    cut += L'\0';
    cut += L"tail";
    EXPECT_FALSE(ordinaryFileExists(cut));
}

// What fails says what it found, so that nobody is told that an existing file does not exist.
TEST_F(FileExistenceWin32, EachEntryIsNamedForWhatItIs)
{
    using platform::EntryKind;
    const auto sub = folder_ / L"folder";
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    const auto hiddenSub = folder_ / L"hidden folder";
    ASSERT_TRUE(CreateDirectoryW(hiddenSub.c_str(), nullptr));
    // A hidden folder is still expected to be reported as `Folder` below, so being a folder
    // outranks being hidden.
    ASSERT_TRUE(SetFileAttributesW(hiddenSub.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));

    const struct {
        std::filesystem::path name;
        EntryKind kind;
    } cases[] = {
        {file(L"regular.txt"), EntryKind::OrdinaryFile},
        {file(L".dotted"), EntryKind::OrdinaryFile},   // a leading dot hides nothing on Windows
        {folder_ / L"missing.txt", EntryKind::Nothing},
        {folder_ / L"missing folder" / L"x.txt", EntryKind::Nothing},
        {folder_ / L"*.txt", EntryKind::Nothing},
        {std::filesystem::path(), EntryKind::Nothing},
        {sub, EntryKind::Folder},
        {hiddenSub, EntryKind::Folder},
        {file(L"hidden.txt", FILE_ATTRIBUTE_HIDDEN), EntryKind::Hidden},
        {file(L"system.txt", FILE_ATTRIBUTE_SYSTEM), EntryKind::System},
        {file(L"both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), EntryKind::System},
    };
    // Hidden plus system gives `System`, and a wildcard name or an empty path gives `Nothing`, not
    // an error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.string());
        EXPECT_EQ(platform::entryKind(c.name), c.kind);
    }
}

} // namespace
