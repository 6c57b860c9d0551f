// The journals' folder on a real file system: what cannot be trusted as the user's alone is never
// opened, never finishes a run, and can still be cleared (POSIX; rule J8 of rewrite/journal/Journal.h).

#include "rewrite/journal/Journal.h"
#include "platform/StateFolder.h"
#include "rewrite/journal/InterruptedRuns.h"
#include "rewrite/TransformFile.h"

#include "ReferenceCipher.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingStore.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/SameBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Cause = rewrite::FileTransformError::Cause;
using State = rewrite::FileTransformError::FileState;

rewrite::TransformOptions smallWindows(const fs::path& state)
{
    rewrite::TransformOptions options;
    options.batchBytes = 4096;
    options.journalWindowBytes = 8 * 4096;
    options.journalStore = rewrite::journal::folderStore(state);
    return options;
}

// The file's journal after a run on it was cut off at its tenth write: pending, with a whole
// record. A journal that another user could have written is not used to finish it, and nothing is
// changed; once it is the user's alone again, it finishes the run as one whole run would have.
TEST(FolderStore, APendingJournalOthersCouldWriteFinishesNothingUntilItIsTheUsersAlone)
{
    const struct {
        const char* name;
        mode_t journal;
        bool otherGroup;   // the journal's group is not the user's own (chown: root only)
        mode_t folder;
        const char* why;
    } cases[] = {
        {"journal 0666", 0666, false, 0700, "can be written by other users (mode 0666)"},
        {"journal 0620 of another group", 0620, true, 0700, "can be written by other users (mode 0620)"},
        {"folder 0777", 0600, false, 0777, "can be written by other users (mode 0777)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherGroup && ::geteuid() != 0) {
            continue;
        }
        testsupport::TempDir dir;
        const fs::path file = dir.file("cut off.bin");
        const std::string original = testsupport::patternBytes(64 * 4096);
        testsupport::writeFile(file, original);
        rewrite::TransformOptions killed = smallWindows(dir.file("state"));
        killed.open = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
            return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), 9);
        };
        std::string password = "Pa55word";
        EXPECT_THROW(rewrite::TransformFile(file, password, killed), testsupport::Killed);
        const std::string cutOff = testsupport::readFile(file);
        const fs::path journal =
            dir.file("state") / rewrite::journal::journalName(*platform::identityOf(file));
        ASSERT_TRUE(fs::exists(journal));

        if (c.otherGroup) {
            ASSERT_EQ(::chown(journal.c_str(), ::geteuid(), 12345), 0);
        }
        ASSERT_EQ(::chmod(journal.c_str(), c.journal), 0);
        ASSERT_EQ(::chmod(dir.file("state").c_str(), c.folder), 0);
        password = "Pa55word";
        try {
            rewrite::TransformFile(file, password, smallWindows(dir.file("state")));
            ADD_FAILURE() << "the run went on";
        } catch (const rewrite::FileTransformError& e) {
            EXPECT_EQ(e.cause(), Cause::JournalRefused);
            EXPECT_EQ(e.fileState(), State::Unchanged);
            ASSERT_TRUE(e.verdict());
            EXPECT_EQ(e.verdict()->kind, rewrite::journal::Verdict::Kind::Untrusted);
            EXPECT_NE(e.verdict()->systemReason.find(c.why), std::string::npos) << e.verdict()->systemReason;
        }
        EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), cutOff)) << "changed";
        EXPECT_TRUE(fs::exists(journal)) << "kept";

        ASSERT_EQ(::chown(journal.c_str(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(journal.c_str(), 0600), 0);
        ASSERT_EQ(::chmod(dir.file("state").c_str(), 0700), 0);
        password = "Pa55word";
        rewrite::TransformFile(file, password, smallWindows(dir.file("state")));
        EXPECT_TRUE(
            testsupport::sameBytes(testsupport::readFile(file), reference::transformedBytes(original, "Pa55word")));
        EXPECT_FALSE(fs::exists(journal));
    }
}

// In a folder of the user's own, what stands in a journal's place and cannot be trusted is
// removed by its name alone (a FIFO is never opened, so nothing waits); in a folder that is not
// the user's alone, nothing is removed and a missing journal is simply none.
TEST(FolderStore, WhatCannotBeTrustedIsRemovedByNameOnlyFromTheUsersOwnFolder)
{
    testsupport::TempDir dir;
    const fs::path state = dir.file("state");
    const auto store = rewrite::journal::folderStore(state);
    fs::create_directory(state);
    ASSERT_EQ(::chmod(state.c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((state / "a.journal").c_str(), 0600), 0);
    try {
        store->open("a.journal");
        ADD_FAILURE() << "opened";
    } catch (const platform::FileError& e) {
        EXPECT_TRUE(e.unsafe()) << e.what();
    }
    store->remove("a.journal");
    EXPECT_FALSE(fs::exists(fs::symlink_status(state / "a.journal")));

    testsupport::writeFile(state / "b.journal", "");
    ASSERT_EQ(::chmod(state.c_str(), 0777), 0);
    EXPECT_EQ(store->open("missing.journal"), nullptr);
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { store->open("b.journal"); }, [&] { store->remove("b.journal"); },
             [&] { store->create("c.journal"); }}) {
        try {
            attempt();
            ADD_FAILURE() << "trusted";
        } catch (const platform::FileError& e) {
            EXPECT_TRUE(e.unsafe()) << e.what();
        }
    }
    EXPECT_TRUE(fs::exists(state / "b.journal"));
    EXPECT_FALSE(fs::exists(state / "c.journal"));
}

// A listing and a --forget-interrupted of the file at the very moment its run's journal gets its
// name: the run holds the journal already, so the listing shows a run in progress and the
// forgetting keeps it, and the run goes on protected by it to its end.
TEST(FolderStore, AJournalIsHeldByItsRunFromTheMomentItHasItsName)
{
    testsupport::TempDir dir;
    const testsupport::SavedVariable savedState("XDG_STATE_HOME");
    testsupport::setEnvironment("XDG_STATE_HOME", dir.file("state").string());
    const fs::path file = dir.file("starting.bin");
    const std::string original = testsupport::patternBytes(64 * 4096);
    testsupport::writeFile(file, original);
    const fs::path journal = platform::stateFolder() / rewrite::journal::journalName(*platform::identityOf(file));

    int hooked = 0;
    std::vector<std::optional<rewrite::journal::Verdict::Kind>> listed;
    bool forgotten = false;
    bool forgettingMetItsRun = false;
    bool keptThrough = false;
    const auto store = std::make_shared<testsupport::RenameHookStore>(platform::stateFolder(), [&] {
        ++hooked;
        const auto probe = rewrite::journal::folderStore(platform::stateFolder());
        for (const auto& run : rewrite::journal::listInterruptedRuns(*probe)) {
            listed.push_back(run.verdict ? std::optional(run.verdict->kind) : std::nullopt);
        }
        try {
            rewrite::journal::forgetJournal(*probe, rewrite::journal::journalName(*platform::identityOf(file)));
            forgotten = true;
        } catch (const rewrite::journal::JournalError& e) {
            forgettingMetItsRun = e.inUse();
        }
        keptThrough = fs::exists(journal);
    });
    rewrite::TransformOptions options = smallWindows(dir.file("unused"));
    options.journalStore = store;
    std::vector<rewrite::Notice::Kind> notices;
    options.notice = [&](const rewrite::Notice& notice) { notices.push_back(notice.kind); };
    std::string password = "Pa55word";
    rewrite::TransformFile(file, password, options);

    ASSERT_EQ(hooked, 1);
    EXPECT_EQ(listed, std::vector{std::optional(rewrite::journal::Verdict::Kind::InProgress)});
    EXPECT_FALSE(forgotten) << "the journal of a run in progress is kept";
    EXPECT_TRUE(forgettingMetItsRun);
    EXPECT_TRUE(keptThrough);
    EXPECT_TRUE(notices.empty()) << static_cast<int>(notices.front());
    EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), reference::transformedBytes(original, "Pa55word")));
    EXPECT_FALSE(fs::exists(journal)) << "removed at the run's end";
}

} // namespace
