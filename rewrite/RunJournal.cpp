#include "rewrite/RunJournal.h"

#include "platform/StateFolder.h"
#include "rewrite/Fingerprints.h"
#include "rewrite/Notices.h"

#include <algorithm>
#include <vector>

namespace rewrite {

namespace {

using journal::Direction;

// Bytes per read of the second thread that fingerprints the next window ahead of the rewrite.
constexpr std::uint64_t kAheadBytes = 64 * 1024;

} // namespace

JournalPlace journalPlaceOf(const std::filesystem::path& fileName, platform::RandomAccessFile& file,
                            std::uint64_t fileLength, const TransformOptions& options)
{
    JournalPlace place;
    try {
        place.store = options.journalStore ? options.journalStore : journal::folderStore(platform::stateFolder());
        place.identity = file.identity();
        place.name = journal::journalName(place.identity);
    } catch (const platform::FileError& e) {
        place.store.reset();
        if (options.journal && fileLength > 0) {
            notices::tell(options, notices::noJournal(fileName, e.what()));
        }
    }
    return place;
}

RunJournal::RunJournal(const std::filesystem::path& fileName, platform::RandomAccessFile& file,
                       const cipher::FileKeyStream& keys, const Layout& layout, const TransformOptions& options,
                       JournalPlace place)
    : fileName_(fileName), file_(file), keys_(keys), layout_(layout), options_(options), place_(std::move(place))
{
}

RunJournal::~RunJournal()
{
    stopReadingAhead();
}

bool RunJournal::records(std::uint64_t window, Direction direction) const noexcept
{
    return state_.journalKept && state_.window == window && state_.direction == direction;
}

void RunJournal::start(std::span<char> scratch)
{
    if (!options_.journal || !place_.store || layout_.fileLength() == 0) {
        return;
    }
    journal::Header header;
    header.identity = place_.identity;
    header.length = layout_.fileLength();
    header.chunk = layout_.chunk();
    header.windowChunks = layout_.windowChunks();
    header.path = journal::recordedPath(fileName_);
    header.kind = options_.kind;
    header.first = readAnchor(file_, layout_, keys_, 0);
    header.last = readAnchor(file_, layout_, keys_, layout_.chunks() - 1);
    journal::Record first = readRecord(file_, layout_, keys_, 0, Direction::Forward, scratch);
    try {
        journal_ = journal::Journal::create(*place_.store, place_.name, header, first);
    } catch (const journal::JournalError& e) {
        if (e.leftBehind()) {
            // A later run would trust that journal: nothing may be written while it stays.
            throw FileTransformError(fileName_,
                                     "cannot be rewritten: its crash journal could not be made, nor removed (" +
                                         std::string(e.what()) + "); brindlemox-cli --forget-interrupted clears it",
                                     FileTransformError::FileState::Unchanged, 0, FileTransformError::Cause::Write,
                                     {}, options_.kind);
        }
        notices::tell(options_, notices::noJournal(fileName_, e.what()));
        return;
    }
    latest_ = std::move(first);
    state_.journalKept = true;
    state_.direction = latest_.direction;
    state_.window = latest_.window;
}

void RunJournal::adopt(std::unique_ptr<journal::Journal> journal, journal::Record latest, std::vector<ByteRange> lost)
{
    journal_ = std::move(journal);
    latest_ = std::move(latest);
    lost_ = std::move(lost);
    state_.journalKept = journal_ != nullptr;
    state_.direction = latest_.direction;
    state_.window = latest_.window;
    // A run that was killed (not cut off by a power cut) may have left its journal, and what it
    // wrote to the file, in the system's cache: both reach the disk before this run relies on
    // them.
    state_.unflushed = true;
    try {
        journal_->makeDurable();
    } catch (const journal::JournalError& e) {
        giveUp(e.what());
    }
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
        stopReadingAhead();
    }
    return readRecord(file_, layout_, keys_, window, direction, scratch);
}

journal::Record RunJournal::latestTurnedBack() const
{
    journal::Record back = latest_;
    back.direction = Direction::Back;
    return back;
}

void RunJournal::write(journal::Record record)
{
    if (!journal_) {
        return;
    }
    record.lost = lost_;
    try {
        journal_->write(record);
    } catch (const journal::JournalError& e) {
        giveUp(e.what());
        return;
    }
    latest_ = std::move(record);
    state_.direction = latest_.direction;
    state_.window = latest_.window;
}

void RunJournal::giveUp(const std::string& reason)
{
    notices::tell(options_, notices::journalNotWritten(fileName_, reason));
    try {
        journal_->discard();
    } catch (const journal::JournalError& e) {
        // It stays with its latest record, which a later run finds out of date with the file: that
        // run refuses it rather than trust it.
        notices::tell(options_, notices::journalNotRemoved(fileName_, e.what()));
    }
    journal_.reset();
    state_.journalKept = false;
}

void RunJournal::readAhead(std::uint64_t window)
{
    // The whole window asked for at once: from a cold cache the disk then has it all to read,
    // not a read-ahead's worth at a time.
    file_.startReadAhead(layout_.windowRange(window).begin, layout_.windowBytes());
    if (!journal_ || !file_.readsFromAnyThread()) {
        return;
    }
    stopReadingAhead();
    aheadWindow_ = window;
    // The task has copies of what it needs but the file, which outlives this journal.
    ahead_ = std::async(std::launch::async, [&file = file_, layout = layout_, keys = keys_, window] {
        const std::uint64_t chunks = std::max<std::uint64_t>(1, kAheadBytes / layout.chunk());
        std::vector<char> buffer(static_cast<std::size_t>(std::min(layout.bufferBytes(), chunks * layout.chunk())));
        return readRecord(file, layout, keys, window, Direction::Forward, buffer);
    });
}

void RunJournal::stopReadingAhead() noexcept
{
    if (ahead_.valid()) {
        ahead_.wait();
        ahead_ = {};
    }
}

void RunJournal::flushFile()
{
    if (state_.unflushed) {
        file_.sync();
        state_.unflushed = false;
    }
}

void RunJournal::finish()
{
    if (!journal_) {
        return;
    }
    try {
        journal_->finish(lost_);
    } catch (const journal::JournalError& e) {
        notices::tell(options_, notices::journalNotRemoved(fileName_, e.what()));
    }
    journal_.reset();
    state_.journalKept = false;
}

} // namespace rewrite
