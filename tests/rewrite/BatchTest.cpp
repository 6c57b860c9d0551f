#include "platform/StateFolder.h"
#include "rewrite/batch/Batch.h"

#include "ReferenceCipher.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using rewrite::batch::BatchFile;
using rewrite::batch::BatchOptions;
using rewrite::batch::FileOutcome;
using rewrite::batch::Found;
using testsupport::randomBytes;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

const std::string kPassword = "batch-password";

// What the walk found, as (kind, path relative to `base`) in order.
std::vector<std::pair<Found::Kind, std::string>> listed(const rewrite::batch::Walk& walk, const fs::path& base)
{
    std::vector<std::pair<Found::Kind, std::string>> out;
    for (const Found& f : walk.found) {
        out.emplace_back(f.kind, f.path.lexically_relative(base).generic_string());
    }
    return out;
}

std::vector<std::string> writeTree(const TempDir& dir, const std::vector<std::string>& names, std::size_t size = 3000)
{
    std::vector<std::string> contents;
    unsigned seed = 1;
    for (const std::string& name : names) {
        fs::create_directories((dir.path() / name).parent_path());
        contents.push_back(randomBytes(size + seed * 17, seed));
        writeFile(dir.path() / name, contents.back());
        ++seed;
    }
    return contents;
}

// The per-user state folder pointed at a folder of this test's own while it lives: a batch lists
// and keeps its journals there as it would in the user's, and never meets a journal that another
// test left behind for a file whose inode (file index) a file of this test now has. Such a journal
// is stale to that file, and its run is refused, as it should be.
class OwnStateFolder {
public:
    OwnStateFolder()
#ifndef _WIN32
        : saved_("XDG_STATE_HOME")
#endif
    {
#ifdef _WIN32
        wchar_t value[32768];
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, 32768);
        if (length > 0 && length < 32768) {
            saved_ = std::wstring(value, length);
        }
        SetEnvironmentVariableW(L"LOCALAPPDATA", dir_.path().c_str());
#else
        testsupport::setEnvironment("XDG_STATE_HOME", dir_.path().string());
#endif
    }
    ~OwnStateFolder()
    {
#ifdef _WIN32
        SetEnvironmentVariableW(L"LOCALAPPDATA", saved_ ? saved_->c_str() : nullptr);
#endif
    }
    OwnStateFolder(const OwnStateFolder&) = delete;
    OwnStateFolder& operator=(const OwnStateFolder&) = delete;

private:
    TempDir dir_{"brindlemox-state"};
#ifdef _WIN32
    std::optional<std::wstring> saved_;
#else
    testsupport::SavedVariable saved_;
#endif
};

} // namespace

#ifndef _WIN32
// The order, the one visit per file identity and what is skipped, on a real tree (links and
// folder modes as POSIX has them).
TEST(BatchWalk, ListsEachFileOnceInNameOrderAndTellsWhatItSkips)
{
    TempDir dir;
    writeTree(dir, {"top/b.txt", "top/a.txt", "top/sub/c.txt", "top/sub/deeper/d.txt", "top/zz/e.txt", "alone.txt"});
    fs::create_directory_symlink(dir.path() / "top/sub", dir.path() / "top/link-to-sub");
    fs::create_symlink(dir.path() / "alone.txt", dir.path() / "top/link-to-file");
    fs::create_hard_link(dir.path() / "top/a.txt", dir.path() / "top/hard-a.txt");
    const fs::path state = dir.path() / "top/state";
    fs::create_directories(state);
    writeFile(state / "x.journal", "not to be touched");

    const std::vector<fs::path> named = {dir.path() / "top", dir.path() / "top/sub/c.txt", dir.path() / "top",
                                         dir.path() / "alone.txt", dir.path() / "missing"};
    const auto walk = rewrite::batch::walkNamed(named, {.recursive = true, .stateFolder = state});

    using K = Found::Kind;
    const std::vector<std::pair<Found::Kind, std::string>> expected = {
        {K::File, "top/a.txt"},
        {K::File, "top/b.txt"},
        {K::SameFile, "top/hard-a.txt"},
        {K::Link, "top/link-to-file"},
        {K::Link, "top/link-to-sub"},
        {K::StateFolder, "top/state"},
        {K::File, "top/sub/c.txt"},
        {K::File, "top/sub/deeper/d.txt"},
        {K::File, "top/zz/e.txt"},
        {K::SameFile, "top/sub/c.txt"},
        {K::SameFile, "top"},
        {K::File, "alone.txt"},
        {K::Missing, "missing"},
    };
    EXPECT_EQ(listed(walk, dir.path()), expected);
    EXPECT_EQ(walk.files, 6u);
    EXPECT_EQ(walk.found[2].sameAs, dir.path() / "top/a.txt");
    EXPECT_EQ(walk.found[9].sameAs, dir.path() / "top/sub/c.txt");
    EXPECT_FALSE(walk.found[12].systemReason.empty());
    std::uint64_t bytes = 0;
    for (const BatchFile& f : rewrite::batch::filesOf(walk)) {
        bytes += fs::file_size(f.path);
    }
    EXPECT_EQ(walk.bytes, bytes);
}

#endif

TEST(BatchWalk, AFolderWithoutRecursiveIsSkippedAndAStateFolderNamedIsNotWalked)
{
    TempDir dir;
    writeTree(dir, {"f/a.txt", "state/j/x.journal"});
    const fs::path state = dir.path() / "state";
    using K = Found::Kind;

    const auto plain = rewrite::batch::walkNamed({dir.path() / "f"}, {.recursive = false, .stateFolder = state});
    EXPECT_EQ(listed(plain, dir.path()), (std::vector<std::pair<K, std::string>>{{K::Folder, "f"}}));

    const auto named = rewrite::batch::walkNamed({state, state / "j"}, {.recursive = true, .stateFolder = state});
    EXPECT_EQ(listed(named, dir.path()),
              (std::vector<std::pair<K, std::string>>{{K::StateFolder, "state"}, {K::StateFolder, "state/j"}}));
    EXPECT_EQ(named.files, 0u);
}

#ifndef _WIN32
TEST(BatchWalk, AnUnreadableFolderIsToldAndTheRestWalked)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    TempDir dir;
    writeTree(dir, {"f/closed/a.txt", "f/open/b.txt"});
    fs::permissions(dir.path() / "f/closed", fs::perms::none);
    const auto walk = rewrite::batch::walkNamed({dir.path() / "f"}, {.recursive = true, .stateFolder = {}});
    fs::permissions(dir.path() / "f/closed", fs::perms::owner_all);
    using K = Found::Kind;
    EXPECT_EQ(listed(walk, dir.path()),
              (std::vector<std::pair<K, std::string>>{{K::Unreadable, "f/closed"}, {K::File, "f/open/b.txt"}}));
}

#endif

// Every file rewritten to the closed form, each told once, the progress reaching the totals: one
// at a time and several in flight.
class BatchRun : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BatchRun, RewritesEveryFileAndTellsEachOnce)
{
    TempDir dir;
    const OwnStateFolder state;
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
        names.push_back("f" + std::to_string(i) + ".bin");
    }
    const std::vector<std::string> before = writeTree(dir, names);
    const auto walk = rewrite::batch::walkNamed({dir.path()}, {.recursive = true, .stateFolder = {}});
    const std::vector<BatchFile> files = rewrite::batch::filesOf(walk);
    ASSERT_EQ(files.size(), names.size());

    std::mutex lock;
    std::multiset<std::size_t> told;
    rewrite::batch::BatchProgress last;
    std::atomic<int> inCallback{0};
    BatchOptions options;
    options.inFlight = GetParam();
    options.fileDone = [&](const FileOutcome& outcome) {
        EXPECT_EQ(++inCallback, 1) << "told two at once";
        EXPECT_EQ(outcome.kind, FileOutcome::Kind::Transformed) << outcome.path;
        const std::lock_guard guard(lock);
        told.insert(outcome.index);
        --inCallback;
    };
    options.progress = [&](const rewrite::batch::BatchProgress& p) {
        EXPECT_GE(p.bytesDone, last.bytesDone);
        EXPECT_LE(p.bytesDone, p.bytesTotal);
        last = p;
    };
    const auto counts = rewrite::batch::runBatch(files, kPassword, options);
    EXPECT_EQ(counts.transformed, names.size());
    EXPECT_EQ(counts.failed + counts.stopped + counts.notReached + counts.changedSinceLook, 0u);
    EXPECT_EQ(told.size(), names.size());
    EXPECT_EQ(std::set<std::size_t>(told.begin(), told.end()).size(), names.size());
    EXPECT_EQ(last.filesDone, names.size());
    EXPECT_EQ(last.bytesDone, walk.bytes);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(readFile(dir.path() / names[i]), reference::transformedBytes(before[i], kPassword)) << names[i];
    }
    // Each run's journal made of an earlier run's, none of them is left: no journal, no draft, no
    // spare.
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(platform::stateFolder(), ec)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

INSTANTIATE_TEST_SUITE_P(InFlight, BatchRun, ::testing::Values(1u, 4u));

#ifndef _WIN32
// The spare journal files a batch keeps are named after its process: those a crashed batch left
// are removed by the next batch, those of a process that still runs are left to it.
TEST(BatchRunSpares, ThoseOfAProcessThatEndedAreRemovedByTheNextBatch)
{
    TempDir dir;
    const OwnStateFolder state;
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    std::filesystem::create_directories(platform::stateFolder());
    std::filesystem::permissions(platform::stateFolder(), std::filesystem::perms::owner_all);
    const std::string ended = "spare-" + std::to_string(child) + "-1-0.journal.spare";
    const std::string running = "spare-1-1-0.journal.spare";   // init's, say
    writeFile(platform::stateFolder() / ended, "left by a crash");
    writeFile(platform::stateFolder() / running, "in use");
    const std::vector<std::string> before = writeTree(dir, {"a.bin", "b.bin"});

    const auto counts = rewrite::batch::runBatch(
        rewrite::batch::filesOf(rewrite::batch::walkNamed({dir.path()}, {.recursive = true, .stateFolder = {}})),
        kPassword, {});
    EXPECT_EQ(counts.transformed, 2u);
    EXPECT_FALSE(std::filesystem::exists(platform::stateFolder() / ended));
    EXPECT_TRUE(std::filesystem::exists(platform::stateFolder() / running));
}
#endif

// A stop puts back the file in hand and touches no further file: asked during the second file,
// the first stays transformed, the second is put back, the rest are not reached.
TEST(BatchRunStop, PutsBackTheFileInHandAndTouchesNoFurtherFile)
{
    TempDir dir;
    const OwnStateFolder state;
    const std::vector<std::string> names = {"a.bin", "b.bin", "c.bin", "d.bin"};
    const std::vector<std::string> before = writeTree(dir, names, 200000);
    const std::vector<BatchFile> files =
        rewrite::batch::filesOf(rewrite::batch::walkNamed({dir.path()}, {.recursive = true, .stateFolder = {}}));

    std::atomic<bool> stop{false};
    std::vector<FileOutcome> outcomes;
    BatchOptions options;
    options.inFlight = 1;
    options.batchBytes = 4096;
    options.stop = [&] { return stop ? rewrite::StopRequest::PutBack : rewrite::StopRequest::None; };
    options.progress = [&](const rewrite::batch::BatchProgress& p) {
        if (p.filesDone == 1 && p.bytesDone > before[0].size() + 50000) {
            stop = true;
        }
    };
    options.fileDone = [&](const FileOutcome& outcome) { outcomes.push_back(outcome); };
    const auto counts = rewrite::batch::runBatch(files, kPassword, options);

    EXPECT_TRUE(counts.stopRequested);
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].kind, FileOutcome::Kind::Transformed);
    EXPECT_EQ(outcomes[1].kind, FileOutcome::Kind::Stopped);
    ASSERT_TRUE(outcomes[1].error);
    EXPECT_EQ(outcomes[1].error->fileState(), rewrite::FileTransformError::FileState::Unchanged);
    EXPECT_EQ(outcomes[2].kind, FileOutcome::Kind::NotReached);
    EXPECT_EQ(outcomes[3].kind, FileOutcome::Kind::NotReached);
    EXPECT_EQ(counts.transformed, 1u);
    EXPECT_EQ(counts.stopped, 1u);
    EXPECT_EQ(counts.notReached, 2u);
    EXPECT_EQ(readFile(dir.path() / "a.bin"), reference::transformedBytes(before[0], kPassword));
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_EQ(readFile(dir.path() / names[i]), before[i]) << names[i];
    }
}

// A file changed, replaced or gone since the walk is told and not touched; one locked by another
// run fails alone; the batch goes on.
TEST(BatchRunBadInput, AFileChangedGoneOrInUseIsToldAndTheBatchGoesOn)
{
    TempDir dir;
    const OwnStateFolder state;
    const std::vector<std::string> names = {"changed.bin", "gone.bin", "locked.bin", "fine.bin"};
    const std::vector<std::string> before = writeTree(dir, names);
    const std::vector<BatchFile> files =
        rewrite::batch::filesOf(rewrite::batch::walkNamed({dir.path()}, {.recursive = true, .stateFolder = {}}));
    // (In name order: changed, fine, gone, locked.)
    writeFile(dir.path() / "changed.bin", before[0] + "more");
    fs::remove(dir.path() / "gone.bin");
    const auto holder = platform::openExistingForUpdate(dir.path() / "locked.bin");

    std::map<std::string, FileOutcome> outcomes;
    BatchOptions options;
    options.inFlight = 2;
    options.fileDone = [&](const FileOutcome& o) { outcomes[o.path.filename().string()] = o; };
    const auto counts = rewrite::batch::runBatch(files, kPassword, options);

    EXPECT_EQ(outcomes.at("changed.bin").kind, FileOutcome::Kind::ChangedSinceLook);
    EXPECT_TRUE(outcomes.at("changed.bin").now);
    EXPECT_EQ(outcomes.at("gone.bin").kind, FileOutcome::Kind::ChangedSinceLook);
    EXPECT_FALSE(outcomes.at("gone.bin").now);
    EXPECT_EQ(outcomes.at("locked.bin").kind, FileOutcome::Kind::Failed);
    ASSERT_TRUE(outcomes.at("locked.bin").error);
    EXPECT_EQ(outcomes.at("locked.bin").error->cause(), rewrite::FileTransformError::Cause::InUse);
    EXPECT_EQ(outcomes.at("fine.bin").kind, FileOutcome::Kind::Transformed);
    EXPECT_EQ(counts.changedSinceLook, 2u);
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_EQ(counts.transformed, 1u);
    EXPECT_EQ(readFile(dir.path() / "changed.bin"), before[0] + "more");
    EXPECT_EQ(readFile(dir.path() / "locked.bin"), before[2]);
    EXPECT_EQ(readFile(dir.path() / "fine.bin"), reference::transformedBytes(before[3], kPassword));
}

TEST(BatchLook, LooksAtEachFileInOrderAndJudgesTheMajority)
{
    std::vector<fs::path> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back("file" + std::to_string(i));
    }
    const auto looks = rewrite::batch::lookAtEach(
        files, kPassword,
        [](const fs::path& file, const std::string& password) {
            EXPECT_EQ(password, kPassword);
            return file.string().size() % 2 == 0 ? 0 : 2;   // "fileN" odd, "fileNN" even
        },
        4);
    ASSERT_EQ(looks.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(looks[i], i < 10 ? 2 : 0) << i;
    }
    EXPECT_FALSE(rewrite::batch::mostlyDoubtful(looks));
    EXPECT_FALSE(rewrite::batch::mostlyDoubtful({}));
    EXPECT_FALSE(rewrite::batch::mostlyDoubtful({0, 1}));   // as many right as doubtful
    EXPECT_TRUE(rewrite::batch::mostlyDoubtful({1, 0, 3}));
}

#ifndef _WIN32
// No file is listed twice, with the walk remembering only folders, files named and files with
// more than one name: each case's entries, streamed one at a time, are the same as the list's.
TEST(BatchWalkStream, EachFileOnceHoweverItIsMetAgain)
{
    TempDir dir;
    writeTree(dir, {"top/a.txt", "top/b.txt", "top/sub/c.txt", "other/o.txt"});
    fs::create_hard_link(dir.path() / "top/a.txt", dir.path() / "other/hard-a.txt");
    fs::create_directory_symlink(dir.path() / "top", dir.path() / "via-link");
    const fs::path state = dir.path() / "state";
    fs::create_directories(state);
    using K = Found::Kind;
    using Entries = std::vector<std::pair<K, std::string>>;
    struct Case {
        const char* what;
        std::vector<std::string> named;
        Entries expected;
        std::vector<std::string> sameAs;   // for each SameFile in order, the first name
    };
    const std::vector<Case> cases = {
        {"a folder named twice", {"top", "top"},
         {{K::File, "top/a.txt"}, {K::File, "top/b.txt"}, {K::File, "top/sub/c.txt"}, {K::SameFile, "top"}},
         {"top"}},
        {"a file named, then its folder", {"top/b.txt", "top"},
         {{K::File, "top/b.txt"}, {K::File, "top/a.txt"}, {K::SameFile, "top/b.txt"}, {K::File, "top/sub/c.txt"}},
         {"top/b.txt"}},
        {"a folder, then a file below it spelled otherwise", {"top", "top/sub/../b.txt"},
         {{K::File, "top/a.txt"}, {K::File, "top/b.txt"}, {K::File, "top/sub/c.txt"}, {K::SameFile, "top/sub/../b.txt"}},
         {"top/b.txt"}},
        {"a folder, then a file in it through a linked folder", {"top", "via-link/sub/c.txt"},
         {{K::File, "top/a.txt"}, {K::File, "top/b.txt"}, {K::File, "top/sub/c.txt"}, {K::SameFile, "via-link/sub/c.txt"}},
         {"top/sub/c.txt"}},
        {"a folder inside one named after it", {"top/sub", "top"},
         {{K::File, "top/sub/c.txt"}, {K::File, "top/a.txt"}, {K::File, "top/b.txt"}, {K::SameFile, "top/sub"}},
         {"top/sub"}},
        {"hard links in two folders", {"top", "other"},
         {{K::File, "top/a.txt"}, {K::File, "top/b.txt"}, {K::File, "top/sub/c.txt"}, {K::SameFile, "other/hard-a.txt"},
          {K::File, "other/o.txt"}},
         {"top/a.txt"}},
        {"a hard link named, then the folder of its other name", {"other/hard-a.txt", "top/sub", "top"},
         {{K::File, "other/hard-a.txt"}, {K::File, "top/sub/c.txt"}, {K::SameFile, "top/a.txt"}, {K::File, "top/b.txt"},
          {K::SameFile, "top/sub"}},
         {"other/hard-a.txt", "top/sub"}},
    };
    for (const Case& c : cases) {
        std::vector<fs::path> named;
        for (const std::string& name : c.named) {
            named.push_back(dir.path() / name);
        }
        rewrite::batch::WalkStream stream(named, {.recursive = true, .stateFolder = state});
        Entries streamed;
        std::vector<std::string> sameAs;
        while (const std::optional<Found> f = stream.next()) {
            streamed.emplace_back(f->kind, f->path.lexically_relative(dir.path()).generic_string());
            if (f->kind == K::SameFile) {
                sameAs.push_back(f->sameAs.lexically_relative(dir.path()).generic_string());
            }
        }
        EXPECT_EQ(streamed, c.expected) << c.what;
        EXPECT_EQ(sameAs, c.sameAs) << c.what;
        EXPECT_EQ(listed(rewrite::batch::walkNamed(named, {.recursive = true, .stateFolder = state}), dir.path()),
                  c.expected)
            << c.what;
    }
}
#endif

namespace {

// Files handed out one at a time, with how far ahead of the told ones the run asks.
class CountingSource final : public rewrite::batch::FileSource {
public:
    CountingSource(std::vector<BatchFile> files, const std::atomic<std::size_t>& told)
        : files_(std::move(files)), told_(told)
    {
    }
    std::optional<BatchFile> next() override
    {
        ++asked;
        return give();
    }
    std::optional<BatchFile> nextNotReached() override
    {
        ++askedNotReached;
        return give();
    }
    std::size_t aheadMost = 0;
    std::size_t asked = 0;
    std::size_t askedNotReached = 0;

private:
    std::optional<BatchFile> give()
    {
        if (given_ >= files_.size()) {
            return std::nullopt;
        }
        aheadMost = std::max(aheadMost, given_ - told_);
        return files_[given_++];
    }
    std::vector<BatchFile> files_;
    const std::atomic<std::size_t>& told_;
    std::size_t given_ = 0;
};

} // namespace

// A streaming run takes its files as it goes, never more than a few per file in flight ahead of
// the ones told; tells every one in order, the ones passed over included; and after a stop takes
// the rest only to tell them not reached.
TEST(BatchRunStream, TakesFilesAsItGoesAndTellsThemInOrder)
{
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        names.push_back("f" + std::to_string(100 + i) + ".bin");
    }
    const std::vector<std::string> before = writeTree(dir, names, 500);

    for (const std::size_t inFlight : {std::size_t{1}, std::size_t{3}}) {
#ifdef _WIN32
        if (inFlight > 1) {
            continue;   // several in flight are run one at a time on Windows
        }
#endif
        SCOPED_TRACE(inFlight);
        // (Walked again each round: the round before changed the files, and put them back.)
        std::vector<BatchFile> files =
            rewrite::batch::filesOf(rewrite::batch::walkNamed({dir.path()}, {.recursive = true, .stateFolder = {}}));
        ASSERT_EQ(files.size(), names.size());
        for (std::size_t i = 0; i < files.size(); i += 7) {
            files[i].passOver = 3;
        }
        std::atomic<std::size_t> told{0};
        CountingSource source(files, told);
        std::vector<FileOutcome> outcomes;
        BatchOptions options;
        options.inFlight = inFlight;
        options.stop = [&] { return told >= 40 ? rewrite::StopRequest::PutBack : rewrite::StopRequest::None; };
        options.fileDone = [&](const FileOutcome& o) {
            outcomes.push_back(o);
            ++told;
        };
        const auto counts = rewrite::batch::runBatch(source, {.files = files.size(), .bytes = 0}, kPassword, options);

        ASSERT_EQ(outcomes.size(), files.size());
        EXPECT_LE(source.aheadMost, 4 * inFlight + inFlight);
        EXPECT_GT(source.askedNotReached, 0u);
        EXPECT_TRUE(counts.stopRequested);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            EXPECT_EQ(outcomes[i].index, i);
            EXPECT_EQ(outcomes[i].path, files[i].path);
            const bool reached = outcomes[i].kind != FileOutcome::Kind::NotReached;
            if (files[i].passOver != 0 && reached) {
                EXPECT_EQ(outcomes[i].kind, FileOutcome::Kind::PassedOver) << i;
                EXPECT_EQ(outcomes[i].passedOver, 3) << i;
            }
            if (i < 40) {
                EXPECT_TRUE(reached) << i;
            }
            // Every file is transformed or as it was; a file passed over or not reached is as it was.
            EXPECT_TRUE(readFile(files[i].path) == (outcomes[i].kind == FileOutcome::Kind::Transformed
                                                        ? reference::transformedBytes(before[i], kPassword)
                                                        : before[i]))
                << i << " told as " << static_cast<int>(outcomes[i].kind);
        }
        EXPECT_EQ(counts.transformed + counts.passedOver + counts.notReached + counts.stopped, files.size());
        EXPECT_GE(counts.passedOver, 6u);   // 0, 7, ..., 35 at least: all reached
        // Back as they were for the second round: transform the transformed ones once more.
        std::vector<BatchFile> again;
        for (const FileOutcome& o : outcomes) {
            if (o.kind == FileOutcome::Kind::Transformed) {
                again.push_back({.path = files[o.index].path, .stamp = std::nullopt, .size = files[o.index].size});
            }
        }
        BatchOptions back;
        back.inFlight = 1;
        rewrite::batch::runBatch(again, kPassword, back);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(readFile(dir.path() / names[i]), before[i]) << names[i];
    }
}
