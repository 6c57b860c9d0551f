// The Windows file access of the file transform, on Windows' own file API (under Wine in the
// cross build).

#include "platform/FileAccess.h"
#include "platform/FileExistence.h"
#include "platform/win32/SystemErrors.h"

#include "WinTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"

#include <gtest/gtest.h>
#include <winioctl.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using platform::FileError;
using testsupport::bytesAt;
using platform::openExistingForUpdate;
using testsupport::readFile;
using wintest::TempFolder;
using testsupport::writeFile;

TEST(FileAccessWin32, UpdatesAnExistingFileWithAWideNameInPlace)
{
    TempFolder folder;
    const auto path = folder / L"D\u00e4tei \u00f1 \u65e5\u672c \u20ac.bin";
    writeFile(path, "0123456789");

    auto file = openExistingForUpdate(path);
    EXPECT_EQ(file->size(), 10u);
    EXPECT_EQ(bytesAt(*file, 3, 4), "3456");
    EXPECT_EQ(bytesAt(*file, 8, 10), "89") << "a read reaching past the end stops there";
    EXPECT_EQ(bytesAt(*file, 10, 4), "") << "a read at the end returns nothing";
    EXPECT_EQ(bytesAt(*file, 99, 4), "") << "a read past the end returns nothing";
    const std::string patch = "ab";
    file->writeAt(2, patch);
    file->close();
    file->close();   // a second close does nothing

    EXPECT_EQ(readFile(path), "01ab456789") << "opened without truncating, written in place";
}

// The creation time is a file's birth time: it stays with the file through writes and renames,
// and a file made later has another. Wine reports the last change as the creation time: there,
// none is given, so that a write never makes a file look like a new one.
TEST(FileAccessWin32, TheCreationTimeIsTheBirthTimeUnlessTheSystemKeepsNone)
{
    TempFolder folder;
    const auto path = folder / L"born.bin";
    writeFile(path, "0123456789");
    const std::optional<std::uint64_t> born = openExistingForUpdate(path)->birthTime();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll && GetProcAddress(ntdll, "wine_get_version")) {
        EXPECT_FALSE(born) << "Wine's creation time moves with every write";
        return;
    }
    ASSERT_TRUE(born) << "NTFS keeps a creation time";
    Sleep(20);
    {
        auto held = openExistingForUpdate(path);
        held->writeAt(0, std::string_view("ab"));
        held->sync();
        EXPECT_EQ(held->birthTime(), born) << "a write";
    }
    const auto renamed = folder / L"renamed.bin";
    ASSERT_TRUE(MoveFileW(path.c_str(), renamed.c_str()));
    EXPECT_EQ(openExistingForUpdate(renamed)->birthTime(), born) << "a rename";
    // Made later under another name (under the same one, Windows may give a new file the creation
    // time of one just deleted there).
    const auto later = folder / L"later.bin";
    writeFile(later, "0123456789");
    EXPECT_NE(openExistingForUpdate(later)->birthTime(), born) << "a file made since";
}

TEST(FileAccessWin32, ReadsAndWritesBeyondFourGibibytes)
{
    TempFolder folder;
    const auto path = folder / L"large.bin";
    writeFile(path, "start");
    // Keep the file sparse where the file system can; Wine's files on Linux are sparse anyway.
    {
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        DWORD returned = 0;
        DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        CloseHandle(handle);
    }

    const std::uint64_t distant = (5ull << 30) + 3;   // 5 GiB + 3: needs the high 32 bits
    {
        auto file = openExistingForUpdate(path);
        const std::string tail = "xyz";
        file->writeAt(distant, tail);
        EXPECT_EQ(file->size(), distant + 3);
        EXPECT_EQ(bytesAt(*file, distant - 1, 10), std::string("\0xyz", 4));
        // An offset cut to 32 bits would have landed here, at 1 GiB + 3.
        EXPECT_EQ(bytesAt(*file, (1ull << 30) + 3, 3), std::string(3, '\0'));
        EXPECT_EQ(bytesAt(*file, 0, 5), "start");
        file->close();
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow, distant + 3);
}

// Windows' own text for `error`, as FormatMessage gives it, without the line break it appends.
std::string windowsText(DWORD error)
{
    wchar_t buffer[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  buffer, 512, nullptr);
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' ')) {
        --length;
    }
    const std::u8string utf8 = std::filesystem::path(std::wstring(buffer, length)).u8string();
    return std::string(utf8.begin(), utf8.end());
}

// Each failure is told in Windows' own text for its error, without the file name.
void expectWindowsError(const std::filesystem::path& path, DWORD expected)
{
    try {
        openExistingForUpdate(path);
        ADD_FAILURE() << "opened " << path.string();
    } catch (const FileError& error) {
        const std::string text = error.what();
        EXPECT_FALSE(windowsText(expected).empty());
        EXPECT_EQ(text, windowsText(expected));
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("Windows error"), std::string::npos) << text;
        EXPECT_EQ(text.find_last_of("\r\n"), std::string::npos) << text;
        EXPECT_EQ(text.find(path.filename().string()), std::string::npos) << text;
    }
}

TEST(FileAccessWin32, FailuresCarryTheWindowsErrorAndItsText)
{
    TempFolder folder;
    const auto sub = folder / L"sub";
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    const struct {
        std::filesystem::path path;
        DWORD error;
    } cases[] = {
        {folder / L"missing.bin", ERROR_FILE_NOT_FOUND},
        {folder / L"no folder" / L"x.bin", ERROR_PATH_NOT_FOUND},
        {sub, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        expectWindowsError(c.path, c.error);
    }
}

TEST(FileAccessWin32, AFileInUseByAnotherWriterIsRefusedAndLeftAlone)
{
    TempFolder folder;
    const auto path = folder / L"busy.bin";
    writeFile(path, "busy");
    const HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // A sharing violation is the lock of another transform or program: reported as in use, and
    // as a file another program has open.
    try {
        openExistingForUpdate(path);
        ADD_FAILURE() << "opened a file another writer holds";
    } catch (const FileError& error) {
        EXPECT_TRUE(error.inUse()) << error.what();
        EXPECT_EQ(error.refusal(), FileError::Refusal::OpenElsewhere);
    }
    CloseHandle(other);
    EXPECT_EQ(readFile(path), "busy");
}

// Access denied on a file that may be changed is a guard's refusal (Controlled folder access, which
// Wine does not have: the error is the one Windows gives, classified as an open meets it); on a
// read-only file, a folder or a missing one it is the system's plain refusal, and a sharing or lock
// violation is another program's hold.
TEST(FileAccessWin32, AGuardsRefusalIsToldFromAPermissionsAndAnotherProgramsHold)
{
    TempFolder folder;
    const auto writable = folder / L"Brief für Zoë.docx";
    const auto readOnly = folder / L"read-only.docx";
    writeFile(writable, "a letter");
    writeFile(readOnly, "a letter");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const DWORD update = GENERIC_READ | GENERIC_WRITE;
    using Refusal = FileError::Refusal;
    const struct {
        const char* what;
        DWORD error;
        std::filesystem::path path;
        DWORD access;
        Refusal refusal;
        bool inUse;
    } cases[] = {
        {"denied, writable file", ERROR_ACCESS_DENIED, writable, update, Refusal::Guarded, false},
        {"denied, read-only file", ERROR_ACCESS_DENIED, readOnly, update, Refusal::None, false},
        {"denied, a folder", ERROR_ACCESS_DENIED, folder.path(), update, Refusal::None, false},
        {"denied, nothing there", ERROR_ACCESS_DENIED, folder / L"missing", update, Refusal::None, false},
        {"denied, reading only", ERROR_ACCESS_DENIED, writable, GENERIC_READ, Refusal::None, false},
        {"sharing violation", ERROR_SHARING_VIOLATION, writable, update, Refusal::OpenElsewhere, true},
        {"lock violation", ERROR_LOCK_VIOLATION, writable, update, Refusal::OpenElsewhere, true},
        {"not found", ERROR_FILE_NOT_FOUND, writable, update, Refusal::None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileError error = platform::win32::openError(c.error, c.path, c.access);
        EXPECT_EQ(error.refusal(), c.refusal) << error.what();
        EXPECT_EQ(error.inUse(), c.inUse);
        if (c.error == ERROR_ACCESS_DENIED) {
            EXPECT_EQ(std::string(error.what()), windowsText(ERROR_ACCESS_DENIED));
        }
    }
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileAccessWin32, WhileOpenOthersMayReadButNotWrite)
{
    TempFolder folder;
    const auto path = folder / L"shared.bin";
    writeFile(path, "shared");
    auto file = openExistingForUpdate(path);

    const DWORD everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE reader =
        CreateFileW(path.c_str(), GENERIC_READ, everything, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) {
        CloseHandle(reader);
    }
    const HANDLE writer =
        CreateFileW(path.c_str(), GENERIC_WRITE, everything, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) {
        CloseHandle(writer);
    }
    file->close();
}

// The listing of interrupted runs reads files that a transform may hold, or start on meanwhile.
TEST(FileAccessWin32, AReaderAndATransformStandInEachOthersWayNeither)
{
    TempFolder folder;
    const auto path = folder / L"read \u00e9t\u00e9.bin";
    writeFile(path, "0123456789");
    {
        auto held = openExistingForUpdate(path);
        auto reader = platform::openExistingForReading(path);
        EXPECT_EQ(bytesAt(*reader, 2, 3), "234");
        EXPECT_THROW(reader->writeAt(0, std::string_view("x")), FileError);
    }
    auto reader = platform::openExistingForReading(path);
    auto held = openExistingForUpdate(path);
    held->writeAt(0, std::string_view("ab"));
    held->close();
    EXPECT_EQ(bytesAt(*reader, 0, 4), "ab23");
}

// A file marked read-only is never opened to be rewritten, even by an account that may write
// anything (Wine run by root lets the write through): refused as Windows refuses it, and the
// reason is said by whyNotWritable; it is still read.
TEST(FileAccessWin32, AFileMarkedReadOnlyIsNotOpenedToBeRewritten)
{
    TempFolder folder;
    const auto path = folder / L"marked.bin";
    writeFile(path, "0123456789");
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        openExistingForUpdate(path);
        ADD_FAILURE() << "opened to be rewritten";
    } catch (const FileError& error) {
        EXPECT_FALSE(error.inUse());
        EXPECT_EQ(error.refusal(), FileError::Refusal::None) << "the mark refuses it, not a guard";
    }
    EXPECT_EQ(platform::whyNotWritable(path), std::optional<std::string>("read-only attribute"));
    EXPECT_EQ(bytesAt(*platform::openExistingForReading(path), 0, 4), "0123");
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFile(path), "0123456789");
}

TEST(FileAccessWin32, DevicesAreNotRewritten)
{
    for (const auto open : {&openExistingForUpdate, &platform::openExistingForReading}) {
        try {
            open(L"NUL");
            ADD_FAILURE() << "opened the NUL device";
        } catch (const FileError& error) {
            EXPECT_STREQ(error.what(), "Not a regular file");
        }
    }
}

} // namespace
