#include "platform/StateFolder.h"
#include "rewrite/batch/Batch.h"
#include "rewrite/batch/ResultNames.h"

#include "ReferenceCipher.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/SwapAtOpen.h"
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

namespace {

// The two destinations of a run: every file rewritten in place, or each one's result written into
// a folder of results under its place there, the file itself left as it was.
enum class Destination { InPlace, IntoFolder };

std::string nameOf(const ::testing::TestParamInfo<Destination>& info)
{
    return info.param == Destination::InPlace ? "InPlace" : "IntoFolder";
}

// The files of a walk of `dir`'s folder "in", each with where its result goes.
std::vector<BatchFile> filesFor(const TempDir& dir, Destination destination)
{
    const fs::path results = dir.path() / "out";
    std::vector<BatchFile> files;
    for (const Found& found : rewrite::batch::walkNamed({dir.path() / "in"}, {.recursive = true, .stateFolder = {}}).found) {
        if (found.kind != Found::Kind::File) {
            continue;
        }
        files.push_back({.path = found.path,
                         .stamp = found.stamp,
                         .size = found.stamp.size,
                         .identity = found.stamp.identity,
                         .output = destination == Destination::InPlace ? fs::path()
                                                                       : rewrite::batch::resultNameOf(results, found.place)});
    }
    return files;
}

BatchOptions optionsFor(const TempDir& dir, Destination destination)
{
    BatchOptions options;
    if (destination == Destination::IntoFolder) {
        fs::create_directories(dir.path() / "out");
        options.resultsFolder = dir.path() / "out";
    }
    return options;
}

// Whether `file` was done with `password`: rewritten in place, or its result whole under its name
// and the file as it was (`before`).
::testing::AssertionResult done(const BatchFile& file, const std::string& before)
{
    const std::string expected = reference::transformedBytes(before, kPassword);
    if (file.output.empty()) {
        return readFile(file.path) == expected ? ::testing::AssertionSuccess()
                                               : ::testing::AssertionFailure() << file.path << " not transformed";
    }
    if (readFile(file.path) != before) {
        return ::testing::AssertionFailure() << file.path << " changed";
    }
    return fs::exists(file.output) && readFile(file.output) == expected
               ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure() << file.output << " is not the whole result";
}

// Whether `file` was left alone: as it was, and nothing under its result's name nor its temporary one.
::testing::AssertionResult untouched(const BatchFile& file, const std::string& before)
{
    if (readFile(file.path) != before) {
        return ::testing::AssertionFailure() << file.path << " changed";
    }
    if (!file.output.empty() && (fs::exists(file.output) || fs::exists(rewrite::temporaryNameFor(file.output)))) {
        return ::testing::AssertionFailure() << "something is left under " << file.output;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// Every file done to the closed form, each told once, the progress reaching the totals: one at a
// time and several in flight, in place and into a folder (the folders below it made as needed).
class BatchRun : public ::testing::TestWithParam<std::tuple<Destination, std::size_t>> {};

TEST_P(BatchRun, DoesEveryFileAndTellsEachOnce)
{
    const auto [destination, inFlight] = GetParam();
    TempDir dir;
    const OwnStateFolder state;
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
        names.push_back("in/" + std::string(i % 3 == 0 ? "sub/" : "") + "f" + std::to_string(i) + ".bin");
    }
    writeTree(dir, names);
    const std::vector<BatchFile> files = filesFor(dir, destination);
    ASSERT_EQ(files.size(), names.size());
    std::vector<std::string> before;
    std::uint64_t bytes = 0;
    for (const BatchFile& file : files) {
        before.push_back(readFile(file.path));
        bytes += file.size;
    }

    std::mutex lock;
    std::multiset<std::size_t> told;
    rewrite::batch::BatchProgress last;
    std::atomic<int> inCallback{0};
    BatchOptions options = optionsFor(dir, destination);
    options.inFlight = inFlight;
    options.fileDone = [&](const FileOutcome& outcome) {
        EXPECT_EQ(++inCallback, 1) << "told two at once";
        EXPECT_EQ(outcome.kind, FileOutcome::Kind::Transformed) << outcome.path;
        EXPECT_EQ(outcome.output, files[outcome.index].output);
        const std::lock_guard guard(lock);
        told.insert(outcome.index);
        --inCallback;
    };
    options.progress = [&](const rewrite::batch::BatchProgress& p) {
        EXPECT_GE(p.bytesDone, last.bytesDone);
        EXPECT_LE(p.bytesDone, p.bytesTotal);
        last = p;
    };
    const auto counts = rewrite::batch::runBatch(files, {kPassword}, options);
    EXPECT_EQ(counts.transformed, names.size());
    EXPECT_EQ(counts.failed + counts.stopped + counts.notReached + counts.changedSinceLook, 0u);
    EXPECT_EQ(told.size(), names.size());
    EXPECT_EQ(std::set<std::size_t>(told.begin(), told.end()).size(), names.size());
    EXPECT_EQ(last.filesDone, names.size());
    EXPECT_EQ(last.bytesDone, bytes);
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(done(files[i], before[i]));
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

INSTANTIATE_TEST_SUITE_P(Destinations, BatchRun,
                         ::testing::Combine(::testing::Values(Destination::InPlace, Destination::IntoFolder),
                                            ::testing::Values(1u, 4u)));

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
    writeTree(dir, {"in/a.bin", "in/b.bin"});

    const auto counts = rewrite::batch::runBatch(filesFor(dir, Destination::InPlace), {kPassword}, {});
    EXPECT_EQ(counts.transformed, 2u);
    EXPECT_FALSE(std::filesystem::exists(platform::stateFolder() / ended));
    EXPECT_TRUE(std::filesystem::exists(platform::stateFolder() / running));
}
#endif

class BatchRunEnds : public ::testing::TestWithParam<Destination> {};

// A stop puts back the file in hand (into a folder: removes what was written of its result) and
// touches no further file: asked during the second file, the first stays done, the second is as it
// was, the rest are not reached.
TEST_P(BatchRunEnds, AStopPutsBackTheFileInHandAndTouchesNoFurtherFile)
{
    TempDir dir;
    const OwnStateFolder state;
    writeTree(dir, {"in/a.bin", "in/b.bin", "in/c.bin", "in/d.bin"}, 200000);
    const std::vector<BatchFile> files = filesFor(dir, GetParam());
    std::vector<std::string> before;
    for (const BatchFile& file : files) {
        before.push_back(readFile(file.path));
    }

    std::atomic<bool> stop{false};
    std::vector<FileOutcome> outcomes;
    BatchOptions options = optionsFor(dir, GetParam());
    options.inFlight = 1;
    options.batchBytes = 4096;
    options.stop = [&] { return stop ? rewrite::StopRequest::PutBack : rewrite::StopRequest::None; };
    options.progress = [&](const rewrite::batch::BatchProgress& p) {
        if (p.filesDone == 1 && p.bytesDone > before[0].size() + 50000) {
            stop = true;
        }
    };
    options.fileDone = [&](const FileOutcome& outcome) { outcomes.push_back(outcome); };
    const auto counts = rewrite::batch::runBatch(files, {kPassword}, options);

    EXPECT_TRUE(counts.stopRequested);
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].kind, FileOutcome::Kind::Transformed);
    EXPECT_EQ(outcomes[1].kind, FileOutcome::Kind::Stopped);
    if (GetParam() == Destination::InPlace) {
        ASSERT_TRUE(outcomes[1].error);
        EXPECT_EQ(outcomes[1].error->fileState(), rewrite::FileTransformError::FileState::Unchanged);
    } else {
        ASSERT_TRUE(outcomes[1].intoError);
        EXPECT_EQ(outcomes[1].intoError->cause(), rewrite::TransformIntoError::Cause::Stopped);
    }
    EXPECT_EQ(outcomes[2].kind, FileOutcome::Kind::NotReached);
    EXPECT_EQ(outcomes[3].kind, FileOutcome::Kind::NotReached);
    EXPECT_EQ(counts.transformed, 1u);
    EXPECT_EQ(counts.stopped, 1u);
    EXPECT_EQ(counts.notReached, 2u);
    EXPECT_TRUE(done(files[0], before[0]));
    for (std::size_t i = 1; i < files.size(); ++i) {
        EXPECT_TRUE(untouched(files[i], before[i]));
    }
}

// A file changed, replaced or gone since the walk is told and not touched; one held by another run
// fails alone; the batch goes on.
TEST_P(BatchRunEnds, AFileChangedGoneOrInUseIsToldAndTheBatchGoesOn)
{
    TempDir dir;
    const OwnStateFolder state;
    writeTree(dir, {"in/changed.bin", "in/gone.bin", "in/locked.bin", "in/fine.bin"});
    const std::vector<BatchFile> files = filesFor(dir, GetParam());
    std::map<std::string, std::string> before;
    for (const BatchFile& file : files) {
        before[file.path.filename().string()] = readFile(file.path);
    }
    writeFile(dir.path() / "in/changed.bin", before["changed.bin"] + "more");
    fs::remove(dir.path() / "in/gone.bin");
    const auto holder = platform::openExistingForUpdate(dir.path() / "in/locked.bin");

    std::map<std::string, FileOutcome> outcomes;
    BatchOptions options = optionsFor(dir, GetParam());
    options.inFlight = 2;
    options.fileDone = [&](const FileOutcome& o) { outcomes[o.path.filename().string()] = o; };
    const auto counts = rewrite::batch::runBatch(files, {kPassword}, options);

    EXPECT_EQ(outcomes.at("changed.bin").kind, FileOutcome::Kind::ChangedSinceLook);
    EXPECT_TRUE(outcomes.at("changed.bin").now);
    EXPECT_EQ(outcomes.at("gone.bin").kind, FileOutcome::Kind::ChangedSinceLook);
    EXPECT_FALSE(outcomes.at("gone.bin").now);
    const FileOutcome& locked = outcomes.at("locked.bin");
    EXPECT_EQ(locked.kind, FileOutcome::Kind::Failed);
    if (GetParam() == Destination::InPlace) {
        ASSERT_TRUE(locked.error);
        EXPECT_EQ(locked.error->cause(), rewrite::FileTransformError::Cause::InUse);
    } else {
        ASSERT_TRUE(locked.intoError);
        ASSERT_EQ(locked.intoError->cause(), rewrite::TransformIntoError::Cause::Source);
        EXPECT_EQ(locked.intoError->source()->cause(), rewrite::PeekError::Cause::InUse);
    }
    EXPECT_EQ(outcomes.at("fine.bin").kind, FileOutcome::Kind::Transformed);
    EXPECT_EQ(counts.changedSinceLook, 2u);
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_EQ(counts.transformed, 1u);
    for (const BatchFile& file : files) {
        const std::string name = file.path.filename().string();
        if (name == "fine.bin") {
            EXPECT_TRUE(done(file, before[name]));
        } else if (name != "gone.bin") {
            EXPECT_TRUE(untouched(file, before[name] + (name == "changed.bin" ? "more" : ""))) << name;
        }
    }
}

// A file swapped for a link to a file outside at its open (after the walk, and after the look where
// there is one): the file outside is neither read into a result nor rewritten, and the file is
// told as changed since it was looked at.
TEST_P(BatchRunEnds, AFileSwappedForALinkAtItsOpenIsNotTouched)
{
    TempDir dir;
    const OwnStateFolder state;
    if (!testsupport::symbolicLinksCanBeMade(dir.path())) {
        GTEST_SKIP() << "no symbolic link can be made here";
    }
    writeTree(dir, {"in/a.bin", "in/b.bin", "outside/precious.bin"});
    const std::string precious = readFile(dir.path() / "outside/precious.bin");
    for (const bool looked : {true, false}) {
        SCOPED_TRACE(looked ? "with a look" : "without a look");
        std::vector<BatchFile> files = filesFor(dir, GetParam());
        if (!looked) {
            for (BatchFile& file : files) {
                file.stamp.reset();   // a run without a look: the walk's identity alone
            }
        }
        BatchOptions options = optionsFor(dir, GetParam());
        const platform::FileOpener swapFirst = [&, done = false](const fs::path& path) mutable {
            if (!done && path.filename() == "a.bin") {
                done = true;
                return testsupport::swapAtOpen(dir.path() / "outside/precious.bin", testsupport::SwapTo::Link,
                                               GetParam() == Destination::InPlace ? platform::FileOpener(platform::openExistingForUpdate)
                                                                                  : platform::FileOpener(platform::openExistingForSharedReading))(path);
            }
            return GetParam() == Destination::InPlace ? platform::openExistingForUpdate(path)
                                                      : platform::openExistingForSharedReading(path);
        };
        (GetParam() == Destination::InPlace ? options.open : options.read) = swapFirst;
        std::map<std::string, FileOutcome> outcomes;
        options.fileDone = [&](const FileOutcome& o) { outcomes[o.path.filename().string()] = o; };
        rewrite::batch::runBatch(files, {kPassword}, options);
        EXPECT_EQ(outcomes.at("a.bin").kind, FileOutcome::Kind::ChangedSinceLook);
        EXPECT_EQ(outcomes.at("b.bin").kind, FileOutcome::Kind::Transformed);
        EXPECT_EQ(readFile(dir.path() / "outside/precious.bin"), precious);
        if (GetParam() == Destination::IntoFolder) {
            EXPECT_FALSE(fs::exists(files[0].output)) << "no result of the file outside";
        }
        fs::remove(dir.path() / "in/a.bin");
        writeFile(dir.path() / "in/a.bin", "a file again");
        fs::remove_all(dir.path() / "out");
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, BatchRunEnds, ::testing::Values(Destination::InPlace, Destination::IntoFolder),
                         nameOf);

// Into a folder, a full disk part way through the second of three results: that one fails with
// nothing left under its name nor its temporary name, the others are written.
TEST(BatchRunInto, AFailedResultLeavesNothingAndTheOthersAreWritten)
{
    TempDir dir;
    const OwnStateFolder state;
    writeTree(dir, {"in/sub/f0", "in/sub/f1", "in/sub/f2"}, 5 * 4096);
    const std::vector<BatchFile> files = filesFor(dir, Destination::IntoFolder);
    std::vector<std::string> before;
    for (const BatchFile& file : files) {
        before.push_back(readFile(file.path));
    }
    BatchOptions options = optionsFor(dir, Destination::IntoFolder);
    options.inFlight = 1;
    options.create = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
        auto file = std::make_unique<testsupport::ForwardingFile>(platform::createNewForUpdate(path));
        if (path.filename().string().find("f1") != std::string::npos) {
            file->writes.failAt(0);
        }
        return file;
    };
    std::vector<FileOutcome> told;
    options.fileDone = [&](const FileOutcome& o) { told.push_back(o); };
    const auto counts = rewrite::batch::runBatch(files, {kPassword}, options);
    EXPECT_EQ(counts.transformed, 2u);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[1].kind, FileOutcome::Kind::Failed);
    ASSERT_TRUE(told[1].intoError);
    EXPECT_EQ(told[1].intoError->cause(), rewrite::TransformIntoError::Cause::Write);
    EXPECT_TRUE(done(files[0], before[0]));
    EXPECT_TRUE(untouched(files[1], before[1]));
    EXPECT_TRUE(done(files[2], before[2]));
}

// Into a folder that holds some results already: a file marked to replace its result replaces it,
// one that is not marked keeps the run's rule (here: refused, the file there kept), whatever the
// order they come in.
TEST(BatchRunInto, EachFileMayReplaceItsOwnResultAlone)
{
    TempDir dir;
    const OwnStateFolder state;
    writeTree(dir, {"in/f0", "in/f1", "in/f2"});
    std::vector<BatchFile> files = filesFor(dir, Destination::IntoFolder);
    ASSERT_EQ(files.size(), 3u);
    std::vector<std::string> before;
    for (const BatchFile& file : files) {
        before.push_back(readFile(file.path));
    }
    const BatchOptions options = optionsFor(dir, Destination::IntoFolder);
    writeFile(files[0].output, "an earlier result");
    writeFile(files[1].output, "another earlier result");
    files[0].existing = rewrite::batch::ExistingResult::Replace;
    std::vector<FileOutcome> told;
    BatchOptions telling = options;
    telling.fileDone = [&](const FileOutcome& o) { told.push_back(o); };
    const auto counts = rewrite::batch::runBatch(files, {kPassword}, telling);
    EXPECT_EQ(counts.transformed, 2u);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_TRUE(done(files[0], before[0]));
    EXPECT_EQ(told[1].kind, FileOutcome::Kind::Failed);
    ASSERT_TRUE(told[1].intoError);
    EXPECT_EQ(told[1].intoError->cause(), rewrite::TransformIntoError::Cause::OutputExists);
    EXPECT_EQ(readFile(files[1].output), "another earlier result");
    EXPECT_TRUE(done(files[2], before[2]));
}

// Where each result goes: a file named under its own name, a file below a folder named under its
// path there; two on one name (in any order of the walk), or one on a file to do (by any name),
// refused, naming the files.
TEST(BatchResultNames, EachResultGoesWhereItsFileWasFoundAndNoTwoShareAName)
{
    TempDir dir;
    writeTree(dir, {"a/sub/f.txt", "a/g.txt", "b/sub/f.txt", "b/h.txt", "one.txt"});
    fs::create_directories(dir.path() / "out");
    fs::create_hard_link(dir.path() / "b/h.txt", dir.path() / "out/one.txt");
    using Kind = rewrite::batch::ResultsRefusal::Kind;
    struct Case {
        const char* what;
        std::vector<std::string> named;
        std::optional<Kind> refused;
        std::string file, other, name;
    };
    const std::vector<Case> cases = {
        {"a folder and a file whose results go to other names", {"a/sub", "b/h.txt"}, std::nullopt, {}, {}, {}},
        {"two folders with a file at one place", {"a", "b"}, Kind::Clash, "a/sub/f.txt", "b/sub/f.txt", "out/sub/f.txt"},
        {"a file named and a folder holding one of its name", {"a/sub/f.txt", "b/sub"}, Kind::Clash, "a/sub/f.txt",
         "b/sub/f.txt", "out/f.txt"},
        {"a result on another name of a file to do", {"b/h.txt", "one.txt"}, Kind::IsAFileToDo, "one.txt", "b/h.txt",
         "out/one.txt"},
    };
    for (const Case& c : cases) {
        std::vector<fs::path> named;
        for (const std::string& name : c.named) {
            named.push_back(dir.path() / name);
        }
        const rewrite::batch::Walk walk = rewrite::batch::walkNamed(named, {.recursive = true, .stateFolder = {}});
        rewrite::batch::ResultNameCheck check(dir.path() / "out");
        std::size_t again = 0;
        for (const Found& f : walk.found) {
            if (f.kind == Found::Kind::File) {
                check.add(f.path, f.place, f.stamp.identity);
            }
        }
        const auto refusal = check.refusal([&](const auto& each) {
            ++again;
            for (const Found& f : walk.found) {
                if (f.kind == Found::Kind::File) {
                    each(f.path, f.place);
                }
            }
        });
        ASSERT_EQ(refusal.has_value(), c.refused.has_value()) << c.what;
        if (!refusal) {
            EXPECT_EQ(again, 0u) << c.what << ": the files asked for again with no name taken twice";
            continue;
        }
        EXPECT_EQ(refusal->kind, *c.refused) << c.what;
        EXPECT_EQ(refusal->file, dir.path() / c.file) << c.what;
        EXPECT_EQ(refusal->other, dir.path() / c.other) << c.what;
        EXPECT_EQ(refusal->name, dir.path() / c.name) << c.what;
    }
}

TEST(BatchLook, MostFilesLookingWrongStopsTheRun)
{
    EXPECT_FALSE(rewrite::batch::mostlyDoubtful(0, 0));
    EXPECT_FALSE(rewrite::batch::mostlyDoubtful(1, 2));   // as many right as doubtful
    EXPECT_TRUE(rewrite::batch::mostlyDoubtful(2, 3));
    EXPECT_FALSE(rewrite::batch::mostlyDoubtful(10, 40));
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
            files[i].step = rewrite::batch::Step::Leave;
            files[i].reason = 3;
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
        const auto counts = rewrite::batch::runBatch(source, {.files = files.size(), .bytes = 0}, {kPassword}, options);

        ASSERT_EQ(outcomes.size(), files.size());
        EXPECT_LE(source.aheadMost, 4 * inFlight + inFlight);
        EXPECT_GT(source.askedNotReached, 0u);
        EXPECT_TRUE(counts.stopRequested);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            EXPECT_EQ(outcomes[i].index, i);
            EXPECT_EQ(outcomes[i].path, files[i].path);
            const bool reached = outcomes[i].kind != FileOutcome::Kind::NotReached;
            if (files[i].step == rewrite::batch::Step::Leave && reached) {
                EXPECT_EQ(outcomes[i].kind, FileOutcome::Kind::PassedOver) << i;
                EXPECT_EQ(outcomes[i].reason, 3) << i;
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
        rewrite::batch::runBatch(again, {kPassword}, back);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(readFile(dir.path() / names[i]), before[i]) << names[i];
    }
}
