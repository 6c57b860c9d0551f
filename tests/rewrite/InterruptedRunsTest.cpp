// The listing of cut-off runs: each journal in the state folder with what became of its file.

#include "rewrite/journal/InterruptedRuns.h"
#include "rewrite/journal/Judgement.h"
#include "rewrite/Peek.h"
#include "rewrite/TransformFile.h"

#include "ReferenceCipher.h"
#include "tests/support/Files.h"
#include "tests/support/KeepingStore.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/SameBytes.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using Verdict = rewrite::journal::Verdict;
using Staleness = rewrite::journal::Staleness;
using Cause = rewrite::FileTransformError::Cause;

namespace {

// Where the listing found a journal's file.
enum class Where { AtItsPath, Moved, Gone };

// What the listing tells of a journal: where its file is, and the verdict a run on it reaches.
struct Listed {
    std::optional<Verdict::Kind> kind;
    std::optional<Staleness> staleness = std::nullopt;
    Where where = Where::AtItsPath;
    bool operator==(const Listed&) const = default;
};

[[maybe_unused]] void PrintTo(const Listed& listed, std::ostream* os)
{
    *os << "{kind " << (listed.kind ? static_cast<int>(*listed.kind) : -1) << ", staleness "
        << (listed.staleness ? static_cast<int>(*listed.staleness) : -1) << ", where "
        << static_cast<int>(listed.where) << "}";
}

Listed listed(const rewrite::journal::InterruptedRun& run)
{
    Listed l{run.verdict ? std::optional(run.verdict->kind) : std::nullopt,
             run.verdict ? run.verdict->staleness : std::nullopt,
             run.fileGone ? Where::Gone : run.movedTo.empty() ? Where::AtItsPath : Where::Moved};
    return l;
}

const Listed kPending{Verdict::Kind::Pending};
const Listed kLengthChanged{Verdict::Kind::Stale, Staleness::LengthChanged};

// A run on `file` cut off at its tenth write (or at write `write`), in windows of eight batches of
// one chunk (or of `windowBytes`, 0 for one window): its journal, in `state`, records the second
// window (the first, cut off at write 0).
void killedRun(const fs::path& file, const fs::path& state, int write = 9, std::size_t windowBytes = 8 * 4096)
{
    rewrite::TransformOptions options;
    options.batchBytes = 4096;
    options.journalWindowBytes = windowBytes;
    options.journalStore = rewrite::journal::folderStore(state);
    options.open = [write](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
        return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), write);
    };
    std::string password = "Pa55word";
    EXPECT_THROW(rewrite::TransformFile(file, password, options), testsupport::Killed);
}

TEST(InterruptedRuns, EachJournalSaysWhatBecameOfItsFile)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        Listed listed;
    };
    const std::vector<Case> cases = {
        {"Untouched", [](const fs::path&) {}, kPending},
        {"Deleted", [](const fs::path& file) { fs::remove(file); }, Listed{std::nullopt, std::nullopt, Where::Gone}},
        {"Replaced",
         [](const fs::path& file) {
             // Made beside it first, so that it cannot get the old file's inode.
             testsupport::writeFile(file.string() + ".new", testsupport::readFile(file));
             fs::rename(file.string() + ".new", file);
         },
         Listed{Verdict::Kind::OnPathOnly}},
        {"Shortened", [](const fs::path& file) { fs::resize_file(file, 64 * 4096 - 1); }, kLengthChanged},
        // The first window was wholly transformed: its first chunk must hold its new bytes.
        {"FirstChunkRewritten",
         [](const fs::path& file) {
             std::string bytes = testsupport::readFile(file);
             bytes.replace(0, 10, "0123456789");
             testsupport::writeFile(file, bytes);
         },
         Listed{Verdict::Kind::Stale, Staleness::ContentsChanged}},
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
        EXPECT_EQ(listed(runs[0]), c.listed);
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

        std::vector<rewrite::Notice> notices;
        options.open = platform::openExistingForUpdate;
        options.notice = [&](const rewrite::Notice& notice) { notices.push_back(notice); };
        password = "Pa55word";
        rewrite::TransformFile(file, password, options);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].kind, rewrite::Notice::Kind::Finishing);
        EXPECT_GE(notices[0].percent, c.from);
        EXPECT_LE(notices[0].percent, c.to);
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
    std::map<std::string, std::optional<Verdict::Kind>> statuses;
    for (const auto& run : seen) {
        statuses[run.name] = listed(run).kind;
    }
    // A journal gets its name whole: an empty one is damaged, not a run that never began.
    EXPECT_EQ(statuses["empty.journal"], Verdict::Kind::Unreadable);
    EXPECT_EQ(statuses["folder.journal"], Verdict::Kind::Untrusted);
    statuses.erase("empty.journal");
    statuses.erase("folder.journal");
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses.begin()->second, Verdict::Kind::InProgress) << "the run's own journal";
}

// The one journal in `state`, its header changed by `change`, under the name of the file with
// `identity` (its own when none is given).
void rewriteJournal(const fs::path& state, const std::function<void(rewrite::journal::Header&)>& change,
                    std::optional<platform::FileIdentity> identity = std::nullopt)
{
    const auto store = rewrite::journal::folderStore(state);
    const std::vector<std::string> names = store->names();
    ASSERT_EQ(names.size(), 1u);
    const fs::path from = store->folder() / names[0];
    std::string bytes = testsupport::readFile(from);
    rewrite::journal::Contents contents;
    {
        const auto journal = platform::openExistingForReading(from);
        contents = rewrite::journal::readContents(*journal);
    }
    ASSERT_TRUE(contents.header);
    rewrite::journal::Header header = *contents.header;
    if (identity) {
        header.identity = *identity;
    }
    change(header);
    const std::vector<char> head = rewrite::journal::encodeHeader(header);
    ASSERT_LE(head.size(), contents.recordSlots.offset) << "the same path: the header keeps its size";
    bytes.replace(0, head.size(), head.data(), head.size());
    const fs::path to = store->folder() / (identity ? rewrite::journal::journalName(*identity) : names[0]);
    fs::remove(from);
    testsupport::writeFile(to, bytes);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace

namespace {

// What a run on a file with a journal does.
enum class Does {
    Finishes,          // it finishes the cut-off run
    FinishesPutBack,   // it finishes the cut-off run's put-back: the file is as before that run
    RunsAfresh,
    Refuses,
};

// Where the journals are: on a disk that can be written, or on one that has become read-only since
// the journal was made (a small tmpfs of the test's own, made read-only then: as root only).
enum class Disk { Writable, ReadOnly };

// The situations below on one kind of disk: the read-only ones need a mount of the test's own, and
// are skipped alone where there can be none.
class InterruptedRunsOn : public ::testing::TestWithParam<Disk> {};

// A journal and its file put into each situation: what the listing says of it, what a look at the
// file says, and what a run on the file does, with the journal's password and with another, are
// one and the same verdict.
TEST_P(InterruptedRunsOn, TheListingSaysWhatARunWouldDo)
{
    const std::string original = testsupport::patternBytes(64 * 4096);
    struct Case {
        const char* name;
        // Makes the situation from a fresh file `file`, with its journals in `state`; returns the
        // name a run then takes.
        std::function<fs::path(const fs::path& file, const fs::path& state)> make;
        Listed listed;
        Verdict::Kind verdict;
        Does same;
        Does other;
        Cause refusal;   // where a run refuses
        Disk disk = Disk::Writable;
    };
    const auto cutOff = [](const fs::path& file, const fs::path& state) {
        killedRun(file, state);
        return file;
    };
    // A run on the file in one window killed, the file deleted and a new one made, with its bytes
    // but ten far beyond where the run got, that the system gives the deleted file's inode (the
    // journal then has the new file's identity as its name and in its header, as here): the
    // journal as it was made, with the deleted file's birth time, or as an earlier build made it,
    // with none.
    const auto newFileOnADeletedFilesInode = [&original](bool birthTime) {
        return [&original, birthTime](const fs::path& file, const fs::path& state) {
            killedRun(file, state, 9, 0);
            // Inode times move on by the system's clock tick, a few milliseconds at most.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const fs::path y = file.parent_path() / "new.bin";
            std::string bytes = original;
            bytes.replace(40 * 4096 + 100, 10, "0123456789");
            testsupport::writeFile(y, bytes);
            fs::remove(file);
            rewriteJournal(
                state,
                [birthTime](rewrite::journal::Header& header) {
                    if (!birthTime) {
                        header.birth = 0;
                    }
                },
                platform::identityOf(y));
            return y;
        };
    };
    // Where the temporary folder's file system keeps no birth time (or the system gives none, as
    // under Wine), a journal has none to record either.
    const bool birthTimesKept = [&] {
        testsupport::TempDir dir;
        testsupport::writeFile(dir.file("born.bin"), "x");
        return platform::openExistingForReading(dir.file("born.bin"))->birthTime().has_value();
    }();
    const Listed kNotShownSame{Verdict::Kind::Stale, Staleness::NotShownSame, Where::Moved};
    const std::vector<Case> cases = {
        {"Pending", cutOff, kPending, Verdict::Kind::Pending, Does::Finishes, Does::Refuses,
         Cause::EarlierRunOtherPassword},
        {"Moved",
         [&](const fs::path& file, const fs::path& state) {
             cutOff(file, state);
             fs::rename(file, file.parent_path() / "moved.bin");
             return file.parent_path() / "moved.bin";
         },
         Listed{Verdict::Kind::Pending, std::nullopt, Where::Moved}, Verdict::Kind::Pending, Does::Finishes, Does::Refuses, Cause::EarlierRunOtherPassword},
        {"ChangedNothing",
         [](const fs::path& file, const fs::path& state) {
             killedRun(file, state, 0);
             return file;
         },
         Listed{Verdict::Kind::ChangedNothing}, Verdict::Kind::ChangedNothing, Does::RunsAfresh, Does::RunsAfresh, Cause::Open},
        {"Ended",
         [](const fs::path& file, const fs::path& state) {
             rewrite::TransformOptions keeping;
             keeping.journalStore = std::make_shared<testsupport::KeepingStore>(state);
             std::string password = "Pa55word";
             rewrite::TransformFile(file, password, keeping);
             return file;
         },
         Listed{Verdict::Kind::Ended}, Verdict::Kind::Ended, Does::RunsAfresh, Does::RunsAfresh, Cause::Open},
        // A run that had ended, its journal on a disk that became read-only: the run does what it
        // is asked, and says the journal could not be cleared (it stays, and is listed again).
        {"EndedOnAReadOnlyDisk",
         [](const fs::path& file, const fs::path& state) {
             rewrite::TransformOptions keeping;
             keeping.journalStore = std::make_shared<testsupport::KeepingStore>(state);
             std::string password = "Pa55word";
             rewrite::TransformFile(file, password, keeping);
             return file;
         },
         Listed{Verdict::Kind::Ended}, Verdict::Kind::Ended, Does::RunsAfresh, Does::RunsAfresh, Cause::Open,
         Disk::ReadOnly},
        {"Shortened",
         [&](const fs::path& file, const fs::path& state) {
             cutOff(file, state);
             fs::resize_file(file, 64 * 4096 - 1);
             return file;
         },
         kLengthChanged, Verdict::Kind::Stale, Does::Refuses, Does::Refuses, Cause::JournalRefused},
        // Emptied: a file of no bytes is judged like any other, its length changed.
        {"Emptied",
         [&](const fs::path& file, const fs::path& state) {
             cutOff(file, state);
             fs::resize_file(file, 0);
             return file;
         },
         kLengthChanged, Verdict::Kind::Stale, Does::Refuses, Does::Refuses, Cause::JournalRefused},
        {"FirstChunkRewritten",
         [&](const fs::path& file, const fs::path& state) {
             cutOff(file, state);
             std::string bytes = testsupport::readFile(file);
             bytes.replace(0, 10, "0123456789");
             testsupport::writeFile(file, bytes);
             return file;
         },
         Listed{Verdict::Kind::Stale, Staleness::ContentsChanged}, Verdict::Kind::Stale, Does::Refuses, Does::Refuses,
         Cause::JournalRefused},
        // Other bytes of the same length in a file of one window: nothing the journal can check
        // without the password matches.
        {"NothingMatches",
         [](const fs::path& file, const fs::path& state) {
             testsupport::writeFile(file, testsupport::patternBytes(5000));
             killedRun(file, state, 0);
             testsupport::writeFile(file, testsupport::randomBytes(5000, 3));
             return file;
         },
         Listed{Verdict::Kind::Stale, Staleness::NothingMatches}, Verdict::Kind::Stale, Does::Refuses, Does::Refuses,
         Cause::JournalRefused},
        {"Replaced",
         [&](const fs::path& file, const fs::path& state) {
             cutOff(file, state);
             testsupport::writeFile(file.string() + ".new", testsupport::readFile(file));
             fs::rename(file.string() + ".new", file);
             return file;
         },
         Listed{Verdict::Kind::OnPathOnly}, Verdict::Kind::OnPathOnly, Does::Refuses, Does::Refuses, Cause::JournalRefused},
        {"Damaged",
         [&](const fs::path& file, const fs::path& state) {
             cutOff(file, state);
             for (const auto& entry : fs::directory_iterator(state)) {
                 fs::resize_file(entry.path(), 150);
             }
             return file;
         },
         Listed{Verdict::Kind::Unreadable}, Verdict::Kind::Unreadable, Does::Refuses, Does::Refuses, Cause::JournalRefused},
        // What has the deleted file's identity now was born since: that file is gone.
        {"NewFileOnADeletedFilesInode", newFileOnADeletedFilesInode(true),
         birthTimesKept ? Listed{Verdict::Kind::Stale, Staleness::BornSince, Where::Gone} : kNotShownSame,
         Verdict::Kind::Stale, Does::Refuses, Does::Refuses,
         Cause::JournalRefused},
        // Not on the journal's path, with a piece that holds neither state: not taken for a tear.
        {"NewFileOnADeletedFilesInodeNoBirthTime", newFileOnADeletedFilesInode(false), kNotShownSame,
         Verdict::Kind::Stale, Does::Refuses, Does::Refuses, Cause::JournalRefused},
        // A second stop cut the put-back short: the journal stays, to finish the put-back.
        {"StoppedTwice",
         [](const fs::path& file, const fs::path& state) {
             rewrite::TransformOptions options;
             options.batchBytes = 4096;
             options.journalWindowBytes = 8 * 4096;
             options.journalStore = rewrite::journal::folderStore(state);
             int batches = 0;
             int polls = 0;
             options.progress = [&](std::uint64_t, std::uint64_t) { ++batches; };
             // Stopped in the third window; two batches go back, then the second stop.
             options.stop = [&] {
                 if (batches < 20) {
                     return rewrite::StopRequest::None;
                 }
                 return ++polls > 3 ? rewrite::StopRequest::Abandon : rewrite::StopRequest::PutBack;
             };
             std::string password = "Pa55word";
             try {
                 rewrite::TransformFile(file, password, options);
                 ADD_FAILURE() << "not stopped";
             } catch (const rewrite::FileTransformError& e) {
                 EXPECT_EQ(e.transformedUpTo(), 18u * 4096) << e.what();
             }
             return file;
         },
         kPending, Verdict::Kind::Pending, Does::FinishesPutBack, Does::Refuses, Cause::EarlierRunOtherPassword},
        // A pending journal that cannot be written now: what it says stands (never "unreadable",
        // never to be cleared), and no run goes on until it can be written again.
        {"PendingOnAReadOnlyDisk", cutOff, kPending, Verdict::Kind::Pending, Does::Refuses, Does::Refuses,
         Cause::JournalRefused, Disk::ReadOnly},
        {"ChangedNothingOnAReadOnlyDisk",
         [](const fs::path& file, const fs::path& state) {
             killedRun(file, state, 0);
             return file;
         },
         Listed{Verdict::Kind::ChangedNothing}, Verdict::Kind::ChangedNothing, Does::Refuses, Does::Refuses, Cause::JournalRefused,
         Disk::ReadOnly},
    };
    std::string notTried;
    for (const Case& c : cases) {
        if (c.disk != GetParam()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        for (const std::string password : {"Pa55word", "0ther-pw"}) {
            SCOPED_TRACE(password);
            const Does does = password == "Pa55word" ? c.same : c.other;
            testsupport::TempDir dir;
            const fs::path state = dir.file("state");
            std::optional<testsupport::ScopedTmpfs> disk;
            if (c.disk == Disk::ReadOnly) {
                fs::create_directory(state);
                disk.emplace(state);
                if (!disk->mounted()) {
                    notTried += std::string(notTried.empty() ? "" : ", ") + c.name + " (" + disk->error() + ")";
                    break;
                }
            }
            fs::path file = dir.file("cut off.bin");
            testsupport::writeFile(file, original);
            file = c.make(file, state);
            if (disk) {
                ASSERT_TRUE(disk->makeReadOnly());
            }
            const std::string before = testsupport::readFile(file);

            const auto store = rewrite::journal::folderStore(state);
            const auto runs = rewrite::journal::listInterruptedRuns(*store);
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(listed(runs[0]), c.listed);
            ASSERT_TRUE(runs[0].verdict);
            EXPECT_EQ(runs[0].verdict->kind, c.verdict);
            EXPECT_EQ(runs[0].verdict->readOnly.has_value(), c.disk == Disk::ReadOnly);
            const std::optional<Verdict> looked =
                rewrite::journal::verdictFor(file, *platform::openExistingForReading(file), *store);
            ASSERT_TRUE(looked);
            EXPECT_EQ(looked->kind, c.verdict) << "a look at the file";
            EXPECT_EQ(looked->readOnly.has_value(), c.disk == Disk::ReadOnly);
            // The peek shows bytes only where a run would start from the file as it is; otherwise it
            // refuses on the same verdict.
            {
                rewrite::PeekOptions peek;
                peek.journalStore = store;
                std::string peekPassword = password;
                try {
                    rewrite::peekFirstBytes(file, peekPassword, 16, peek);
                    EXPECT_TRUE(c.verdict == Verdict::Kind::Ended ||
                                (c.verdict == Verdict::Kind::ChangedNothing && c.disk == Disk::Writable))
                        << "a look at bytes that are not one whole run's";
                } catch (const rewrite::PeekError& e) {
                    EXPECT_EQ(e.cause(), rewrite::PeekError::Cause::Journal) << e.what();
                    ASSERT_TRUE(e.verdict());
                    EXPECT_EQ(e.verdict()->kind, c.verdict) << "a look at the file refused";
                    EXPECT_EQ(e.verdict()->readOnly.has_value(), c.disk == Disk::ReadOnly);
                }
            }

            rewrite::TransformOptions options;
            options.journalStore = store;
            std::vector<rewrite::Notice> notices;
            options.notice = [&](const rewrite::Notice& notice) { notices.push_back(notice); };
            std::string working = password;
            try {
                const rewrite::TransformResult result = rewrite::TransformFile(file, working, options);
                ASSERT_NE(does, Does::Refuses) << "ran";
                ASSERT_TRUE(does == Does::Finishes || does == Does::RunsAfresh) << "said nothing of the earlier run";
                EXPECT_EQ(result.finishedEarlierRun.has_value(), does == Does::Finishes);
                const std::string expected = does == Does::Finishes
                                                 ? reference::transformedBytes(original, password)
                                                 : reference::transformedBytes(before, password);
                EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), expected));
                // Told as it is: removed, or where it cannot be, kept.
                const bool removable = c.disk == Disk::Writable;
                EXPECT_EQ(store->names().empty(), removable) << "the journal is gone";
                const auto told = std::find_if(notices.begin(), notices.end(), [](const rewrite::Notice& n) {
                    return n.kind == rewrite::Notice::Kind::EarlierRunEnded ||
                           n.kind == rewrite::Notice::Kind::EarlierRunChangedNothing;
                });
                if (does == Does::RunsAfresh) {
                    ASSERT_NE(told, notices.end()) << "the earlier run's journal went untold";
                    EXPECT_EQ(told->journalRemoved, removable);
                }
            } catch (const rewrite::FileTransformError& e) {
                if (does == Does::FinishesPutBack) {
                    EXPECT_EQ(e.cause(), Cause::EarlierPutBackFinished) << e.what();
                    EXPECT_EQ(e.fileState(), rewrite::FileTransformError::FileState::Unchanged);
                    EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), original));
                    EXPECT_TRUE(store->names().empty()) << "the journal is gone";
                    continue;
                }
                ASSERT_EQ(does, Does::Refuses) << "refused";
                EXPECT_EQ(e.cause(), c.refusal);
                ASSERT_TRUE(e.verdict()) << "a refusal without the verdict it was on";
                EXPECT_EQ(e.verdict()->kind, c.verdict);
                EXPECT_EQ(e.fileState(), rewrite::FileTransformError::FileState::Unchanged);
                EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), before)) << "changed";
                EXPECT_EQ(store->names().size(), 1u) << "the journal is kept";
            }
        }
    }
    if (!notTried.empty()) {
        GTEST_SKIP() << "a read-only disk of the test's own is a tmpfs mount, which needs root: not tried: "
                     << notTried;
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, InterruptedRunsOn, ::testing::Values(Disk::Writable, Disk::ReadOnly),
                         [](const ::testing::TestParamInfo<Disk>& info) {
                             return info.param == Disk::Writable ? "Writable" : "ReadOnly";
                         });

} // namespace
