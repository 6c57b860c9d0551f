#include "rewrite/Recovery.h"

#include "rewrite/FileReads.h"
#include "rewrite/Notices.h"
#include "rewrite/Pass.h"
#include "rewrite/RunJournal.h"

#include <algorithm>
#include <array>

namespace rewrite {

namespace {

using State = FileTransformError::FileState;
using Cause = FileTransformError::Cause;
using journal::ChunkState;
using journal::Direction;

const std::string kForget = "; nothing was changed (brindlemox-cli --forget-interrupted clears that journal)";
const std::string kOtherPassword =
    "is partly transformed by an earlier run that was cut off; only that run's password can finish it, "
    "and this password is not it; nothing was changed";

} // namespace

Recovery::Recovery(const std::filesystem::path& fileName, platform::RandomAccessFile& file,
                   const cipher::FileKeyStream& keys, const TransformOptions& options)
    : fileName_(fileName), file_(file), keys_(keys), options_(options)
{
}

std::optional<PendingRun> Recovery::findPending(const JournalPlace& place)
{
    if (!place.store || keys_.fileLength() == 0) {
        return std::nullopt;
    }
    std::optional<journal::Journal::Found> found;
    try {
        found = journal::Journal::open(*place.store, place.name);
    } catch (const journal::JournalError& e) {
        if (e.inUse()) {
            refuse(Cause::InUse, "is in use by another transform");
        }
        if (e.unsafe()) {
            refuse(Cause::JournalMismatch,
                   "may have the crash journal of a run that was cut off, where it cannot be trusted (" +
                       std::string(e.what()) +
                       "); nothing was changed: make the state folder and its journals yours and writable by you "
                       "alone, or clear the journal with brindlemox-cli --forget-interrupted");
        }
        refuse(Cause::JournalMismatch, "has the crash journal of an earlier run, which cannot be read (" +
                                           std::string(e.what()) + "); nothing was changed");
    }
    if (!found) {
        return std::nullopt;
    }
    if (found->header && found->record->direction == Direction::Done && !found->record->lost.empty()) {
        notices::tell(options_, notices::earlierRunTore(fileName_, found->record->lost));
    }
    if (!found->header || found->record->direction == Direction::Done) {
        // Cut off before it wrote a byte, or after it ended: nothing to finish.
        try {
            found->journal->discard();
        } catch (const journal::JournalError&) {
        }
        return std::nullopt;
    }
    PendingRun pending{std::move(found->journal), std::move(*found->header), std::move(*found->record)};
    if (!(pending.header.identity == place.identity) || pending.header.length != keys_.fileLength()) {
        refuse(Cause::JournalMismatch, pendingJournal(pending) + ", but its length has changed since" + kForget);
    }
    if (pending.header.chunk != keys_.chunk()) {
        refuse(Cause::EarlierRunOtherPassword, kOtherPassword);
    }
    const Layout layout = pending.header.layout();
    const std::vector<ByteRange> pieces = layout.pieces(layout.windowRange(pending.record.window));
    if (pieces.empty() || pending.record.before.size() != pieces.size()) {
        refuse(Cause::JournalMismatch, pendingJournal(pending) + ", which does not fit the file" + kForget);
    }
    return pending;
}

void Recovery::finish(PendingRun pending, const Layout& layout, RunJournal& journal, Pass& pass, std::string& key)
{
    buffer_.resize(static_cast<std::size_t>(layout.bufferBytes()));
    RecoveryPlan plan;
    try {
        const AnchorEvidence evidence = weighAnchors(pending, layout);
        judge(evidence, pending);
        const std::vector<ByteRange> pieces = layout.pieces(layout.windowRange(pending.record.window));
        plan = this->plan(pending, layout, evidence, readWindow(pending, layout, pieces));
    } catch (const platform::FileError& e) {
        refuse(Cause::Read, "cannot be read: " + std::string(e.what()) + "; nothing was changed");
    } catch (const FileCutShort&) {
        refuse(Cause::JournalMismatch, pendingJournal(pending) + ", but it is shorter now" + kForget);
    }

    const bool forward = plan.direction == Direction::Forward;
    notices::tell(options_, forward ? notices::finishing(fileName_, plan.percent)
                                    : notices::finishingPutBack(fileName_, plan.percent));
    journal.adopt(std::move(pending.journal), std::move(pending.record), plan.lost);
    try {
        repair(plan, layout, journal);
    } catch (const platform::FileError& e) {
        return pass.end({Ending::Kind::Unknown,
                         {Cause::Write,
                          "cannot be written while finishing an earlier run: " + std::string(e.what()) +
                              "; its journal is kept, so that a later run with the same password can finish it",
                          0}});
    } catch (const FileCutShort&) {
        return pass.end({Ending::Kind::Unknown, {Cause::Resized, pass.resized(0, 0).reason, 0}});
    }

    // Handed over to the pass: the rest of the put-back, or the rest of the forward pass.
    if (!forward) {
        return pass.end({Ending::Kind::Stopped,
                         {Cause::EarlierPutBackFinished,
                          "was being put back by an earlier run when that run was cut off; this run "
                          "finished the put-back and did nothing more",
                          plan.window.begin, 0, keys_.fileLength()}});
    }
    key = keys_.keyAt(plan.window.end);
    pass.runFrom(key, plan.window.end);
}

// Chunks with both fingerprints tell their state without the password, and transformed once more
// must give the other one. Outside the journal's window their state is known in advance: another
// one means that the file was changed since.
AnchorEvidence Recovery::weighAnchors(const PendingRun& pending, const Layout& layout)
{
    AnchorEvidence evidence;
    const auto weigh = [&](const journal::Anchor& anchor) {
        const ByteRange chunk = layout.chunkRange(anchor.chunk);
        if (anchor.before == anchor.after || overlapsAny(pending.record.lost, chunk)) {
            return;
        }
        std::array<char, cipher::kLongestChunk> bytes;
        const std::span<char> now(bytes.data(), static_cast<std::size_t>(chunk.size()));
        readWhole(file_, chunk.begin, now);
        const std::uint64_t print = journal::fingerprint(now);
        const ChunkState state = print == anchor.before  ? ChunkState::Before
                                 : print == anchor.after ? ChunkState::After
                                                         : ChunkState::Torn;
        const auto promised = journal::promisedState(pending.header, pending.record, anchor.chunk);
        if (promised && state != *promised) {
            evidence.changed = true;
            return;
        }
        if (state == ChunkState::Torn) {
            // (A chunk across a page boundary may be half old, half new: no evidence.)
            if (layout.isOnePiece(anchor.chunk)) {
                evidence.surelyTorn.push_back(anchor.chunk);
            }
            return;
        }
        keys_.transformFromChunk(anchor.chunk, now);
        const std::uint64_t other = state == ChunkState::Before ? anchor.after : anchor.before;
        ++(journal::fingerprint(now) == other ? evidence.confirmed : evidence.denied);
    };
    weigh(pending.header.first);
    weigh(pending.header.last);
    for (const journal::Anchor& check : pending.record.checks) {
        weigh(check);
    }
    return evidence;
}

void Recovery::judge(const AnchorEvidence& evidence, const PendingRun& pending) const
{
    if (evidence.changed) {
        refuse(Cause::JournalMismatch,
               pendingJournal(pending) + ", but the file has changed since (restored from a backup?)" + kForget);
    }
    if (evidence.denied > 0) {
        refuse(Cause::EarlierRunOtherPassword, kOtherPassword);
    }
}

// Each piece of the window: its bytes from before the run (its fingerprint matches), transformed
// (transformed once more, it matches), torn (neither), or lost already.
WindowStates Recovery::readWindow(const PendingRun& pending, const Layout& layout, const std::vector<ByteRange>& pieces)
{
    WindowStates window;
    window.states.reserve(pieces.size());
    const ByteRange range = layout.windowRange(pending.record.window);
    std::vector<std::uint64_t> prints;
    for (std::uint64_t at = range.begin; at < range.end;) {
        const std::span<char> bytes(buffer_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), range.end - at)));
        readWhole(file_, at, bytes);
        const std::size_t first = window.states.size();
        prints.clear();
        for (std::size_t k = first; k < pieces.size() && pieces[k].begin < at + bytes.size(); ++k) {
            prints.push_back(journal::fingerprint(bytes.subspan(pieces[k].begin - at, pieces[k].size())));
        }
        keys_.transformFromChunk(at / layout.chunk(), bytes);
        for (std::size_t k = first; k < first + prints.size(); ++k) {
            const ByteRange& piece = pieces[k];
            ChunkState state = ChunkState::Torn;
            if (overlapsAny(pending.record.lost, piece)) {
                state = ChunkState::Lost;
            } else if (prints[k - first] == pending.record.before[k]) {
                state = ChunkState::Before;
            } else if (journal::fingerprint(bytes.subspan(piece.begin - at, piece.size())) == pending.record.before[k]) {
                state = ChunkState::After;
                window.transformedBytes += piece.size();
                ++window.confirmed;
            }
            window.states.push_back(state);
        }
        at += bytes.size();
    }
    return window;
}

RecoveryPlan Recovery::plan(const PendingRun& pending, const Layout& layout, const AnchorEvidence& evidence,
                            WindowStates window) const
{
    RecoveryPlan plan;
    plan.direction = pending.record.direction;
    plan.window = layout.windowRange(pending.record.window);
    plan.pieces = layout.pieces(plan.window);
    plan.states = std::move(window.states);
    const bool forward = plan.direction == Direction::Forward;

    // Unless something confirmed the password, it must not decide anything: a transformed piece
    // looks torn under another password, and the pieces still to do would be done wrong.
    if (evidence.confirmed + window.confirmed == 0) {
        bool decides = forward ? plan.window.end < layout.fileLength() : plan.window.begin > 0;
        for (std::size_t k = 0; k < plan.states.size(); ++k) {
            const std::uint64_t index = plan.pieces[k].begin / layout.chunk();
            const bool sure = std::find(evidence.surelyTorn.begin(), evidence.surelyTorn.end(), index) !=
                              evidence.surelyTorn.end();
            decides = decides || (plan.states[k] == ChunkState::Torn && !sure) ||
                      (forward && plan.states[k] == ChunkState::Before);
        }
        if (decides) {
            refuse(Cause::EarlierRunOtherPassword, kOtherPassword + " (or nothing left of the file can confirm it)");
        }
    }

    plan.lost = pending.record.lost;
    for (std::size_t k = 0; k < plan.states.size(); ++k) {
        if (plan.states[k] == ChunkState::Torn) {
            addRange(plan.lost, plan.pieces[k]);
        }
    }
    plan.percent = static_cast<int>((plan.window.begin + window.transformedBytes) * 100 / layout.fileLength());
    return plan;
}

// The journal's window, piece by piece, brought to where the cut-off run was taking it: going
// forward the pieces still as they were are transformed, going back the transformed ones are put
// back. Torn pieces stay as the crash left them. Throws platform::FileError or FileCutShort.
void Recovery::repair(const RecoveryPlan& plan, const Layout& layout, RunJournal& journal)
{
    const ChunkState toChange = plan.direction == Direction::Forward ? ChunkState::Before : ChunkState::After;
    std::size_t piece = 0;
    for (std::uint64_t at = plan.window.begin; at < plan.window.end;) {
        const std::span<char> bytes(buffer_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), plan.window.end - at)));
        readWhole(file_, at, bytes);
        bool changes = false;
        for (std::size_t i = 0; i < bytes.size(); i += layout.chunk()) {
            const std::span<char> chunk = bytes.subspan(i, std::min<std::size_t>(layout.chunk(), bytes.size() - i));
            std::array<char, cipher::kLongestChunk> other;
            std::copy(chunk.begin(), chunk.end(), other.begin());
            keys_.transformFromChunk((at + i) / layout.chunk(), std::span<char>(other.data(), chunk.size()));
            for (; piece < plan.pieces.size() && plan.pieces[piece].begin < at + i + chunk.size(); ++piece) {
                if (plan.states[piece] == toChange) {
                    const std::uint64_t from = plan.pieces[piece].begin - (at + i);
                    std::copy_n(other.begin() + static_cast<std::ptrdiff_t>(from), plan.pieces[piece].size(),
                                chunk.begin() + static_cast<std::ptrdiff_t>(from));
                    changes = true;
                }
            }
        }
        if (changes) {
            journal.fileWritten();
            file_.writeAt(at, bytes);
        }
        at += bytes.size();
    }
}

void Recovery::refuse(Cause cause, const std::string& reason) const
{
    throw FileTransformError(fileName_, reason, State::Unchanged, 0, cause);
}

std::string Recovery::pendingJournal(const PendingRun& pending) const
{
    return "has the journal of an earlier run that was cut off (on \"" + pending.header.path + "\")";
}

} // namespace rewrite
