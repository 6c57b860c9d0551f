// The listing of cut-off runs: each journal in the state folder with what became of its file.

#include "rewrite/InterruptedRuns.h"
#include "rewrite/TransformFile.h"

#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace fs = std::filesystem;
using Status = rewrite::journal::InterruptedRun::Status;

namespace {

// A run on `file` cut off at its tenth write, in windows of eight batches of one chunk: its
// journal, in `state`, records the second window.
void killedRun(const fs::path& file, const fs::path& state)
{
    rewrite::TransformOptions options;
    options.batchBytes = 4096;
    options.journalWindowBytes = 8 * 4096;
    options.journalStore = rewrite::journal::folderStore(state);
    options.open = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
        return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), 9);
    };
    std::string password = "Pa55word";
    EXPECT_THROW(rewrite::TransformFile(file, password, options), testsupport::Killed);
}

TEST(InterruptedRuns, EachJournalSaysWhatBecameOfItsFile)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        Status status;
    };
    const std::vector<Case> cases = {
        {"Untouched", [](const fs::path&) {}, Status::Pending},
        {"Deleted", [](const fs::path& file) { fs::remove(file); }, Status::FileGone},
        {"Replaced",
         [](const fs::path& file) {
             // Made beside it first, so that it cannot get the old file's inode.
             testsupport::writeFile(file.string() + ".new", testsupport::readFile(file));
             fs::rename(file.string() + ".new", file);
         },
         Status::OtherFile},
        {"Shortened", [](const fs::path& file) { fs::resize_file(file, 64 * 4096 - 1); }, Status::LengthDiffers},
        // The first window was wholly transformed: its first chunk must hold its new bytes.
        {"FirstChunkRewritten",
         [](const fs::path& file) {
             std::string bytes = testsupport::readFile(file);
             bytes.replace(0, 10, "0123456789");
             testsupport::writeFile(file, bytes);
         },
         Status::ContentsDiffer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path file = dir.file("cut off.bin");
        testsupport::writeFile(file, testsupport::patternBytes(64 * 4096));
        killedRun(file, dir.file("state"));
        c.change(file);

        const auto store = rewrite::journal::folderStore(dir.file("state"));
        const auto runs = rewrite::journal::listInterruptedRuns(*store);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].status, c.status) << rewrite::journal::describe(runs[0].status);
        ASSERT_TRUE(runs[0].header);
        EXPECT_EQ(fs::path(std::u8string(runs[0].header->path.begin(), runs[0].header->path.end())), file);
        EXPECT_EQ(runs[0].progress().from, 12) << "the second window of eight";
        EXPECT_EQ(runs[0].progress().to, 25);
    }
}

// The listing tells how far a run got as the range its journal allows; the run that finishes it
// tells the figure, inside that range: the two never disagree.
TEST(InterruptedRuns, TheListingsRangeHoldsTheFinishingRunsFigure)
{
    struct Case {
        std::size_t length;
        std::size_t windowBytes;
        int from;
        int to;
    };
    const Case cases[] = {
        {64 * 4096, 8 * 4096, 12, 25},   // cut off in the second window of eight
        {64 * 4096, 0, 0, 100},          // one window: the journal tells no closer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowBytes);
        testsupport::TempDir dir;
        const fs::path file = dir.file("cut off.bin");
        testsupport::writeFile(file, testsupport::patternBytes(c.length));
        rewrite::TransformOptions options;
        options.batchBytes = 4096;
        options.journalWindowBytes = c.windowBytes;
        options.journalStore = rewrite::journal::folderStore(dir.file("state"));
        options.open = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
            return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), 9);
        };
        std::string password = "Pa55word";
        EXPECT_THROW(rewrite::TransformFile(file, password, options), testsupport::Killed);

        const auto runs = rewrite::journal::listInterruptedRuns(*options.journalStore);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].progress().from, c.from);
        EXPECT_EQ(runs[0].progress().to, c.to);

        std::vector<std::string> notices;
        options.open = platform::openExistingForUpdate;
        options.notice = [&](const std::string& text) { notices.push_back(text); };
        password = "Pa55word";
        rewrite::TransformFile(file, password, options);
        ASSERT_EQ(notices.size(), 1u);
        const auto at = notices[0].find("stopped at ");
        ASSERT_NE(at, std::string::npos) << notices[0];
        const int percent = std::stoi(notices[0].substr(at + 11));
        EXPECT_GE(percent, c.from) << notices[0];
        EXPECT_LE(percent, c.to) << notices[0];
    }
}

TEST(InterruptedRuns, JournalsInUseEmptyOrUnreadableAreListedAsSuch)
{
    testsupport::TempDir dir;
    const fs::path state = dir.file("state");
    fs::create_directories(state / "folder.journal");
    testsupport::writeFile(state / "empty.journal", "");
    const auto store = rewrite::journal::folderStore(state);

    const fs::path file = dir.file("running.bin");
    testsupport::writeFile(file, testsupport::patternBytes(3 * 4096));
    std::vector<rewrite::journal::InterruptedRun> seen;
    rewrite::TransformOptions options;
    options.batchBytes = 4096;
    options.journalStore = store;
    options.progress = [&](std::uint64_t, std::uint64_t) {
        if (seen.empty()) {
            seen = rewrite::journal::listInterruptedRuns(*store);
        }
    };
    std::string password = "Pa55word";
    rewrite::TransformFile(file, password, options);

    ASSERT_EQ(seen.size(), 3u);
    std::map<std::string, Status> statuses;
    for (const auto& run : seen) {
        statuses[run.name] = run.status;
    }
    // A journal gets its name whole: an empty one is damaged, not a run that never began.
    EXPECT_EQ(statuses["empty.journal"], Status::Unreadable);
    EXPECT_EQ(statuses["folder.journal"], Status::Untrusted);
    statuses.erase("empty.journal");
    statuses.erase("folder.journal");
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses.begin()->second, Status::InProgress) << "the run's own journal";
}

} // namespace
