// TransformFile on Windows' own file API (under Wine in the cross build), with file names that
// only a wide-character path can carry.

#include "cli/TerminalWords.h"
#include "platform/win32/SystemErrors.h"
#include "rewrite/TransformFile.h"

#include "ReferenceCipher.h"
#include "WinTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rewrite::FileTransformError;
using rewrite::TransformFile;
using testsupport::readFile;
using wintest::TempFolder;
using testsupport::writeFile;

TEST(TransformFileWin32, RoundTripsAFileWithANonAsciiName)
{
    TempFolder folder;
    const auto path = folder / L"Kodierung \u00e4\u00f6\u00fc\u00df \u65e5\u672c\u8a9e \u20ac.dat";
    const std::string original = testsupport::patternBytes(10000);
    writeFile(path, original);

    std::string password = "s\xE9same";   // Windows-1252 bytes, as the dialogs hand them over
    TransformFile(path, password);
    EXPECT_EQ(readFile(path), reference::transformedBytes(original, "s\xE9same"));

    password = "s\xE9same";
    TransformFile(path, password);
    EXPECT_EQ(readFile(path), original);
}

TEST(TransformFileWin32, AFailureNamesTheFileAndGivesTheWindowsReason)
{
    TempFolder folder;
    const auto path = folder / L"fehlt \u00e4 \u65e5.dat";
    std::string password = "secret";
    try {
        TransformFile(path, password);
        ADD_FAILURE() << "transformed a missing file";
    } catch (const FileTransformError& error) {
        EXPECT_EQ(error.fileName(), path);
        EXPECT_FALSE(error.systemReason().empty());
        const std::u8string name = path.filename().u8string();
        EXPECT_NE(cli::failureLine(error).find(std::string(name.begin(), name.end())),
                  std::string::npos)
            << cli::failureLine(error);
        EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing created";
    }
}

// Windows' guards, as a run meets them: access denied to a file that may be changed (the error of
// Controlled folder access, injected through the platform layer's classification of a failed
// open, as Wine has no such guard), and a file another program holds open (a real sharing
// violation). Each names what refused and what to do, and the file is unchanged.
TEST(TransformFileWin32, WindowsGuardsAreToldWithWhatToDo)
{
    TempFolder folder;
    const auto path = folder / L"Brief für Zoë.docx";
    const std::string original = testsupport::patternBytes(10000);
    writeFile(path, original);

    rewrite::TransformOptions guarded;
    guarded.open = [](const std::filesystem::path& p) -> std::unique_ptr<platform::RandomAccessFile> {
        throw platform::win32::openError(ERROR_ACCESS_DENIED, p, GENERIC_READ | GENERIC_WRITE);
    };
    std::string password = "secret";
    try {
        TransformFile(path, password, guarded);
        ADD_FAILURE() << "a guarded file was transformed";
    } catch (const FileTransformError& error) {
        EXPECT_EQ(error.cause(), FileTransformError::Cause::Open);
        EXPECT_EQ(error.detail(), FileTransformError::Detail::Guarded);
        EXPECT_EQ(error.fileState(), FileTransformError::FileState::Unchanged);
        const std::string line = cli::failureLine(error);
        for (const char* said : {"cannot be changed: Windows refused to let brindlemox-cli write it, although it is "
                                 "not read-only",
                                 "Controlled folder access is a likely cause",
                                 "Windows Security > Virus & threat protection > Ransomware protection > Allow an app "
                                 "through Controlled folder access",
                                 "The file is unchanged"}) {
            EXPECT_NE(line.find(said), std::string::npos) << said << " in: " << line;
        }
    }
    EXPECT_EQ(readFile(path), original);

    // Denied on a read-only file, it is its attribute that refuses, not a guard: the system's words
    // alone. (Injected too: Wine run by root opens a read-only file for writing.)
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    password = "secret";
    try {
        TransformFile(path, password, guarded);
        ADD_FAILURE() << "a read-only file was transformed";
    } catch (const FileTransformError& error) {
        EXPECT_EQ(error.cause(), FileTransformError::Cause::Open);
        EXPECT_EQ(error.detail(), FileTransformError::Detail::None);
        EXPECT_EQ(cli::failureLine(error).find("Controlled folder access"), std::string::npos) << cli::failureLine(error);
    }
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));

    const HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    password = "secret";
    try {
        TransformFile(path, password);
        ADD_FAILURE() << "a file another program holds was transformed";
    } catch (const FileTransformError& error) {
        EXPECT_EQ(error.cause(), FileTransformError::Cause::InUse);
        EXPECT_EQ(error.detail(), FileTransformError::Detail::OpenElsewhere);
        const std::string line = cli::failureLine(error);
        EXPECT_NE(line.find("open in another program, which lets no one else change it meanwhile: close it there"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find("; the file is unchanged"), std::string::npos) << line;
    }
    CloseHandle(other);
    EXPECT_EQ(readFile(path), original);
}

} // namespace
