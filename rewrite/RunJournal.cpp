#include "rewrite/RunJournal.h"

#include "platform/StateFolder.h"
#include "rewrite/journal/Fingerprints.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace rewrite {

namespace {

using journal::Direction;

// Bytes per read of the second thread that fingerprints the next window ahead of the rewrite.
constexpr std::uint64_t kAheadBytes = 64 * 1024;

// Records that failed were about more than one window: no window is described by them all.
constexpr std::uint64_t kSeveralWindows = ~std::uint64_t{0};

} // namespace

JournalPlace journalPlaceOf(const RunContext& run)
{
    JournalPlace place;
    try {
        place.store =
            run.options.journalStore ? run.options.journalStore : journal::folderStore(platform::stateFolder());
        place.identity = run.file.identity();
        place.name = journal::journalName(place.identity);
    } catch (const platform::FileError& e) {
        place.store.reset();
        if (run.options.journal && run.keys.fileLength() > 0) {
            run.tell(Notice::Kind::NoJournal, journal::JournalFailure::system(e.what()));
        }
    }
    return place;
}

RunJournal::RunJournal(const RunContext& run, JournalPlace place) : run_(run), place_(std::move(place)) {}

RunJournal::~RunJournal()
{
    waitForReadAhead();
}

bool RunJournal::records(std::uint64_t window, Direction direction) const noexcept
{
    return state_.journalKept && state_.window == window && state_.direction == direction;
}

void RunJournal::start(std::span<char> scratch)
{
    if (!run_.options.journal || !place_.store || run_.layout.fileLength() == 0) {
        return;
    }
    journal::Header header;
    header.identity = place_.identity;
    header.length = run_.layout.fileLength();
    header.chunk = run_.layout.chunk();
    header.windowChunks = run_.layout.windowChunks();
    header.path = journal::recordedPath(run_.fileName);
    header.kind = run_.options.kind;
    header.birth = journal::birthMarkOf(run_.file);
    header.first = readAnchor(run_.file, run_.layout, run_.keys, 0);
    header.last = readAnchor(run_.file, run_.layout, run_.keys, run_.layout.chunks() - 1);
    journal::Record first =
        fingerprintWindow(run_.file, run_.layout, run_.keys, 0, Direction::Forward, scratch);
    try {
        journal_ = journal::Journal::create(*place_.store, place_.name, header, first);
    } catch (const journal::JournalError& e) {
        if (e.leftBehind()) {
            // A later run would trust that journal: nothing may be written while it stays.
            FileTransformError::Facts facts;
            facts.cause = FileTransformError::Cause::Write;
            facts.detail = FileTransformError::Detail::JournalLeftBehind;
            facts.kind = run_.options.kind;
            facts.journalFailure = e.failure();
            throw FileTransformError(run_.fileName, std::move(facts));
        }
        run_.tell(Notice::Kind::NoJournal, e.failure());
        return;
    }
    latest_ = std::move(first);
    state_.journalKept = true;
    state_.direction = latest_.direction;
    state_.window = latest_.window;
}

std::optional<journal::JournalFailure> RunJournal::adopt(std::unique_ptr<journal::Journal> journal,
                                                         journal::Record latest, std::vector<ByteRange> lost)
{
    // A run that was killed (not cut off by a power cut) may have left its journal, and what it
    // wrote to the file, in the system's cache: the journal reaches the disk now, before the
    // repair writes under its record, and the file before this run's first record of its own.
    try {
        journal->makeDurable();
    } catch (const journal::JournalError& e) {
        return e.failure();   // closed as it stands: it still describes the file
    }
    journal_ = std::move(journal);
    latest_ = std::move(latest);
    lost_ = std::move(lost);
    state_.journalKept = true;
    state_.direction = latest_.direction;
    state_.window = latest_.window;
    state_.unflushed = true;
    return std::nullopt;
}

journal::Record RunJournal::fingerprints(std::uint64_t window, Direction direction, std::span<char> scratch)
{
    if (direction == Direction::Forward && ahead_.valid() && aheadWindow_ == window) {
        // Taken on the second thread while the window before was rewritten. Passes on what the
        // thread threw.
        auto ahead = std::move(ahead_);
        return ahead.get();
    }
    if (direction == Direction::Forward) {
        waitForReadAhead();
    }
    return fingerprintWindow(run_.file, run_.layout, run_.keys, window, direction, scratch);
}

journal::Record RunJournal::latestTurnedBack() const
{
    journal::Record back = latest_;
    back.direction = Direction::Back;
    return back;
}

bool RunJournal::writeOrKeep(journal::Record record)
{
    if (!journal_) {
        return false;
    }
    const std::uint64_t window = record.window;
    try {
        put(std::move(record));
    } catch (const journal::JournalError& e) {
        // Its latest record still describes the file, or the one that failed does: it stays, and
        // the caller keeps within what both describe.
        failure_ = e.failure();
        doubtfulWindow_ = !doubtfulWindow_ || *doubtfulWindow_ == window ? window : kSeveralWindows;
        return false;
    }
    doubtfulWindow_.reset();   // written over the slot that may have held it
    return true;
}

bool RunJournal::mayWriteWithin(std::uint64_t window) const noexcept
{
    return state_.journalKept && state_.window == window && (!doubtfulWindow_ || *doubtfulWindow_ == window);
}

void RunJournal::checkCommitPoint() const noexcept
{
    assert(!state_.unflushed && "the file is on the disk before a commit point relies on it");
    assert(state_.journalKept == (journal_ != nullptr) && "a journal is kept exactly while it is open");
}

void RunJournal::put(journal::Record record)
{
    if (record.window != latest_.window) {
        checkCommitPoint();   // J3: the windows left behind are on the disk
    }
    // Every record carries the ranges a crash tore, until the run ends (J5).
    record.lost = lost_;
    journal_->write(record);
    latest_ = std::move(record);
    state_.direction = latest_.direction;
    state_.window = latest_.window;
}

void RunJournal::readAhead(std::uint64_t window)
{
    // The whole window asked for at once: from a cold cache the disk then has it all to read,
    // not a read-ahead's worth at a time.
    run_.file.startReadAhead(run_.layout.windowRange(window).begin, run_.layout.windowBytes());
    if (!journal_ || !run_.file.readsFromAnyThread()) {
        return;
    }
    waitForReadAhead();
    aheadWindow_ = window;
    // The task has copies of what it needs but the file, which outlives this journal.
    ahead_ = std::async(std::launch::async, [&file = run_.file, layout = run_.layout, keys = run_.keys, window] {
        const std::uint64_t chunks = std::max<std::uint64_t>(1, kAheadBytes / layout.chunk());
        std::vector<char> buffer(static_cast<std::size_t>(std::min(layout.bufferBytes(), chunks * layout.chunk())));
        return fingerprintWindow(file, layout, keys, window, Direction::Forward, buffer);
    });
}

void RunJournal::waitForReadAhead() noexcept
{
    if (ahead_.valid()) {
        ahead_.wait();
        ahead_ = {};
    }
}

void RunJournal::flushFile()
{
    if (state_.unflushed) {
        run_.file.sync();
        state_.unflushed = false;
    }
}

std::optional<journal::Direction> RunJournal::keepForNextRun()
{
    if (!journal_) {
        return std::nullopt;
    }
    if (state_.direction != Direction::Back) {
        // Stopped before the put-back reached a window of its own: the window the run was in goes
        // back, and its fingerprints stand (rule J3 holds as it did going forward).
        writeOrKeep(latestTurnedBack());
    }
    return state_.direction;
}

void RunJournal::close()
{
    if (!journal_) {
        return;
    }
    checkCommitPoint();
    try {
        journal_->retire(lost_);
    } catch (const journal::JournalError& e) {
        run_.tell(Notice::Kind::JournalNotRemoved, e.failure());
    }
    journal_.reset();
    state_.journalKept = false;
}

} // namespace rewrite
