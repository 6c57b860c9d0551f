// The crash journal on Windows (under Wine in the cross build): its folder under
// %LOCALAPPDATA%, its name from the volume serial number and file index, and brindlemox-cli.exe
// ended with TerminateProcess part way through a file, then finished by the next run.

#include "cli/ExitStatus.h"
#include "cli/InterruptedRunsCommands.h"
#include "platform/FileAccess.h"
#include "platform/StateFolder.h"
#include "rewrite/journal/Journal.h"
#include "rewrite/TransformFile.h"

#include "ReferenceCipher.h"
#include "WinTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingStore.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

namespace {

using testsupport::readFile;
using wintest::CliProcess;
using wintest::TempFolder;
using testsupport::writeFile;

std::filesystem::path localAppData()
{
    wchar_t value[32768];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, 32768);
    EXPECT_GT(length, 0u);
    return std::filesystem::path(std::wstring(value, length));
}

TEST(JournalWin32, LivesInLocalAppDataNamedByVolumeAndFileIndexAndGoesAtTheEnd)
{
    const auto folder = platform::stateFolder();
    EXPECT_EQ(folder, localAppData() / L"Brindlemox");

    TempFolder temp;
    const auto path = temp / L"Journal \u00e9t\u00e9 \u65e5.bin";
    const std::string original = testsupport::patternBytes(3 << 20);
    writeFile(path, original);
    const auto identity = platform::identityOf(path);
    ASSERT_TRUE(identity);
    EXPECT_NE(identity->index, 0u) << "the file index";
    const auto journal = folder / rewrite::journal::journalName(*identity);

    bool seen = false;
    rewrite::TransformOptions options;
    options.progress = [&](std::uint64_t, std::uint64_t) {
        seen = seen || GetFileAttributesW(journal.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    std::string password = "s\xE9same";
    rewrite::TransformFile(path, password, options);
    EXPECT_TRUE(seen) << "no journal at " << journal.string() << " during the run";
    EXPECT_EQ(GetFileAttributesW(journal.c_str()), INVALID_FILE_ATTRIBUTES) << "left behind";
    EXPECT_EQ(readFile(path), reference::transformedBytes(original, "s\xE9same"));
}

// The journal is held by its run from the moment it has its name, the move to that name
// included: another open of it, and --forget-interrupted of its file, right then find it in use,
// and the run keeps it to its end.
TEST(JournalWin32, AJournalIsHeldByItsRunFromTheMomentItHasItsName)
{
    TempFolder temp;
    const auto path = temp / L"starting.bin";
    const std::string original = testsupport::patternBytes(1 << 20);
    writeFile(path, original);
    const auto journal = platform::stateFolder() / rewrite::journal::journalName(*platform::identityOf(path));

    int hooked = 0;
    std::string opened = "not tried";
    int forgetStatus = -1;
    rewrite::TransformOptions options;
    options.journalStore = std::make_shared<testsupport::RenameHookStore>(platform::stateFolder(), [&] {
        ++hooked;
        try {
            platform::openPrivateForUpdate(journal);
            opened = "opened";
        } catch (const platform::FileError& e) {
            opened = e.inUse() ? "in use" : e.what();
        }
        forgetStatus = cli::forgetInterrupted({path});
    });
    std::vector<rewrite::Notice::Kind> notices;
    options.notice = [&](const rewrite::Notice& notice) { notices.push_back(notice.kind); };
    std::string password = "s\xE9same";
    rewrite::TransformFile(path, password, options);

    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(opened, "in use");
    EXPECT_EQ(forgetStatus, cli::kExitFailed) << "the journal of a run in progress is kept";
    EXPECT_TRUE(notices.empty()) << "a notice of kind " << static_cast<int>(notices.front());
    EXPECT_EQ(GetFileAttributesW(journal.c_str()), INVALID_FILE_ATTRIBUTES) << "left behind";
    EXPECT_TRUE(readFile(path) == reference::transformedBytes(original, "s\xE9same"));
}

// brindlemox-cli.exe started with the password on its standard input; not waited for.
TEST(JournalWin32, ARunEndedByTerminateProcessIsFinishedByTheNextRun)
{
    TempFolder temp;
    const auto path = temp / L"large.bin";
    const std::string original = testsupport::patternBytes(160 << 20);
    writeFile(path, original);
    const auto identity = platform::identityOf(path);
    ASSERT_TRUE(identity);
    const auto journal = platform::stateFolder() / rewrite::journal::journalName(*identity);

    std::string output;
    bool cutOff = false;
    {
        CliProcess first({L"--password-stdin", path.native()}, "secret\r\n", temp / L"first.txt");
        // Once its first bytes have changed the file is being rewritten: end it then, at once.
        ASSERT_TRUE(wintest::waitUntilRewriting(path, original));
        first.terminate();
        first.wait(output);
        cutOff = GetFileAttributesW(journal.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    CliProcess next({L"--password-stdin", path.native()}, "secret\r\n", temp / L"next.txt");
    const DWORD exitCode = next.wait(output);
    EXPECT_EQ(GetFileAttributesW(journal.c_str()), INVALID_FILE_ATTRIBUTES) << "left behind";
    ASSERT_TRUE(cutOff) << "the first run ended before it could be cut off: " << output;
    // It only finished the cut-off run (exit status 3), or, where that run had changed nothing,
    // dropped its journal and ran afresh.
    if (output.find("finishing it") != std::string::npos) {
        EXPECT_EQ(exitCode, 3u) << output;
        EXPECT_NE(output.find("finished the earlier run that was cut off"), std::string::npos) << output;
    } else {
        EXPECT_EQ(exitCode, 0u) << output;
        EXPECT_NE(output.find("as it was before that run"), std::string::npos) << output;
    }
    EXPECT_TRUE(readFile(path) == reference::transformedBytes(original, "secret")) << "not finished as one run";
}

// Gives `path` an access list on which Everyone may do anything (Wine keeps it as the file's
// mode, 0777, and reads it back as such).
void letEveryoneWrite(const std::filesystem::path& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;FA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                                     nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    const DWORD error = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    ASSERT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
}

// The reason a check gave, or "trusted".
template <typename Check>
std::string verdict(Check check)
{
    try {
        check();
        return "trusted";
    } catch (const platform::FileError& e) {
        return std::string(e.unsafe() ? "unsafe: " : "error: ") + e.what();
    }
}

// The folder's owner and access list, as far as this system keeps them: the state folder as the
// program makes it is trusted, and a folder or a journal that another account may write to is
// not, nor a journal with a second name or a link in a journal's place. (Another owner cannot be
// set without a privilege, and Wine keeps none: not tested here.)
TEST(JournalWin32, AFolderOrJournalAnotherAccountMayWriteIsNotTrusted)
{
    platform::createPrivateFolder(platform::stateFolder());
    EXPECT_EQ(verdict([] { platform::checkPrivateFolder(platform::stateFolder()); }), "trusted");

    TempFolder temp;
    const auto open = temp / L"open";
    ASSERT_TRUE(CreateDirectoryW(open.c_str(), nullptr));
    letEveryoneWrite(open);
    const std::string folder = verdict([&] { platform::checkPrivateFolder(open); });
    EXPECT_NE(folder.find("unsafe: "), std::string::npos) << folder;
    EXPECT_NE(folder.find("can be written by another account"), std::string::npos) << folder;

    const auto own = temp / L"own.journal";
    platform::createNewForUpdate(own)->close();
    EXPECT_EQ(verdict([&] { platform::openPrivateForUpdate(own); }), "trusted");

    const auto shared = temp / L"shared.journal";
    platform::createNewForUpdate(shared)->close();
    letEveryoneWrite(shared);
    const std::string journal = verdict([&] { platform::openPrivateForUpdate(shared); });
    EXPECT_NE(journal.find("unsafe: "), std::string::npos) << journal;
    EXPECT_NE(journal.find("can be written by another account"), std::string::npos) << journal;

    const auto second = temp / L"second name.journal";
    ASSERT_TRUE(CreateHardLinkW(second.c_str(), own.c_str(), nullptr));
    const std::string linked = verdict([&] { platform::openPrivateForUpdate(own); });
    EXPECT_NE(linked.find("unsafe: "), std::string::npos) << linked;
    EXPECT_NE(linked.find("more than one name"), std::string::npos) << linked;

    const auto link = temp / L"link.journal";
    if (!CreateSymbolicLinkW(link.c_str(), shared.c_str(), 0) ||
        GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "this system makes no symbolic link here (Windows needs a privilege or developer mode; "
                        "Wine reports success and makes none)";
    }
    const std::string symbolic = verdict([&] { platform::openPrivateForUpdate(link); });
    EXPECT_NE(symbolic.find("unsafe: "), std::string::npos) << symbolic;
    EXPECT_NE(symbolic.find("is a link"), std::string::npos) << symbolic;
}

// brindlemox-cli.exe with a state folder that Everyone may write to: a file with nothing in its
// journal's place is transformed without a journal, saying so; one with something there is not
// touched.
TEST(JournalWin32, AnUnsafeStateFolderKeepsNoJournalAndStopsAPendingOne)
{
    TempFolder temp;
    const auto file = temp / L"letter.doc";
    const std::string original = testsupport::randomBytes(20000, 4);
    writeFile(file, original);
    ASSERT_TRUE(CreateDirectoryW((temp / L"Brindlemox").c_str(), nullptr));
    letEveryoneWrite(temp / L"Brindlemox");
    wchar_t saved[32768];
    const DWORD savedLength = GetEnvironmentVariableW(L"LOCALAPPDATA", saved, 32768);
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", temp.path().c_str()));

    std::string first;
    const DWORD noJournal = CliProcess({L"--password-stdin", file.native()}, "tiger42\r\n", temp / L"1.txt")
                                .wait(first);
    const std::string transformed = readFile(file);
    writeFile(temp / L"Brindlemox" / rewrite::journal::journalName(*platform::identityOf(file)), "a journal?");
    std::string second;
    const DWORD refused = CliProcess({L"--password-stdin", file.native()}, "tiger42\r\n", temp / L"2.txt")
                              .wait(second);
    SetEnvironmentVariableW(L"LOCALAPPDATA", savedLength > 0 && savedLength < 32768 ? saved : nullptr);

    EXPECT_EQ(noJournal, 0u) << first;
    EXPECT_NE(first.find("no crash journal can be kept"), std::string::npos) << first;
    EXPECT_NE(first.find("can be written by another account"), std::string::npos) << first;
    EXPECT_TRUE(transformed == reference::transformedBytes(original, "tiger42"));
    EXPECT_EQ(refused, 1u) << second;
    EXPECT_NE(second.find("nothing was changed"), std::string::npos) << second;
    EXPECT_TRUE(readFile(file) == transformed);
}

} // namespace
