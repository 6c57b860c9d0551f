#include "rewrite/Pass.h"

#include "rewrite/FileReads.h"
#include "rewrite/RunJournal.h"

#include <algorithm>

namespace rewrite {

namespace {

using State = FileTransformError::FileState;
using Cause = FileTransformError::Cause;
using journal::Direction;

// Thrown when a put-back write failed part way and the part that did land could not be rewritten
// either: the transformed bytes are then no longer one run from the start of the file.
struct TransformedBytesScattered {};

// Thrown when the put-back cannot write the journal's record of the window it is to enter: it
// stops at that window's end, where the journal's latest record still describes the file.
struct WindowNotRecorded {};

} // namespace

// How far a put-back got: [0, transformedUpTo) is still transformed, or the state is unknown.
struct Pass::PutBack {
    State state;
    std::uint64_t transformedUpTo;
    bool abandoned = false;   // a second request to stop ended it there
    std::optional<std::string> failure;   // the system's reason, where a read or a write ended it
};

Pass::Pass(const RunContext& run, RunJournal& journal)
    : run_(run), journal_(journal), buffer_(static_cast<std::size_t>(run.layout.bufferBytes()))
{
}

void Pass::runFromStart(std::string& key)
{
    try {
        journal_.start(buffer_);
    } catch (const platform::FileError& e) {
        return end({Ending::Kind::Stopped, failed(Cause::Read, e, 0)});
    } catch (const FileCutShort&) {
        return end({Ending::Kind::Stopped, resized(0, 0)});
    }
    runFrom(key, 0);
}

void Pass::runFrom(std::string& key, std::uint64_t from)
{
    if (auto interruption = forward(key, from)) {
        return end({Ending::Kind::Stopped, std::move(*interruption)});
    }
    try {
        // What this run wrote, or what the cut-off run it finishes may have left in the system's
        // cache. A run that wrote nothing (an empty file) has nothing to wait for.
        journal_.flushFile();
    } catch (const platform::FileError& e) {
        return end({Ending::Kind::Unknown, failed(Cause::Flush, e, run_.layout.fileLength())});
    }
    end({Ending::Kind::Transformed, {}});
}

void Pass::end(const Ending& ending)
{
    const Interruption& why = ending.interruption;
    const std::vector<ByteRange>& lost = journal_.lost();
    switch (ending.kind) {
    case Ending::Kind::Transformed:
        // The file was flushed before (runFrom): the journal is retired (J6).
        journal_.close();
        if (!lost.empty()) {
            throw failure({.cause = Cause::LostInCrash,
                           .detail = FileTransformError::Detail::None,
                           .systemReason = {},
                           .done = 0,
                           .landed = 0,
                           .lengthNow = 0},
                          State::TransformedExceptLost, run_.layout.fileLength());
        }
        return;
    case Ending::Kind::Unknown:
        // The journal stays: a later run can tell what reached the disk.
        throw failure(why, State::Unknown, why.done);
    case Ending::Kind::Stopped:
        break;
    }
    PutBack back = putBack(why);
    if (nothingPutBack(why, back)) {
        // A stop that came with the last batch, and a second request (or a failure) before a byte
        // went back: the file is wholly transformed, and the run ends as done, as it would have
        // with the stop a moment later.
        try {
            journal_.flushFile();
        } catch (const platform::FileError& e) {
            return end({Ending::Kind::Unknown, failed(Cause::Flush, e, run_.layout.fileLength())});
        }
        return end({Ending::Kind::Transformed, {}});
    }
    if (back.state == State::PartlyTransformed && (back.abandoned || why.cause != Cause::Resized) &&
        journal_.state().journalKept) {
        // Commit point (J6): a put-back that ended part way (a second request to stop, or a read, a
        // write or a record of the journal that failed) leaves an exact state that only the journal
        // can make whole again. Once the file is on the disk, the journal stays, saying the window
        // goes back where that can still be written, so that the next run with the password finishes
        // the put-back (or, where it cannot, the forward pass). (A file another program resized
        // matches no journal of its old length: its journal goes.)
        try {
            journal_.flushFile();
        } catch (const platform::FileError&) {
            throw failure(why, State::Unknown, back.transformedUpTo);
        }
        if (const std::optional<Direction> direction = journal_.keepForNextRun()) {
            Interruption kept = why;
            if (kept.cause == Cause::EarlierPutBackFinished) {
                // That put-back is not finished either.
                kept.cause = back.failure ? Cause::Write : Cause::Stopped;
                kept.systemReason = back.failure.value_or(std::string());
            }
            kept.detail = *direction == Direction::Back ? FileTransformError::Detail::JournalKeptForPutBack
                                                        : FileTransformError::Detail::JournalKeptToFinish;
            throw failure(kept, back.state, back.transformedUpTo);
        }
    }
    // Commit point (J6): a known end, once it is on the disk, retires the journal. Otherwise the
    // journal stays, for a later run to sort out what reached the disk.
    if (back.state != State::Unknown) {
        try {
            journal_.flushFile();
            journal_.close();
        } catch (const platform::FileError&) {
            back.state = State::Unknown;
        }
    }
    if (back.state == State::Unchanged && !lost.empty()) {
        back.state = State::UnchangedExceptLost;
    }
    throw failure(why, back.state, back.transformedUpTo);
}

bool Pass::nothingPutBack(const Interruption& why, const PutBack& back) const
{
    const std::uint64_t length = run_.layout.fileLength();
    return why.cause == Cause::Stopped && why.done == length && length > 0 &&
           back.state == State::PartlyTransformed && back.transformedUpTo == length;
}

// ---------------------------------------------------------------------------------------------
// The forward pass

std::optional<Interruption> Pass::forward(std::string& key, std::uint64_t from)
{
    for (std::uint64_t offset = from; offset < run_.layout.fileLength();) {
        if (stopRequest() != StopRequest::None) {
            return stopped(offset);
        }
        if (journal_.state().journalKept && offset % run_.layout.windowBytes() == 0) {
            if (auto interruption = enterWindow(offset)) {
                return interruption;
            }
        }
        const ByteRange batch = run_.layout.batchAt(offset);
        if (auto interruption = rewriteBatch(batch, key)) {
            return interruption;
        }
        offset = batch.end;
        if (run_.options.progress) {
            run_.options.progress(offset, run_.layout.fileLength());
        }
    }
    // A stop asked for during the last batch still puts the file back.
    if (stopRequest() != StopRequest::None) {
        return stopped(run_.layout.fileLength());
    }
    return std::nullopt;
}

// Before the first write into the window at `offset`: the window before it is on the disk, and the
// journal's record of this one too. Its fingerprints are taken first (or were taken ahead), while
// the window before is still on its way to the disk; those of the window after it are taken
// meanwhile from here on (nothing writes there before its own record is on the disk), also after
// the first window, whose record the journal was made with.
std::optional<Interruption> Pass::enterWindow(std::uint64_t offset)
{
    const std::uint64_t window = run_.layout.windowOf(offset);
    const bool last = run_.layout.windowRange(window).end >= run_.layout.fileLength();
    if (journal_.records(window, Direction::Forward)) {
        // Recorded when the journal was made, or by the run being finished.
        if (!last) {
            journal_.readAhead(window + 1);
        }
        return std::nullopt;
    }
    journal::Record next;
    try {
        next = journal_.fingerprints(window, Direction::Forward, buffer_);
    } catch (const platform::FileError& e) {
        return failed(Cause::Read, e, offset);
    } catch (const FileCutShort&) {
        return resized(offset, 0);
    }
    if (!last) {
        journal_.readAhead(window + 1);
    }
    // Commit point (J3, then J2): every window before this one is wholly on the disk before its
    // record says so, and the record is on the disk before the first write into this window.
    try {
        journal_.flushFile();
    } catch (const platform::FileError& e) {
        return failed(Cause::Flush, e, offset);
    }
    if (!journal_.writeOrKeep(std::move(next))) {
        // The run stops before it writes a byte of this window (J6): without the record, a crash
        // would leave a file its journal no longer describes.
        return journalNotWritten(offset);
    }
    return std::nullopt;
}

// Reads `batch`, transforms it with `key` (which moves on past it) and writes it back.
std::optional<Interruption> Pass::rewriteBatch(ByteRange batch, std::string& key)
{
    const std::span<char> bytes(buffer_.data(), static_cast<std::size_t>(batch.size()));
    std::size_t got = 0;
    try {
        got = run_.file.readAt(batch.begin, bytes);
    } catch (const platform::FileError& e) {
        return failed(Cause::Read, e, batch.begin);
    }
    if (got != bytes.size()) {
        if (auto interruption = lengthChanged(batch.begin, 0)) {
            return interruption;
        }
        // The length is right after all, yet the bytes were not there to read.
        return Interruption{.cause = Cause::Read,
                            .detail = FileTransformError::Detail::EndedEarly,
                            .systemReason = {},
                            .done = batch.begin,
                            .landed = 0,
                            .lengthNow = run_.layout.fileLength()};
    }

    run_.keys.transform(bytes, key);

    // Never write where the file no longer reaches: that would lengthen it again and leave a hole
    // for the put-back to fill with key stream.
    if (auto interruption = lengthChanged(batch.begin, 0)) {
        return interruption;
    }
    journal_.fileWritten();
    try {
        run_.file.writeAt(batch.begin, bytes);
    } catch (const platform::FileError& e) {
        return failed(Cause::Write, e, batch.begin, std::min(e.bytesDone(), bytes.size()));
    }
    if (auto interruption = lengthChanged(batch.begin, bytes.size())) {
        return interruption;
    }
    // The next flush (the window's, or the run's last) then has less to wait for. Not for the
    // file's last batch, which the run's flush follows at once.
    if (batch.end < run_.layout.fileLength()) {
        run_.file.startWriteBack(batch.begin, bytes.size());
    }
    return std::nullopt;
}

// An interruption when the file's length is no longer the one the run started with: another
// program cut it or added to it. [0, done) is rewritten, and `landed` bytes at done.
std::optional<Interruption> Pass::lengthChanged(std::uint64_t done, std::size_t landed)
{
    std::uint64_t now = 0;
    try {
        now = run_.file.size();
    } catch (const platform::FileError& e) {
        return failed(Cause::Read, e, done, landed);
    }
    if (now != run_.layout.fileLength()) {
        return resizedTo(now, done, landed);
    }
    return std::nullopt;
}

Interruption Pass::resized(std::uint64_t done, std::size_t landed)
{
    std::uint64_t now = run_.layout.fileLength();
    try {
        now = run_.file.size();
    } catch (const platform::FileError&) {
        // Then the message cannot say the new length; the put-back stays within the old one.
    }
    return resizedTo(now, done, landed);
}

Interruption Pass::resizedTo(std::uint64_t lengthNow, std::uint64_t done, std::size_t landed) const
{
    return {.cause = Cause::Resized,
            .detail = FileTransformError::Detail::None,
            .systemReason = {},
            .done = done,
            .landed = landed,
            .lengthNow = lengthNow};
}

Interruption Pass::stopped(std::uint64_t done) const
{
    return {.cause = Cause::Stopped,
            .detail = FileTransformError::Detail::None,
            .systemReason = {},
            .done = done,
            .landed = 0,
            .lengthNow = run_.layout.fileLength()};
}

Interruption Pass::journalNotWritten(std::uint64_t done) const
{
    return {.cause = Cause::Write,
            .detail = FileTransformError::Detail::None,
            .systemReason = {},
            .done = done,
            .landed = 0,
            .lengthNow = run_.layout.fileLength(),
            .journalFailure = journal_.failure()};
}

Interruption Pass::failed(Cause cause, const platform::FileError& e, std::uint64_t done, std::size_t landed) const
{
    return {.cause = cause,
            .detail = FileTransformError::Detail::None,
            .systemReason = e.what(),
            .done = done,
            .landed = landed,
            .lengthNow = run_.layout.fileLength()};
}

FileTransformError Pass::failure(const Interruption& why, State state, std::uint64_t transformedUpTo) const
{
    FileTransformError::Facts facts;
    facts.cause = why.cause;
    facts.detail = why.detail;
    facts.state = state;
    facts.transformedUpTo = transformedUpTo;
    facts.lost = journal_.lost();
    facts.kind = run_.options.kind;
    facts.earlierRun = earlier_;
    facts.systemReason = why.systemReason;
    facts.lengthBefore = run_.layout.fileLength();
    facts.lengthNow = why.lengthNow;
    if (why.journalFailure) {
        facts.journalNotWritten = true;
        facts.journalFailure = *why.journalFailure;
    }
    return FileTransformError(run_.fileName, std::move(facts));
}

StopRequest Pass::stopRequest() const
{
    return run_.options.stop ? run_.options.stop() : StopRequest::None;
}

// ---------------------------------------------------------------------------------------------
// The put-back

// Puts back every transformed byte that lies within the file's current length: first the part of
// the interrupted batch that reached the file (its bytes are still in the buffer), then the
// batches before it, last first. Stops at a second request to stop, or where a read or a write
// fails; the result says how far it got.
Pass::PutBack Pass::putBack(const Interruption& interruption)
{
    journal_.waitForReadAhead();
    const std::uint64_t limit = std::min(interruption.lengthNow, run_.layout.fileLength());
    std::uint64_t transformedUpTo = interruption.done;
    std::optional<std::string> failure;
    try {
        if (interruption.landed > 0 && interruption.done < limit) {
            const std::uint64_t start = interruption.done;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(interruption.landed, limit - start));
            transformedUpTo = start + n;
            enterWindowBack(start);
            const std::span<char> bytes(buffer_.data(), n);
            const std::vector<char> transformed(bytes.begin(), bytes.end());
            run_.keys.transformFromChunk(start / run_.layout.chunk(), bytes);
            writeBack(start, bytes, transformed, transformedUpTo);
        }
        transformedUpTo = std::min(interruption.done, limit);
        while (transformedUpTo > 0) {
            if (stopRequest() == StopRequest::Abandon) {
                return {.state = State::PartlyTransformed,
                        .transformedUpTo = transformedUpTo,
                        .abandoned = true,
                        .failure = std::nullopt};
            }
            putBackBatch(run_.layout.batchBefore(transformedUpTo), transformedUpTo);
        }
    } catch (const platform::FileError& e) {
        // The put-back stopped here; transformedUpTo says how far the change reaches.
        failure = e.what();
    } catch (const FileCutShort&) {
        // Cut again meanwhile: what it still holds is reported.
    } catch (const WindowNotRecorded&) {
        // Stopped at the window's end: the journal's latest record says how far the change reaches.
    } catch (const TransformedBytesScattered&) {
        return {.state = State::Unknown,
                .transformedUpTo = transformedUpTo,
                .abandoned = false,
                .failure = std::move(failure)};
    }
    return {.state = transformedUpTo == 0 ? State::Unchanged : State::PartlyTransformed,
            .transformedUpTo = transformedUpTo,
            .abandoned = false,
            .failure = std::move(failure)};
}

// Puts back `batch`, which ends at transformedUpTo, and moves transformedUpTo to its start.
void Pass::putBackBatch(ByteRange batch, std::uint64_t& transformedUpTo)
{
    enterWindowBack(batch.begin);
    const std::span<char> bytes(buffer_.data(), static_cast<std::size_t>(batch.size()));
    readWhole(run_.file, batch.begin, bytes);
    const std::vector<char> transformed(bytes.begin(), bytes.end());
    run_.keys.transformFromChunk(batch.begin / run_.layout.chunk(), bytes);
    writeBack(batch.begin, bytes, transformed, transformedUpTo);
}

// Before the put-back writes into the window at `start`: the journal records that this window goes
// back; a window above it (already put back) is on the disk first. Throws platform::FileError,
// FileCutShort, or WindowNotRecorded when that record cannot be written: the journal then stays as
// it stands, and nothing of this window is written.
void Pass::enterWindowBack(std::uint64_t start)
{
    const std::uint64_t window = run_.layout.windowOf(start);
    if (!journal_.state().journalKept || journal_.records(window, Direction::Back)) {
        return;
    }
    if (journal_.state().window == window) {
        // The window the run was in: its fingerprints stand. Should the record going back not be
        // written, the record going forward still tells each piece of this window for what it is
        // (old or new bytes), so the put-back goes on within it; but not where a record that
        // failed before, and may be on the disk in its place, says otherwise (a record of the next
        // window, which says this one is wholly transformed).
        if (!journal_.writeOrKeep(journal_.latestTurnedBack()) && !journal_.mayWriteWithin(window)) {
            throw WindowNotRecorded{};
        }
        return;
    }
    journal::Record next = journal_.fingerprints(window, Direction::Back, buffer_);
    // Commit point (J3, then J2): the windows above, put back, are on the disk before this
    // window's record, and the record before the first write into this window.
    journal_.flushFile();
    if (!journal_.writeOrKeep(std::move(next))) {
        throw WindowNotRecorded{};
    }
}

// Writes the original bytes `original` of [start, start + n) back over their transformed form
// `transformed`; afterwards [0, start) is the transformed run. When the write fails part way, the
// part that landed is written again in its transformed form, so that the transformed bytes stay
// one run, [0, start + n), and the FileError goes on.
void Pass::writeBack(std::uint64_t start, std::span<const char> original, std::span<const char> transformed,
                     std::uint64_t& transformedUpTo)
{
    journal_.fileWritten();
    try {
        run_.file.writeAt(start, original);
    } catch (const platform::FileError& e) {
        const std::size_t landed = std::min(e.bytesDone(), original.size());
        if (landed > 0) {
            try {
                run_.file.writeAt(start, transformed.first(landed));
            } catch (const platform::FileError&) {
                throw TransformedBytesScattered{};
            }
        }
        throw;
    }
    transformedUpTo = start;
}

} // namespace rewrite
