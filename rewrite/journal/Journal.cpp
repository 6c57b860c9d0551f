#include "rewrite/journal/Journal.h"

#include <span>

namespace rewrite::journal {

namespace {

std::string summary(const JournalFailure& failure)
{
    static const char* const problems[] = {"system", "path too long", "out of bounds", "gone once made",
                                           "too many torn ranges", "record too large"};
    std::string text = std::string("journal: ") + problems[static_cast<int>(failure.problem)];
    if (!failure.systemReason.empty()) {
        text += ": " + failure.systemReason;
    }
    if (failure.leftBehind) {
        text += "; left behind: " + failure.removalReason;
    }
    return text;
}

// What stopped the making of a journal, as the journal's failure.
JournalFailure failureOf(const std::exception& e)
{
    if (const auto* journalError = dynamic_cast<const JournalError*>(&e)) {
        return journalError->failure();
    }
    return JournalFailure::system(e.what());
}

} // namespace

JournalError::JournalError(JournalFailure failure, bool inUse, bool unsafe, bool folderUnreadable)
    : std::runtime_error(summary(failure)), failure_(std::move(failure)), inUse_(inUse), unsafe_(unsafe),
      folderUnreadable_(folderUnreadable)
{
}

JournalError JournalError::of(JournalFailure::Problem problem)
{
    return JournalError(JournalFailure::of(problem));
}

JournalError JournalError::system(const std::string& reason)
{
    return JournalError(JournalFailure::system(reason));
}

JournalError JournalError::from(const platform::FileError& error)
{
    return JournalError(JournalFailure::system(error.what()), error.inUse(), error.unsafe(),
                        dynamic_cast<const FolderUnreadable*>(&error) != nullptr);
}

JournalError JournalError::leftBehind(JournalFailure failure, const std::string& removalReason)
{
    failure.leftBehind = true;
    failure.removalReason = removalReason;
    return JournalError(std::move(failure));
}

Journal::Journal(JournalStore& store, std::string name, std::unique_ptr<platform::RandomAccessFile> file, Slots recordSlots,
                 std::uint64_t windowChunks)
    : store_(store), name_(std::move(name)), file_(std::move(file)), slots_(recordSlots), windowChunks_(windowChunks)
{
}

Journal::~Journal() = default;

std::unique_ptr<Journal> Journal::create(JournalStore& store, const std::string& name, const Header& header,
                                         Record& first)
{
    if (header.path.size() > kMaxPath) {
        throw JournalError::of(JournalFailure::Problem::PathTooLong);
    }
    if (!fits(header)) {
        throw JournalError::of(JournalFailure::Problem::OutOfBounds);
    }
    const std::string draft = draftName(name);
    const std::vector<char> head = encodeHeader(header);
    std::unique_ptr<Journal> journal(
        new Journal(store, draft, nullptr, slotsFor(head.size(), header.windowChunks), header.windowChunks));
    try {
        // A draft left by a run on this file that was cut off before it named its journal: that
        // run wrote nothing (rule J1).
        store.remove(draft);
        journal->file_ = store.create(draft);
    } catch (const platform::FileError& e) {
        throw JournalError::from(e);
    }
    bool named = false;
    try {
        // The journal takes its full size at once, both slots: no record written later makes it
        // longer, so one that ends short of its slots was cut, not torn by a crash. Every byte up
        // to their end is written, zeros but for the header: a file made of an earlier journal
        // (a batch's spare) keeps nothing of it where it is read (what lies beyond never is).
        std::vector<char> whole(static_cast<std::size_t>(journal->slots_.offset + 2 * journal->slots_.capacity), 0);
        std::copy(head.begin(), head.end(), whole.begin());
        journal->file_->writeAt(0, whole);
        journal->write(first);   // flushes the draft: header and first record
        // Commit point (J1): from here the journal has its name, whole. A crash before the folder
        // is flushed may undo the rename, and then the run had not begun. The draft stays open
        // and locked through the rename: from the moment it has its name, a look or a forgetting
        // finds it held by this run, never a journal that no run holds.
        store.rename(draft, name);
        named = true;
        journal->name_ = name;
        store.sync();
    } catch (const std::exception& e) {
        const JournalFailure failure = failureOf(e);
        try {
            journal->remove(named ? FolderFlush::Now : FolderFlush::Later);
        } catch (const JournalError& removal) {
            if (named) {
                throw JournalError::leftBehind(failure, removal.failure().systemReason);
            }
        }
        throw JournalError(failure);
    }
    return journal;
}

std::optional<Journal::Found> Journal::open(JournalStore& store, const std::string& name)
{
    std::unique_ptr<platform::RandomAccessFile> file;
    std::optional<std::string> readOnly;
    try {
        file = store.open(name);
    } catch (const platform::FileError& e) {
        const JournalError error = JournalError::from(e);
        if (error.inUse() || error.unsafe() || error.folderUnreadable()) {
            throw error;
        }
        // It cannot be opened to be written (its file system is read-only now, say), but what it
        // says still stands wherever it can be read: it is judged like any other, and whoever
        // would write or remove it is told why that cannot be done now.
        try {
            file = store.openForReading(name);
        } catch (const platform::FileError&) {
        }
        if (!file) {
            throw error;
        }
        readOnly = e.what();
    }
    if (!file) {
        return std::nullopt;
    }
    Contents contents;
    try {
        contents = readContents(*file);
    } catch (const platform::FileError& e) {
        throw JournalError::system(e.what());
    }
    const std::uint64_t windowChunks = contents.header ? contents.header->windowChunks : 1;
    Found found{nullptr, std::move(contents.header), std::move(contents.record), std::move(contents.damage), readOnly};
    found.journal.reset(new Journal(store, name, std::move(file), contents.recordSlots, windowChunks));
    if (found.record) {
        found.journal->sequence_ = found.record->sequence;
    }
    return found;
}

std::optional<Journal::Found> Journal::inspect(JournalStore& store, const std::string& name)
{
    Contents contents;
    try {
        const std::unique_ptr<platform::RandomAccessFile> file = store.openForReading(name);
        if (!file) {
            return std::nullopt;
        }
        contents = readContents(*file);
    } catch (const platform::FileError& e) {
        throw JournalError::from(e);
    }
    return Found{nullptr, std::move(contents.header), std::move(contents.record), std::move(contents.damage), {}};
}

void Journal::write(Record& record)
{
    put(record);
    try {
        file_->sync();
    } catch (const platform::FileError& e) {
        throw JournalError::system(e.what());
    }
    // Only a record known to be on the disk moves the next one to the other slot: after one that
    // failed (which may be on the disk, torn, or not there at all), the next goes into the same
    // slot, and the record before both stays whole in the other (J4).
    sequence_ = record.sequence;
}

void Journal::put(Record& record)
{
    if (record.lost.size() > lostCapacityFor(windowChunks_)) {
        throw JournalError::of(JournalFailure::Problem::TooManyTornRanges);
    }
    record.sequence = sequence_ + 1;
    const std::vector<char> bytes = encodeRecord(record);
    if (bytes.size() > slots_.capacity) {
        throw JournalError::of(JournalFailure::Problem::RecordTooLarge);
    }
    try {
        // Commit point (J4): the older slot only (write() flushes it before anything relies on it).
        file_->writeAt(slots_.offset + (record.sequence & 1) * slots_.capacity, bytes);
    } catch (const platform::FileError& e) {
        throw JournalError::system(e.what());
    }
}

void Journal::retire(const std::vector<ByteRange>& lost)
{
    Record done;
    done.direction = Direction::Done;
    done.lost = lost;
    // Not flushed on its own: the removal that follows is, and until it is on the disk the
    // journal's latest record describes the file as the run left it (J6). But what a crash tore is
    // told by the run's end: until then the record that tells it stays on the disk, so that a crash
    // before the run could tell it leaves it for the next run to tell.
    const bool tellsTorn = !lost.empty();
    try {
        if (tellsTorn) {
            write(done);
        } else {
            put(done);
        }
    } catch (const JournalError&) {
        // Without that record the journal must go all the same (J6): its latest record would have
        // a later run finish a run that has ended.
        remove(FolderFlush::Now);
        return;
    }
    remove(tellsTorn ? FolderFlush::Later : FolderFlush::Now);
}

void Journal::discard()
{
    remove(FolderFlush::Now);
}

void Journal::makeDurable()
{
    try {
        file_->sync();
        store_.sync();
    } catch (const platform::FileError& e) {
        throw JournalError::system(e.what());
    }
}

void Journal::remove(FolderFlush flush)
{
    try {
        if (file_) {
            file_->close();   // Windows removes no open file
            file_.reset();
        }
        store_.remove(name_);
        if (flush == FolderFlush::Now) {
            store_.sync();
        }
    } catch (const platform::FileError& e) {
        throw JournalError::from(e);
    }
}

} // namespace rewrite::journal
