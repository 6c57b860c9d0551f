// The crash journal under simulated crashes: a run is cut off at every write and flush of the
// user's file and of the journal, what was not flushed is lost, kept or torn, and the next run
// with the same password must leave the bytes of one uninterrupted run (the closed form), or name
// exactly the chunks the crash tore. Each test names the rules of rewrite/journal/Journal.h (J1 to J9)
// it checks.

#include "rewrite/journal/InterruptedRuns.h"
#include "rewrite/journal/Journal.h"
#include "rewrite/TransformFile.h"

#include "RangePrinting.h"
#include "ReferenceCipher.h"
#include "SimulatedDisk.h"
#include "tests/support/Files.h"
#include "tests/support/SameBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace fs = std::filesystem;
using rewrite::ByteRange;
using rewrite::FileTransformError;
using rewrite::StopRequest;
using crashtest::Loss;
using crashtest::SimulatedCrash;
using testsupport::randomBytes;
using testsupport::sameBytes;
using Cause = rewrite::FileTransformError::Cause;
using State = rewrite::FileTransformError::FileState;
using Kind = rewrite::journal::Verdict::Kind;
using NoticeKind = rewrite::Notice::Kind;
using Staleness = rewrite::journal::Staleness;

namespace {

struct Outcome {
    bool crashed = false;
    std::optional<FileTransformError> error;
    rewrite::TransformResult result;
};

// A file on a simulated disk, its journal folder beside it, and the runs on it.
struct Rig {
    explicit Rig(const std::string& original)
    {
        disk.files["data"].durable = disk.files["data"].current = original;
    }

    rewrite::TransformOptions options()
    {
        rewrite::TransformOptions o;
        o.open = [this](const fs::path&) -> std::unique_ptr<platform::RandomAccessFile> {
            auto file = std::make_unique<crashtest::SimulatedFile>(disk, "data", identity, birth);
            return wrap ? wrap(std::move(file)) : std::move(file);
        };
        o.journalStore = store;
        o.batchBytes = batchBytes;
        o.journalWindowBytes = windowBytes;
        o.notice = [this](const rewrite::Notice& notice) { notices.push_back(notice); };
        o.stop = stop;
        o.resumeFromJournal = resumeFromJournal;
        return o;
    }

    // A run with `password` cut off by a crash right after its `batches`-th batch (at the next
    // write or flush), what it had not flushed then lost, kept or torn by `loss`.
    void cutOffAfterBatches(const std::string& password, long batches, Loss loss = Loss::AllKept)
    {
        auto polls = std::make_shared<long>(0);
        stop = [this, polls, batches] {
            if (++*polls == batches + 1) {
                disk.crashAt(disk.operations());
            }
            return StopRequest::None;
        };
        EXPECT_TRUE(run(password).crashed);
        disk.settle(loss, 0);
        stop = {};
    }

    Outcome run(const std::string& password)
    {
        notices.clear();
        std::string working = password;
        Outcome outcome;
        try {
            outcome.result = rewrite::TransformFile(name, working, options());
        } catch (const SimulatedCrash&) {
            outcome.crashed = true;
        } catch (const FileTransformError& e) {
            outcome.error = e;
        }
        return outcome;
    }

    // The latest record of the journal of a run that still needs finishing, if the disk holds one.
    std::optional<rewrite::journal::Record> pendingRecord()
    {
        for (const auto& name : store->names()) {
            const auto found = rewrite::journal::Journal::inspect(*store, name);
            if (found && found->record && found->record->direction != rewrite::journal::Direction::Done) {
                return found->record;
            }
        }
        return std::nullopt;
    }
    bool pendingJournal() { return pendingRecord().has_value(); }

    const std::string& data() const { return disk.files.at("data").current; }

    crashtest::SimulatedDisk disk;
    std::shared_ptr<crashtest::SimulatedStore> store = std::make_shared<crashtest::SimulatedStore>(disk);
    platform::FileIdentity identity{7, 42};
    std::optional<std::uint64_t> birth;   // none: a file system that keeps no birth time
    fs::path name = "data.bin";           // what the runs call the file
    std::size_t batchBytes = 4096;
    std::size_t windowBytes = 3 * 4096;
    bool resumeFromJournal = false;
    std::function<StopRequest()> stop;
    // Wraps the file each run opens (to make its writes fail); none: the simulated file itself.
    std::function<std::unique_ptr<platform::RandomAccessFile>(std::unique_ptr<platform::RandomAccessFile>)> wrap;
    std::vector<rewrite::Notice> notices;
};

// The parts of `image` that are neither their old nor their new bytes, merged into ranges. A part
// is a chunk, or the piece of one on either side of a 4096-byte page boundary of the file: a write
// cut off part way stops at such a boundary, so the halves of one chunk may differ, and only a
// part that is itself neither is lost.
std::vector<ByteRange> tornChunks(const std::string& image, const std::string& before,
                                  const std::string& after, std::uint64_t chunk)
{
    std::vector<ByteRange> torn;
    for (std::uint64_t b = 0; b < image.size();) {
        const std::uint64_t e = std::min<std::uint64_t>({image.size(), (b / chunk + 1) * chunk, (b / 4096 + 1) * 4096});
        const std::uint64_t n = e - b;
        if (image.compare(b, n, before, b, n) != 0 && image.compare(b, n, after, b, n) != 0) {
            if (!torn.empty() && torn.back().end == b) {
                torn.back().end = e;
            } else {
                torn.push_back({b, e});
            }
        }
        b = e;
    }
    return torn;
}

struct Expectations {
    const std::string& original;
    const std::string& transformed;   // the closed form
    std::uint64_t chunk;
    bool mustEndPutBack = false;      // the put-back of a stop was recorded before the crash
};

// After a crash: the next run with the same password finishes what the crash cut off, or, when no
// journal is pending (or the one pending changed nothing), finds the file whole (all old or all
// new) and transforms it afresh. It refuses only a journal of which nothing can be checked any
// more: every piece of its window torn.
void expectNextRunFinishes(Rig& rig, const std::string& password, const Expectations& x)
{
    const std::string image = rig.data();
    const std::optional<rewrite::journal::Record> pending = rig.pendingRecord();
    rig.stop = {};
    const Outcome next = rig.run(password);
    ASSERT_FALSE(next.crashed);
    const std::vector<ByteRange> torn = tornChunks(image, x.original, x.transformed, x.chunk);
    if (next.error && next.error->cause() == Cause::JournalRefused && next.error->verdict() &&
        next.error->verdict()->kind == Kind::Stale) {
        ASSERT_TRUE(pending) << next.error->what();
        const std::uint64_t windowBytes = (rig.windowBytes / x.chunk) * x.chunk;
        const ByteRange window{pending->window * windowBytes,
                               std::min<std::uint64_t>(image.size(), (pending->window + 1) * windowBytes)};
        EXPECT_TRUE(std::any_of(torn.begin(), torn.end(),
                                [&](const ByteRange& r) { return r.begin <= window.begin && window.end <= r.end; }))
            << "refused, yet not everything the journal can check is torn: " << next.error->what();
        EXPECT_EQ(rig.data(), image) << "changed by the refused run";
        EXPECT_TRUE(rig.pendingJournal()) << "the journal is kept";
        return;
    }
    EXPECT_TRUE(rig.store->names().empty()) << "the journal is removed once the run is finished";
    const bool changedNothing =
        pending && !rig.notices.empty() && rig.notices.front().kind == NoticeKind::EarlierRunChangedNothing;
    if (!pending || changedNothing) {
        // A whole file (apart from what an earlier crash tore, and then said so), and a fresh run.
        std::string whole = image;
        for (const auto& r : torn) {
            whole.replace(r.begin, r.end - r.begin, x.original, r.begin, r.end - r.begin);
        }
        if (whole != x.original) {
            for (const auto& r : torn) {
                whole.replace(r.begin, r.end - r.begin, x.transformed, r.begin, r.end - r.begin);
            }
        }
        ASSERT_TRUE(whole == x.original || whole == x.transformed) << "no journal, yet the file is partly transformed";
        if (changedNothing) {
            EXPECT_EQ(image, x.original) << "its journal said it had changed nothing";
            EXPECT_EQ(rig.notices.size(), 1u);
        } else if (!torn.empty()) {
            ASSERT_EQ(rig.notices.size(), 1u);
            EXPECT_EQ(rig.notices[0].kind, NoticeKind::EarlierRunEnded);
            EXPECT_FALSE(rig.notices[0].lost.empty()) << "what the crash tore, untold";
        }
        if (x.mustEndPutBack) {
            EXPECT_EQ(whole, x.original) << "the put-back had been recorded";
        }
        EXPECT_FALSE(next.error) << next.error->what();
        EXPECT_FALSE(next.result.finishedEarlierRun) << "a fresh run";
        EXPECT_TRUE(sameBytes(rig.data(), reference::transformedBytes(image, password)));
        return;
    }
    ASSERT_FALSE(rig.notices.empty());
    const NoticeKind told = rig.notices.front().kind;
    EXPECT_TRUE(told == NoticeKind::Finishing || told == NoticeKind::FinishingWholeDone ||
                told == NoticeKind::FinishingPutBack)
        << "not told that it finishes the cut-off run";

    const std::vector<ByteRange>& lost = torn;
    bool back = false;
    if (next.error) {
        const FileTransformError& e = *next.error;
        back = e.cause() == Cause::EarlierPutBackFinished;
        ASSERT_TRUE(back || e.cause() == Cause::LostInCrash) << e.what();
        EXPECT_EQ(e.fileState(), back ? (lost.empty() ? State::Unchanged : State::UnchangedExceptLost)
                                      : State::TransformedExceptLost);
        EXPECT_EQ(e.lostRanges(), lost) << e.what();
        EXPECT_EQ(e.earlierRun(), rewrite::RunKind::Transform);
    } else {
        EXPECT_TRUE(lost.empty()) << "torn, yet not reported: " << ::testing::PrintToString(lost);
        EXPECT_EQ(next.result.finishedEarlierRun, rewrite::RunKind::Transform) << "said to have done its own run";
    }
    if (x.mustEndPutBack) {
        EXPECT_TRUE(back) << "the put-back had been recorded";
    }
    // Torn chunks are left as the crash left them; everything else is as one run leaves it.
    std::string expected = back ? x.original : x.transformed;
    for (const auto& r : lost) {
        expected.replace(r.begin, r.end - r.begin, image, r.begin, r.end - r.begin);
    }
    EXPECT_TRUE(sameBytes(rig.data(), expected));
}

struct Shape {
    std::uint64_t length;
    std::string password;
    std::size_t batchBytes;
    std::size_t windowBytes;
};

std::string shapeName(const Shape& s)
{
    return "L" + std::to_string(s.length) + "_P" + std::to_string(s.password.size()) + "_B" +
           std::to_string(s.batchBytes) + "_W" + std::to_string(s.windowBytes);
}

const std::vector<std::pair<Loss, unsigned>> kLosses = {
    {Loss::AllLost, 0}, {Loss::AllKept, 0}, {Loss::KeepEveryOther, 0},
    {Loss::Random, 1},  {Loss::Random, 2},  {Loss::Random, 3},
};

class CrashedRun : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override
    {
        original = randomBytes(GetParam().length, 99);
        transformed = reference::transformedBytes(original, GetParam().password);
        chunk = reference::FileKeyStream(GetParam().password, GetParam().length).chunkLength();
    }
    std::unique_ptr<Rig> rig()
    {
        auto r = std::make_unique<Rig>(original);
        r->batchBytes = GetParam().batchBytes;
        r->windowBytes = GetParam().windowBytes;
        return r;
    }
    // The operations of one run that nothing stops.
    long operationsOfOneRun()
    {
        auto r = rig();
        const Outcome whole = r->run(GetParam().password);
        EXPECT_FALSE(whole.crashed || whole.error);
        EXPECT_TRUE(sameBytes(r->data(), transformed));
        EXPECT_TRUE(r->notices.empty());
        return r->disk.operations();
    }
    Expectations expectations() const { return {original, transformed, chunk}; }

    std::string original;
    std::string transformed;
    std::uint64_t chunk = 0;
};

// J1 (a journal is whole under its name, a draft wrote nothing), J2 and J3 (nothing of a window
// before its record, the windows behind on the disk first), J4 (a torn record leaves the one
// before it), J5 (only torn pieces are lost, and named).
TEST_P(CrashedRun, NextRunFinishesAfterACrashAtEveryWriteAndFlush)
{
    const long operations = operationsOfOneRun();
    for (long n = 0; n < operations; ++n) {
        for (const auto& [loss, seed] : kLosses) {
            SCOPED_TRACE("crash at operation " + std::to_string(n) + ", " + crashtest::lossName(loss) +
                         " " + std::to_string(seed));
            auto r = rig();
            r->disk.crashAt(n);
            ASSERT_TRUE(r->run(GetParam().password).crashed);
            r->disk.settle(loss, seed);
            expectNextRunFinishes(*r, GetParam().password, expectations());
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// J5 (the ranges an earlier crash tore are carried on and told) and J6, for a run that finishes
// one that was cut off, cut off in its turn.
TEST_P(CrashedRun, NextRunFinishesAfterCrashesWhileFinishing)
{
    const long operations = operationsOfOneRun();
    for (long n = 0; n < operations; ++n) {
        for (const auto& [loss, seed] : {std::pair{Loss::AllLost, 0u}, std::pair{Loss::Random, 7u}}) {
            // The finishing run itself, cut off at each of its operations in turn.
            for (long m = 0;; ++m) {
                SCOPED_TRACE("crash at operation " + std::to_string(n) + " then at " + std::to_string(m) +
                             " of the finishing run, " + crashtest::lossName(loss));
                auto r = rig();
                r->disk.crashAt(n);
                ASSERT_TRUE(r->run(GetParam().password).crashed);
                r->disk.settle(loss, seed);
                // Cut off before its first write or after its end, the first run left a whole
                // file; the next is a fresh run from there.
                const bool fresh = !r->pendingJournal();
                const std::string base = r->data();
                const std::string flipped = reference::transformedBytes(base, GetParam().password);
                const long before = r->disk.operations();
                r->disk.crashAt(before + m);
                if (!r->run(GetParam().password).crashed) {
                    break;   // the finishing run has fewer operations than that
                }
                r->disk.settle(loss, seed + static_cast<unsigned>(m));
                expectNextRunFinishes(*r, GetParam().password,
                                      fresh ? Expectations{base, flipped, chunk} : expectations());
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

// A killed run leaves what it had not flushed in the system's cache, not on the disk: the run that
// finishes it must flush that before its own journal counts on it, or a power cut can still lose
// it (J7).
TEST_P(CrashedRun, NextRunFinishesAfterAKillAndAPowerCutWhileFinishing)
{
    const long operations = operationsOfOneRun();
    for (long n = 0; n < operations; ++n) {
        for (long m = 0;; ++m) {
            SCOPED_TRACE("killed at operation " + std::to_string(n) + ", power cut at " + std::to_string(m) +
                         " of the finishing run");
            auto r = rig();
            r->disk.crashAt(n);
            ASSERT_TRUE(r->run(GetParam().password).crashed);
            r->disk.kill();
            if (!r->pendingJournal()) {
                break;   // killed before its first write or after its end: nothing to finish
            }
            r->disk.crashAt(r->disk.operations() + m);
            if (!r->run(GetParam().password).crashed) {
                break;   // the finishing run has fewer operations than that
            }
            r->disk.settle(Loss::AllLost, 0);
            expectNextRunFinishes(*r, GetParam().password, expectations());
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// J2 and J3 going back: the put-back's records, and the windows it has put back on the disk first.
TEST_P(CrashedRun, CrashDuringThePutBackOfAStopIsFinishedEitherWay)
{
    // A stop before the fourth batch (or after the last, for a file of one batch): the run puts
    // the file back; crash anywhere in that.
    const long stopPoll = GetParam().length > 4 * GetParam().batchBytes ? 4 : 2;
    auto countStops = [stopPoll](Rig& r, long& asked, long& stopAt) {
        r.stop = [&r, &asked, &stopAt, stopPoll]() {
            if (++asked == stopPoll && stopAt < 0) {
                stopAt = r.disk.operations();
            }
            return asked >= stopPoll ? StopRequest::PutBack : StopRequest::None;
        };
    };
    long operations = 0;
    {
        auto r = rig();
        long asked = 0;
        long stopAt = -1;
        countStops(*r, asked, stopAt);
        const Outcome whole = r->run(GetParam().password);
        ASSERT_TRUE(whole.error);
        ASSERT_EQ(whole.error->cause(), Cause::Stopped);
        EXPECT_TRUE(sameBytes(r->data(), original));
        EXPECT_TRUE(r->store->names().empty());
        operations = r->disk.operations();
    }
    for (long n = 0; n < operations; ++n) {
        for (const auto& [loss, seed] : kLosses) {
            SCOPED_TRACE("crash at operation " + std::to_string(n) + ", " + crashtest::lossName(loss) +
                         " " + std::to_string(seed));
            auto r = rig();
            long asked = 0;
            long stopAt = -1;
            countStops(*r, asked, stopAt);
            r->disk.crashAt(n);
            ASSERT_TRUE(r->run(GetParam().password).crashed);
            r->disk.settle(loss, seed);
            Expectations x = expectations();
            // The put-back's record is written and flushed (two operations) before its first write.
            x.mustEndPutBack = stopAt >= 0 && n >= stopAt + 2;
            expectNextRunFinishes(*r, GetParam().password, x);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST_P(CrashedRun, AnotherPasswordIsRefusedAndChangesNothing)
{
    const long operations = operationsOfOneRun();
    const std::string& password = GetParam().password;
    std::string sameLength = password;
    sameLength[0] ^= 0x20;
    for (long n = 0; n < operations; ++n) {
        auto r = rig();
        r->disk.crashAt(n);
        ASSERT_TRUE(r->run(password).crashed);
        // Nothing torn: a torn chunk is lost whatever the password, and with nothing else left to
        // do the other password decides nothing.
        r->disk.settle(Loss::KeepEveryOther, 0);
        if (!r->pendingJournal()) {
            continue;   // cut off before its journal had its name or after its end: nothing to finish
        }
        SCOPED_TRACE("crash at operation " + std::to_string(n));
        const std::string image = r->data();
        if (image == original) {
            // Nothing of the file had changed: the journal goes, and another password is as good.
            const Outcome fresh = r->run(sameLength);
            ASSERT_FALSE(fresh.error) << fresh.error->what();
            EXPECT_TRUE(sameBytes(r->data(), reference::transformedBytes(original, sameLength)));
            EXPECT_FALSE(r->pendingJournal());
            continue;
        }
        for (const std::string& other : {sameLength, password + "x", std::string("zz")}) {
            const Outcome refused = r->run(other);
            ASSERT_TRUE(refused.error) << "finished with another password";
            EXPECT_EQ(refused.error->cause(), Cause::EarlierRunOtherPassword) << refused.error->what();
            EXPECT_EQ(refused.error->fileState(), State::Unchanged);
            EXPECT_EQ(r->data(), image);
            EXPECT_TRUE(r->pendingJournal());
        }
        expectNextRunFinishes(*r, password, expectations());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CrashedRun,
    ::testing::Values(
        // C = 4094: chunks straddle the 4096-byte pages; windows of three one-chunk batches.
        Shape{40000, "seven77", 4096, 3 * 4096},
        // C = 4096 - 30000 mod 24 = 4088; batches of two chunks, windows of two batches.
        Shape{30000, "twenty-four-characters!!", 2 * 4096, 4 * 4096},
        // Shorter than one chunk: one chunk, one window.
        Shape{100, "abc", 4096, 4096}),
    [](const auto& info) { return shapeName(info.param); });

// ---------------------------------------------------------------------------------------------

class JournalCases : public ::testing::Test {
protected:
    const std::string password = "seven77";
    const std::string original = randomBytes(40000, 5);
    const std::string transformed = reference::transformedBytes(original, password);
};

// J1: a journal that cannot be made is removed, not left with a record a later run would trust;
// the run goes on without one (nothing was written yet) and says so once.
TEST_F(JournalCases, WithoutAJournalTheRunGoesOnAndSaysSoOnce)
{
    for (const int failAfter : {-1, 0, 1}) {
        SCOPED_TRACE(failAfter);
        Rig r(original);
        // -1: the folder cannot be written at all; 0 and 1: the disk is full as the journal is
        // made, before or as its first record is written.
        r.store->failCreate = failAfter < 0;
        r.store->journalWrites.failFrom(failAfter);
        const Outcome run = r.run(password);
        ASSERT_FALSE(run.error) << run.error->what();
        EXPECT_TRUE(sameBytes(r.data(), transformed));
        ASSERT_EQ(r.notices.size(), 1u);
        EXPECT_EQ(r.notices[0].kind, NoticeKind::NoJournal);
        EXPECT_NE(r.notices[0].failure.systemReason.find("No space left on device"), std::string::npos)
            << r.notices[0].failure.systemReason;
        EXPECT_TRUE(r.store->names().empty());
    }
}

// J6, J4: a record of a later window that cannot be written stops the run before it writes a byte
// of that window; it goes back only as far as the journal as it stands describes the file, and
// the journal stays, for the next run with the password to make the file whole. The record that
// failed may be on the disk after all (its write reached the cache, its flush failed): the next
// record goes into its slot, and the one before both stays whole, whatever a power cut then keeps.
// The journal cannot be removed either, so that a run that went on without it would leave it
// behind for a later run to trust.
TEST_F(JournalCases, ARecordThatCannotBeWrittenStopsTheRunWhereItsJournalStillDescribesTheFile)
{
    const std::uint64_t firstWindowEnd = 3 * 4094;   // windows of three chunks of 4096 - 40000 mod 7
    // The power cut: every fate of what was in the cache; where the records that failed are there
    // (their flush failed), many a random one too, which tears a record here and loses one there.
    const std::vector<std::pair<Loss, unsigned>> fates = {{Loss::AllLost, 0}, {Loss::AllKept, 0},
                                                          {Loss::KeepEveryOther, 0}};
    std::vector<std::pair<Loss, unsigned>> randomFates = fates;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        randomFates.emplace_back(Loss::Random, seed);
    }
    for (const bool flushFails : {false, true}) {
        for (const auto& [loss, seed] : flushFails ? randomFates : fates) {
            SCOPED_TRACE(std::string(flushFails ? "flush fails, " : "write fails, ") + crashtest::lossName(loss) + " " +
                         std::to_string(seed));
            Rig r(original);
            // Writes 0 and 1 make the journal (1: the first window's record), flush 0 makes it last;
            // then the second window's record, and every one after it, fails.
            if (flushFails) {
                r.store->journalSyncs.failFrom(1);
            } else {
                r.store->journalWrites.failFrom(2);
            }
            // Once the journal is made, it cannot be removed; a run that went on without it is cut
            // off as it enters the third window.
            auto polls = std::make_shared<int>(0);
            r.stop = [&r, polls] {
                ++*polls;
                r.store->failRemove = true;
                if (*polls == 7) {
                    r.disk.crashAt(r.disk.operations());
                }
                return StopRequest::None;
            };
            const Outcome first = r.run(password);
            ASSERT_TRUE(first.error) << "the run went on without its journal";
            EXPECT_EQ(first.error->cause(), Cause::Write);
            EXPECT_TRUE(first.error->facts().journalNotWritten);
            EXPECT_EQ(first.error->fileState(), State::PartlyTransformed);
            EXPECT_EQ(first.error->transformedUpTo(), firstWindowEnd) << "nothing beyond the last window recorded";
            EXPECT_EQ(first.error->detail(), FileTransformError::Detail::JournalKeptToFinish);
            EXPECT_TRUE(r.pendingJournal());

            // A power cut, then a run with the journal's disk working again.
            r.disk.settle(loss, seed);
            r.store->journalWrites.failFrom(-1);
            r.store->journalSyncs.failFrom(-1);
            r.store->failRemove = false;
            r.stop = {};
            const Outcome next = r.run(password);
            ASSERT_FALSE(next.crashed);
            EXPECT_TRUE(sameBytes(r.data(), transformed) || sameBytes(r.data(), original))
                << "neither one whole run nor the file as it was";
            EXPECT_TRUE(r.store->names().empty());
        }
    }
}

// The writes of the user's file fail as a failing disk's do: one write, of which `landed` bytes
// reach the file, then every write from another on.
struct FailingWrites {
    int calls = 0;
    int failAt = -1;
    std::size_t landed = 0;
    int failFrom = -1;
    std::function<void()> onFirstFailure;   // when the write at failAt fails

    class File final : public testsupport::ForwardingFile {
    public:
        File(std::unique_ptr<platform::RandomAccessFile> real, FailingWrites& faults)
            : ForwardingFile(std::move(real)), faults_(faults)
        {
        }
        void writeAt(std::uint64_t offset, std::span<const char> data) override
        {
            const int call = faults_.calls++;
            if (call == faults_.failAt) {
                const std::size_t landed = std::min(faults_.landed, data.size());
                real().writeAt(offset, data.first(landed));
                if (faults_.onFirstFailure) {
                    faults_.onFirstFailure();
                }
                throw platform::FileError("Input/output error (injected)", landed);
            }
            if (faults_.failFrom >= 0 && call >= faults_.failFrom) {
                throw testsupport::injectedIoError();
            }
            real().writeAt(offset, data);
        }

    private:
        FailingWrites& faults_;
    };
};

// J6: a failing disk. A write of the forward pass fails; then, at every step of the put-back, the
// journal's records fail, and the put-back's own writes. Whatever the run reports is what the file
// holds, and a file that is neither as it was nor wholly transformed always keeps the journal that
// makes it whole: another password is refused, and the same one finishes it.
// J7: a run that is to finish a cut-off run first makes that run's journal durable; where it
// cannot, it writes nothing and keeps the journal (as for one that cannot be written at all), and
// a run that can make it durable finishes it. It never goes on without it, nor removes it.
TEST_F(JournalCases, ACutOffRunsJournalThatCannotBeMadeDurableIsKeptAndNothingIsWritten)
{
    Rig r(original);
    r.cutOffAfterBatches(password, 7);   // in the third of four windows
    const std::vector<std::string> names = r.store->names();
    ASSERT_EQ(names.size(), 1u);
    const std::string image = r.data();
    r.store->journalSyncs.failFrom(r.store->journalSyncs.calls());
    const Outcome refused = r.run(password);
    ASSERT_TRUE(refused.error) << "finished without a journal it could count on";
    EXPECT_EQ(refused.error->cause(), Cause::JournalRefused) << refused.error->what();
    ASSERT_TRUE(refused.error->verdict());
    EXPECT_EQ(refused.error->verdict()->kind, Kind::Pending);
    EXPECT_EQ(refused.error->verdict()->readOnly, std::optional<std::string>("Input/output error (injected)"));
    EXPECT_EQ(refused.error->fileState(), State::Unchanged);
    EXPECT_TRUE(sameBytes(r.data(), image));
    EXPECT_EQ(r.store->names(), names) << "the journal is kept";
    EXPECT_TRUE(r.notices.empty()) << "nothing is said to be finished";

    r.store->journalSyncs.failFrom(-1);
    const Outcome finished = r.run(password);
    ASSERT_FALSE(finished.error) << finished.error->what();
    EXPECT_TRUE(sameBytes(r.data(), transformed));
    EXPECT_TRUE(r.store->names().empty());
}

TEST_F(JournalCases, AFailingDiskNeverLeavesAMixedFileWithoutItsJournal)
{
    // Windows of three chunks of 4094 bytes, a batch a chunk: the forward pass fails in the first,
    // second or third window; the put-back writes up to eight batches and up to three records and
    // the end record.
    for (const int forward : {1, 4, 7}) {
        for (const std::size_t landed : {std::size_t{0}, std::size_t{1000}}) {
            for (int journalFrom = 0; journalFrom <= 4; ++journalFrom) {
                for (int fileFrom = 0; fileFrom <= 9; ++fileFrom) {
                    SCOPED_TRACE("forward write " + std::to_string(forward) + ", landed " + std::to_string(landed) +
                                 ", journal writes fail from " + std::to_string(journalFrom) +
                                 ", file writes from " + std::to_string(fileFrom) + " of the put-back");
                    Rig r(original);
                    FailingWrites faults;
                    faults.failAt = forward;
                    faults.landed = landed;
                    faults.failFrom = forward + 1 + fileFrom;
                    faults.onFirstFailure = [&] {
                        r.store->journalWrites.failFrom(r.store->journalWrites.calls() + journalFrom);
                    };
                    r.wrap = [&faults](std::unique_ptr<platform::RandomAccessFile> file) {
                        return std::make_unique<FailingWrites::File>(std::move(file), faults);
                    };
                    const Outcome failed = r.run(password);
                    ASSERT_TRUE(failed.error) << "a failing disk reported as success";
                    const FileTransformError& e = *failed.error;
                    EXPECT_EQ(e.cause(), Cause::Write) << e.what();
                    // What it says is what the file holds.
                    switch (e.fileState()) {
                    case State::Unchanged:
                        EXPECT_TRUE(sameBytes(r.data(), original));
                        break;
                    case State::PartlyTransformed:
                        EXPECT_TRUE(sameBytes(r.data(), transformed.substr(0, e.transformedUpTo()) +
                                                            original.substr(e.transformedUpTo())));
                        break;
                    default:
                        ADD_FAILURE() << "an exact state went untold: " << e.what();
                    }
                    const bool kept = r.pendingJournal();
                    EXPECT_EQ(kept, e.detail() == FileTransformError::Detail::JournalKeptForPutBack ||
                                        e.detail() == FileTransformError::Detail::JournalKeptToFinish)
                        << e.what();
                    // The disk works again.
                    r.wrap = {};
                    r.store->journalWrites.failFrom(-1);
                    if (r.data() == original) {
                        continue;
                    }
                    ASSERT_TRUE(kept) << "a mixed file left without its journal";
                    const std::string image = r.data();
                    const Outcome refused = r.run("other77");
                    ASSERT_TRUE(refused.error) << "another password ran over a mixed file";
                    EXPECT_EQ(refused.error->cause(), Cause::EarlierRunOtherPassword) << refused.error->what();
                    EXPECT_EQ(r.data(), image);
                    const Outcome finished = r.run(password);
                    const bool back = e.detail() == FileTransformError::Detail::JournalKeptForPutBack;
                    std::vector<ByteRange> lost;
                    if (finished.error) {
                        EXPECT_EQ(finished.error->cause(), back ? Cause::EarlierPutBackFinished : Cause::LostInCrash)
                            << finished.error->what();
                        lost = finished.error->lostRanges();
                    } else {
                        EXPECT_FALSE(back) << "a put-back reported as a finished run";
                        EXPECT_TRUE(finished.result.finishedEarlierRun);
                    }
                    // Whole, but for a piece that the failing write left half written (not at a
                    // page boundary), which nothing can tell apart: named exactly.
                    std::string expected = back ? original : transformed;
                    if (!lost.empty()) {
                        ASSERT_EQ(lost.size(), 1u);
                        EXPECT_GT(landed, 0u);
                        EXPECT_LT(lost[0].begin, e.transformedUpTo());
                        EXPECT_GT(lost[0].end, e.transformedUpTo());
                        expected.replace(lost[0].begin, lost[0].size(), image, lost[0].begin, lost[0].size());
                    }
                    EXPECT_TRUE(sameBytes(r.data(), expected));
                    EXPECT_TRUE(r.store->names().empty());
                }
            }
        }
    }
}

TEST_F(JournalCases, AJournalThatNoLongerMatchesTheFileIsNeverApplied)
{
    // Cut off in the third window (chunks 6 to 8), after its first write.
    auto crashed = [&] {
        auto r = std::make_unique<Rig>(original);
        r->cutOffAfterBatches(password, 7);
        EXPECT_TRUE(r->pendingJournal());
        return r;
    };
    struct Change {
        const char* name;
        std::function<void(std::string&)> apply;
    };
    const std::vector<Change> changes = {
        {"RestoredFromABackup", [&](std::string& data) { data = original; }},
        {"Shortened", [](std::string& data) { data.resize(data.size() - 1); }},
        {"FirstChunkRewritten", [&](std::string& data) { data.replace(0, 10, "0123456789"); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        auto r = crashed();
        auto& file = r->disk.files.at("data");
        change.apply(file.current);
        file.durable = file.current;
        const std::string image = file.current;
        r->stop = {};
        const Outcome refused = r->run(password);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->cause(), Cause::JournalRefused) << refused.error->what();
        ASSERT_TRUE(refused.error->verdict());
        EXPECT_EQ(refused.error->verdict()->kind, Kind::Stale);
        EXPECT_EQ(r->data(), image);
        EXPECT_TRUE(r->pendingJournal());
    }
}

// A journal that is there but cannot be read says nothing of how far its run got: the run on its
// file is refused, with any password, and the journal kept, until it is cleared (J1, J9).
TEST_F(JournalCases, ADamagedJournalRefusesTheRunUntilItIsCleared)
{
    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
    };
    const std::vector<Damage> damages = {
        {"Empty", [](std::string& j) { j.clear(); }},
        {"CutTo8", [](std::string& j) { j.resize(8); }},
        {"CutTo112", [](std::string& j) { j.resize(112); }},
        {"CutTo128", [](std::string& j) { j.resize(128); }},
        {"CutTo150", [](std::string& j) { j.resize(150); }},
        {"CutInItsLatestRecord", [](std::string& j) { j.resize(j.size() / 2 + 100); }},
        {"CutByOneByte", [](std::string& j) { j.pop_back(); }},
        {"MagicChanged", [](std::string& j) { j[15] = '9'; }},
        {"LengthFieldFlipped", [](std::string& j) { j[40] ^= 1; }},
        {"BothRecordsFlipped",
         [](std::string& j) {
             // Two slots of equal size follow the header's 64-byte block: flip a byte in each record.
             const std::size_t slot = (j.size() - 192) / 2;
             j[192 + 20] ^= 1;
             j[192 + slot + 20] ^= 1;
         }},
        {"RandomBytes", [](std::string& j) { j = randomBytes(j.size(), 3); }},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        Rig r(original);
        r.cutOffAfterBatches(password, 7);   // in the third of four windows
        const std::vector<std::string> names = r.store->names();
        ASSERT_EQ(names.size(), 1u);
        crashtest::SimulatedDisk::File& journal = r.store->file(names[0]);
        damage.apply(journal.current);
        journal.durable = journal.current;
        const std::string image = r.data();
        for (const std::string& anyPassword : {password, std::string("other77")}) {
            const Outcome refused = r.run(anyPassword);
            ASSERT_TRUE(refused.error) << "ran on a partly transformed file";
            EXPECT_EQ(refused.error->cause(), Cause::JournalRefused) << refused.error->what();
            ASSERT_TRUE(refused.error->verdict());
            EXPECT_EQ(refused.error->verdict()->kind, Kind::Unreadable);
            EXPECT_TRUE(refused.error->verdict()->damage) << "what is wrong with it is said";
            EXPECT_EQ(r.data(), image);
            EXPECT_EQ(r.store->names(), names) << "the journal is kept";
        }
        const auto listed = rewrite::journal::listInterruptedRuns(*r.store);
        ASSERT_EQ(listed.size(), 1u);
        ASSERT_TRUE(listed[0].verdict);
        EXPECT_EQ(listed[0].verdict->kind, Kind::Unreadable);
        EXPECT_TRUE(listed[0].verdict->damage) << "what is wrong with it is said";
    }
}

// Journals that do not belong to the file's bytes as they are now. None is applied, none ends with a
// file reported done that is partly transformed, and each stays until it is cleared.
TEST_F(JournalCases, AJournalThatIsNotThisFilesIsRefusedAndKept)
{
    struct Case {
        const char* name;
        std::size_t length;
        std::size_t windowBytes;   // 0: the whole file in one window
        std::function<void(Rig&)> after;
        Kind verdict;
        std::optional<rewrite::journal::Staleness> why;
    };
    const std::vector<Case> cases = {
        // Other bytes of the same length written into the file since (or a new file that got
        // its inode), with the journal's windows across the file and with one window only.
        {"NewBytesAcrossWindows", 40000, 3 * 4096,
         [](Rig& r) { r.disk.files.at("data").current = randomBytes(40000, 77); }, Kind::Stale,
         Staleness::ContentsChanged},
        {"NewBytesOneWindowOf1000", 1000, 0,
         [](Rig& r) { r.disk.files.at("data").current = randomBytes(1000, 77); }, Kind::Stale,
         Staleness::NothingMatches},
        {"NewBytesOneWindowOf100000", 100000, 0,
         [](Rig& r) { r.disk.files.at("data").current = randomBytes(100000, 77); }, Kind::Stale,
         Staleness::NothingMatches},
        // The same path on another device (its disk mounted again, restored elsewhere): no journal
        // of its own, but one that names its path.
        {"SamePathOtherDevice", 40000, 3 * 4096, [](Rig& r) { r.identity = {8, 42}; }, Kind::OnPathOnly,
         std::nullopt},
        // Under this file's name, the journal of another file (copied from another state folder,
        // or another machine whose file had this device and inode).
        {"AnotherFilesJournal", 40000, 3 * 4096,
         [](Rig& r) {
             r.store->relabel(rewrite::journal::journalName({9, 9}), rewrite::journal::journalName({7, 42}));
             r.identity = {7, 42};
         },
         Kind::Stale, Staleness::AnotherFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = randomBytes(c.length, 5);
        Rig r(bytes);
        r.windowBytes = c.windowBytes;
        if (std::string(c.name) == "AnotherFilesJournal") {
            r.identity = {9, 9};
        }
        r.cutOffAfterBatches(password, c.length > 4 * 4096 ? 7 : 1);
        c.after(r);
        r.disk.files.at("data").durable = r.data();
        const std::string image = r.data();
        for (const std::string& anyPassword : {password, std::string("other77")}) {
            const Outcome refused = r.run(anyPassword);
            if (!refused.error) {
                ADD_FAILURE() << "applied to bytes that are not its file's";
                break;
            }
            EXPECT_EQ(refused.error->cause(), Cause::JournalRefused) << refused.error->what();
            ASSERT_TRUE(refused.error->verdict());
            EXPECT_EQ(refused.error->verdict()->kind, c.verdict);
            EXPECT_EQ(refused.error->verdict()->staleness, c.why) << refused.error->what();
            EXPECT_EQ(refused.error->earlierRun(), rewrite::RunKind::Transform);
            EXPECT_EQ(r.data(), image);
            EXPECT_TRUE(r.pendingJournal()) << "kept until it is cleared";
        }
    }
}

// A file deleted part way through its run, and a new file given its inode (the same identity, so
// the same journal name): the new file's own bytes are never rewritten by the old file's journal,
// nor reported as torn. Pieces that hold neither state are a crash's tears only where the evidence
// says it is the journal's file: under its recorded path, and born when it was where the file
// system tells.
TEST_F(JournalCases, ANewFileInADeletedFilesPlaceIsNeverFinishedAsTorn)
{
    // One window; cut off after nine batches of one chunk (C = 4096 - 100000 mod 7 = 4091).
    const std::string x = randomBytes(100000, 31);
    const auto edited = [](std::string bytes, std::size_t at) {
        bytes.replace(at, 10, "0123456789");
        return bytes;
    };
    struct Case {
        const char* name;
        std::optional<std::uint64_t> xBirth;   // the deleted file's birth time
        std::optional<std::uint64_t> yBirth;   // the new file's
        const char* yName;
        std::function<std::string(const std::string& cutOff)> y;   // its bytes
        Staleness why;
        Cause otherPassword;   // what another password meets
    };
    const std::vector<Case> cases = {
        // X's bytes but ten, far beyond where its run got: the case of the report.
        {"OtherBirth", 1000, 2000, "y.bin", [&](const std::string&) { return edited(x, 60000); },
         Staleness::BornSince, Cause::JournalRefused},
        {"OtherBirthOnItsPath", 1000, 2000, "data.bin", [&](const std::string&) { return edited(x, 60000); },
         Staleness::BornSince, Cause::JournalRefused},
        // Where no birth time is kept, the path must do.
        {"NoBirthTime", std::nullopt, std::nullopt, "y.bin", [&](const std::string&) { return edited(x, 60000); },
         Staleness::NotShownSame, Cause::JournalRefused},
        {"JournalOfAnEarlierBuild", std::nullopt, 2000, "y.bin", [&](const std::string&) { return edited(x, 60000); },
         Staleness::NotShownSame, Cause::JournalRefused},
        {"OnlyTheFirstPageAndTheTail", std::nullopt, std::nullopt, "y.bin",
         [&](const std::string&) {
             std::string bytes = randomBytes(x.size(), 32);
             bytes.replace(0, 4096, x, 0, 4096);
             bytes.replace(x.size() - 4096, 4096, x, x.size() - 4096, 4096);
             return bytes;
         },
         Staleness::NotShownSame, Cause::JournalRefused},
        // A copy of X as its run left it, changed where that run had been: only the password
        // shows that piece holds neither state.
        {"ItsCutOffStateChangedWhereItWasRewritten", std::nullopt, std::nullopt, "y.bin",
         [&](const std::string& cutOff) { return edited(cutOff, 5 * 4091 + 100); }, Staleness::NotShownSame,
         Cause::EarlierRunOtherPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(x);
        r.windowBytes = 0;
        r.birth = c.xBirth;
        r.cutOffAfterBatches(password, 9);
        ASSERT_TRUE(r.pendingJournal());
        // rm x; cp y: the new file gets x's inode.
        auto& file = r.disk.files.at("data");
        file.current = file.durable = c.y(file.current);
        r.birth = c.yBirth;
        r.name = c.yName;
        const std::string image = r.data();
        for (const std::string& anyPassword : {password, std::string("other77")}) {
            SCOPED_TRACE(anyPassword);
            const Outcome refused = r.run(anyPassword);
            if (!refused.error) {
                ADD_FAILURE() << "another file's journal was applied";
                break;
            }
            const FileTransformError& e = *refused.error;
            if (anyPassword == password || c.otherPassword == Cause::JournalRefused) {
                EXPECT_EQ(e.cause(), Cause::JournalRefused) << e.what();
                ASSERT_TRUE(e.verdict());
                EXPECT_EQ(e.verdict()->staleness, c.why) << e.what();
            } else {
                EXPECT_EQ(e.cause(), c.otherPassword) << e.what();
            }
            EXPECT_TRUE(e.lostRanges().empty());
            EXPECT_EQ(r.data(), image) << "the new file was changed";
            EXPECT_TRUE(r.pendingJournal()) << "kept until it is cleared";
        }
    }
}

// The same file under another name, after a power cut that tore a piece of its window: nothing
// but the person's word shows it is the journal's file, and with it the run is finished, the
// torn piece told.
TEST_F(JournalCases, ATornFileUnderAnotherNameIsFinishedOnThePersonsWord)
{
    const std::string x = randomBytes(100000, 33);
    Rig r(x);
    r.windowBytes = 0;
    r.birth = 1000;
    r.cutOffAfterBatches(password, 9);
    // The second piece of chunk 5 (from its page boundary at 20480 to the chunk's end) was being
    // written: torn.
    auto& file = r.disk.files.at("data");
    file.current.replace(20480 + 100, 10, "0123456789");
    file.durable = file.current;
    const std::string image = r.data();
    r.name = "renamed.bin";

    const Outcome refused = r.run(password);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->cause(), Cause::JournalRefused) << refused.error->what();
    EXPECT_EQ(r.data(), image);

    r.resumeFromJournal = true;
    const Outcome finished = r.run(password);
    ASSERT_TRUE(finished.error) << "the torn piece went untold";
    EXPECT_EQ(finished.error->cause(), Cause::LostInCrash) << finished.error->what();
    const ByteRange piece{20480, 6 * 4091};
    EXPECT_EQ(finished.error->lostRanges(), std::vector<ByteRange>{piece});
    std::string expected = reference::transformedBytes(x, password);
    expected.replace(piece.begin, piece.size(), image, piece.begin, piece.size());
    EXPECT_TRUE(sameBytes(r.data(), expected));
    EXPECT_TRUE(r.store->names().empty());
}

// A file of one window whose every anchor a crash tore, with no piece left as it was: nothing the
// journal can check without the password matches, and the journal is refused as stale, even where
// the file is under its path and was born when the journal's file was. The birth time tells a new
// file from the old one, not the old one torn from the old one written over since (a file copied
// over another keeps its inode, path and birth time): a finishing run could only name every such
// piece lost, the person's own bytes included.
TEST_F(JournalCases, EveryAnchorTornIsStaleAlsoWhereTheFileWasBornWhenItsJournalsWas)
{
    // 3 chunks of 4096 (12285 is a multiple of the password's 7 characters), one a page each; the
    // first and the last are the anchors.
    const std::string x = randomBytes(12285, 34);
    std::string torn = reference::transformedBytes(x, password);
    torn.replace(2048, 2048, x, 2048, 2048);     // the first chunk half written
    torn.replace(10000, 2285, x, 10000, 2285);   // and the last
    Rig r(x);
    r.windowBytes = 0;
    r.birth = 1000;
    r.cutOffAfterBatches(password, 1);
    auto& file = r.disk.files.at("data");
    file.current = file.durable = torn;
    for (const std::string& anyPassword : {password, std::string("other77")}) {
        const Outcome refused = r.run(anyPassword);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->cause(), Cause::JournalRefused) << refused.error->what();
        ASSERT_TRUE(refused.error->verdict());
        EXPECT_EQ(refused.error->verdict()->staleness, rewrite::journal::Staleness::NothingMatches);
        EXPECT_EQ(r.data(), torn);
        EXPECT_TRUE(r.pendingJournal());
    }
}

// The person says the file on the other device is the same one: the run is finished, and only
// where its length and what the journal can check match.
TEST_F(JournalCases, AJournalOnThePathIsFinishedWhenThePersonSaysItIsTheSameFile)
{
    Rig r(original);
    r.cutOffAfterBatches(password, 7);
    r.identity = {8, 42};
    r.resumeFromJournal = true;
    const Outcome other = r.run("other77");
    ASSERT_TRUE(other.error);
    EXPECT_EQ(other.error->cause(), Cause::EarlierRunOtherPassword) << other.error->what();

    const Outcome resumed = r.run(password);
    ASSERT_FALSE(resumed.error) << resumed.error->what();
    EXPECT_EQ(resumed.result.finishedEarlierRun, rewrite::RunKind::Transform);
    EXPECT_TRUE(sameBytes(r.data(), transformed));
    EXPECT_TRUE(r.store->names().empty());

    // Nothing left to resume: said, and nothing done.
    const Outcome nothing = r.run(password);
    ASSERT_TRUE(nothing.error);
    EXPECT_EQ(nothing.error->cause(), Cause::NothingToResume);
    EXPECT_TRUE(sameBytes(r.data(), transformed));
}

// A run that had ended but whose end the journal did not keep is not run again as a finishing
// run that changes nothing and says "transformed" (J6).
TEST_F(JournalCases, ARunWhoseEndWasNotRecordedIsNeverReportedAsANewRun)
{
    // The end record cannot be written (an input/output error): the journal goes all the same.
    {
        Rig r(original);
        // Four windows: the draft's header, size and first record, then three records; the end
        // record is the seventh journal write.
        r.store->journalWrites.failAt(6);
        const Outcome whole = r.run(password);
        ASSERT_FALSE(whole.error) << whole.error->what();
        EXPECT_TRUE(sameBytes(r.data(), transformed));
        EXPECT_TRUE(r.store->names().empty()) << "a journal left of a run that ended";
        const Outcome next = r.run(password);
        ASSERT_FALSE(next.error) << next.error->what();
        EXPECT_FALSE(next.result.finishedEarlierRun);
        EXPECT_TRUE(sameBytes(r.data(), original)) << "the next run does what it is asked";
    }
    // A power cut loses the end record and the removal: the journal of the last window comes back.
    {
        Rig r(original);
        r.cutOffAfterBatches(password, 10, Loss::AllKept);   // every batch written, then the cut
        ASSERT_TRUE(r.pendingJournal());
        ASSERT_TRUE(sameBytes(r.data(), transformed));
        const Outcome next = r.run(password);
        ASSERT_FALSE(next.error) << next.error->what();
        EXPECT_EQ(next.result.finishedEarlierRun, rewrite::RunKind::Transform) << "not this run's own";
        ASSERT_EQ(r.notices.size(), 1u);
        EXPECT_EQ(r.notices[0].kind, NoticeKind::FinishingWholeDone);
        EXPECT_TRUE(sameBytes(r.data(), transformed));
        EXPECT_TRUE(r.store->names().empty());
    }
}

// The journal of a file of any length reads back: a run cut off after its first batch is finished
// by the same password and by no other.
TEST_F(JournalCases, EveryLengthsJournalIsReadBack)
{
    struct Length {
        std::size_t length;
        std::size_t windowBytes;   // 0: the default
    };
    const Length lengths[] = {
        {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0},                  // shorter than one chunk
        {4093, 0}, {4094, 0}, {4095, 0}, {4096, 0}, {4097, 0},   // the chunk (4094 for 4097) and page
        {8187, 0}, {8188, 0}, {8189, 0}, {8192, 0}, {8193, 0},   // the second chunk and page
        {3 * 4094 - 1, 3 * 4096}, {3 * 4094, 3 * 4096}, {3 * 4094 + 1, 3 * 4096},   // a window boundary
        {6 * 4094 + 1, 3 * 4096},
    };
    for (const auto& [length, windowBytes] : lengths) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string bytes = randomBytes(length, static_cast<unsigned>(length));
        const std::string expected = reference::transformedBytes(bytes, password);
        Rig r(bytes);
        r.windowBytes = windowBytes;
        r.cutOffAfterBatches(password, 1);
        ASSERT_TRUE(r.pendingJournal()) << "its journal cannot be read back";
        const std::string image = r.data();
        ASSERT_NE(image, bytes) << "cut off before it wrote";
        const Outcome refused = r.run("other77");
        ASSERT_TRUE(refused.error) << "another password was let finish it";
        EXPECT_EQ(refused.error->cause(), Cause::EarlierRunOtherPassword) << refused.error->what();
        EXPECT_EQ(r.data(), image);
        const Outcome finished = r.run(password);
        ASSERT_FALSE(finished.error) << finished.error->what();
        EXPECT_TRUE(sameBytes(r.data(), expected));
    }
}

// Stopped while it finishes an earlier run, a run puts back that run's changes too: the message
// says so, not that the file is unchanged.
TEST_F(JournalCases, AStopWhileFinishingSaysTheFileIsAsBeforeTheEarlierRun)
{
    Rig r(original);
    r.cutOffAfterBatches(password, 7);
    long polls = 0;
    r.stop = [&polls] { return ++polls >= 2 ? StopRequest::PutBack : StopRequest::None; };
    const Outcome stopped = r.run(password);
    ASSERT_TRUE(stopped.error);
    EXPECT_EQ(stopped.error->cause(), Cause::Stopped);
    EXPECT_EQ(stopped.error->fileState(), State::Unchanged);
    EXPECT_EQ(stopped.error->earlierRun(), rewrite::RunKind::Transform);
    EXPECT_TRUE(sameBytes(r.data(), original));
    EXPECT_TRUE(r.store->names().empty());
}

TEST_F(JournalCases, ANoticeSaysHowFarTheEarlierRunGot)
{
    Rig r(original);
    long polls = 0;
    // Nine chunks of ten written and flushed as far as the window allows: cut off in the last window.
    r.stop = [&] {
        if (++polls == 10) {
            r.disk.crashAt(r.disk.operations());
        }
        return StopRequest::None;
    };
    ASSERT_TRUE(r.run(password).crashed);
    r.disk.settle(Loss::AllKept, 0);
    r.stop = {};
    const Outcome finished = r.run(password);
    ASSERT_FALSE(finished.error) << finished.error->what();
    ASSERT_EQ(r.notices.size(), 1u);
    // Windows of three chunks of 4094 bytes: the last window starts at chunk 9, byte 36846.
    EXPECT_EQ(r.notices[0].kind, NoticeKind::Finishing);
    EXPECT_EQ(r.notices[0].fileName, fs::path("data.bin"));
    EXPECT_EQ(r.notices[0].earlierRun, rewrite::RunKind::Transform);
    EXPECT_EQ(r.notices[0].percent, 92);
    EXPECT_TRUE(sameBytes(r.data(), transformed));
}

} // namespace
