#include "rewrite/Recovery.h"

#include "rewrite/FileReads.h"
#include "rewrite/Fingerprints.h"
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

std::string otherPassword(RunKind earlier)
{
    return "is partly " + doneWord(earlier) +
           " by an earlier run that was cut off; only that run's password can finish it, and this password is "
           "not it; nothing was changed";
}

} // namespace

Recovery::Recovery(const RunContext& run) : run_(run) {}

std::optional<PendingRun> Recovery::findPending(const JournalPlace& place)
{
    const auto nothing = [this]() -> std::optional<PendingRun> {
        if (run_.options.resumeFromJournal) {
            refuse(Cause::NothingToResume, "has no journal of a cut-off run, under its identity or its path, to "
                                           "finish; nothing was changed");
        }
        return std::nullopt;
    };
    if (!place.store || run_.keys.fileLength() == 0) {
        return nothing();
    }
    std::optional<journal::Journal::Found> found;
    try {
        found = journal::Journal::open(*place.store, place.name);
    } catch (const journal::JournalError& e) {
        if (e.inUse()) {
            refuse(Cause::InUse, "is in use by another transform");
        }
        if (e.unsafe()) {
            refuse(Cause::JournalUnreadable,
                   "may have the crash journal of a run that was cut off, where it cannot be trusted (" +
                       std::string(e.what()) +
                       "); nothing was changed: make the state folder and its journals yours and writable by you "
                       "alone, or clear the journal with brindlemox-cli --forget-interrupted");
        }
        refuse(Cause::JournalUnreadable, "has a crash journal that cannot be read (" + std::string(e.what()) +
                                             "), which may be an earlier run's that was cut off" + kForget);
    }
    if (found && !found->readable()) {
        // Whole when it got its name: damaged since. Without it nobody can tell how far a run had got.
        refuse(Cause::JournalUnreadable,
               "has a crash journal that is damaged (" + found->damage +
                   "), so nobody can tell whether an earlier run that was cut off left the file partly "
                   "transformed, nor how far" +
                   kForget);
    }
    if (found && found->record->direction == Direction::Done) {
        // The run ended; only its removal did not last.
        if (!found->record->lost.empty()) {
            notices::tell(run_.options, notices::earlierRunTore(run_.fileName, found->record->lost));
        }
        try {
            found->journal->discard();
        } catch (const journal::JournalError&) {
        }
        found.reset();
    }
    std::optional<PendingRun> pending;
    if (found) {
        pending = PendingRun{std::move(found->journal), std::move(*found->header), std::move(*found->record), {}, {}};
    } else {
        pending = journalOnPath(place);
    }
    if (!pending) {
        return nothing();
    }
    checkFits(*pending, place);
    weigh(*pending);
    if (untouched(*pending)) {
        notices::tell(run_.options, notices::earlierRunChangedNothing(run_.fileName, pending->header.kind));
        try {
            pending->journal->discard();
        } catch (const journal::JournalError& e) {
            refuse(Cause::JournalMismatch, pendingJournal(*pending) +
                                               ", which changed nothing, but that journal cannot be removed (" +
                                               e.what() + ")" + kForget,
                   pending->header.kind);
        }
        return std::nullopt;
    }
    judge(*pending);
    return pending;
}

// The journal of a cut-off run whose recorded path names this file while its identity is another:
// refused, unless the person says it is the same file.
std::optional<PendingRun> Recovery::journalOnPath(const JournalPlace& place)
{
    std::vector<std::string> names;
    try {
        names = place.store->names();
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
    for (const std::string& name : names) {
        if (name == place.name) {
            continue;
        }
        std::optional<journal::Journal::Found> seen;
        try {
            seen = journal::Journal::inspect(*place.store, name);
        } catch (const journal::JournalError&) {
            continue;
        }
        if (!seen || !seen->readable() || seen->record->direction == Direction::Done ||
            !journal::samePath(seen->header->path, run_.fileName)) {
            continue;
        }
        const RunKind kind = seen->header->kind;
        if (!run_.options.resumeFromJournal) {
            refuse(Cause::JournalOfThisPath,
                   "has no crash journal of its own, but " + earlierRunName(kind) + " on its path (\"" +
                       seen->header->path +
                       "\") was cut off while the path named another file, or this one before it was moved, "
                       "restored from a backup or its disk mounted again; nothing was changed (if it is the same "
                       "file, brindlemox-cli --resume-from-journal finishes that run; if not, brindlemox-cli "
                       "--forget-interrupted clears that journal)",
                   kind);
        }
        std::optional<journal::Journal::Found> opened;
        try {
            opened = journal::Journal::open(*place.store, name);
        } catch (const journal::JournalError& e) {
            refuse(e.inUse() ? Cause::InUse : Cause::JournalUnreadable,
                   e.inUse() ? "is in use by another transform"
                             : "has a crash journal on its path that cannot be read (" + std::string(e.what()) + ")" +
                                   kForget,
                   kind);
        }
        if (opened && opened->readable() && opened->record->direction != Direction::Done) {
            return PendingRun{std::move(opened->journal), std::move(*opened->header), std::move(*opened->record), {}, {}};
        }
    }
    return std::nullopt;
}

// The journal's file and this one: the same identity (or the same path, where the person says so),
// the same length, and chunks of the same length (which the password's length decides).
void Recovery::checkFits(const PendingRun& pending, const JournalPlace& place) const
{
    const RunKind kind = pending.header.kind;
    if (!(pending.header.identity == place.identity) &&
        !(run_.options.resumeFromJournal && journal::samePath(pending.header.path, run_.fileName))) {
        refuse(Cause::JournalMismatch,
               "has a crash journal under its name that was made for another file (on \"" + pending.header.path +
                   "\")" + kForget,
               kind);
    }
    if (pending.header.length != run_.keys.fileLength()) {
        refuse(Cause::JournalMismatch,
               pendingJournal(pending) + ", but its length has changed since (from " +
                   std::to_string(pending.header.length) + " to " + std::to_string(run_.keys.fileLength()) + " bytes)" +
                   kForget,
               kind);
    }
    if (pending.header.chunk != run_.keys.chunk()) {
        refuse(Cause::EarlierRunOtherPassword, otherPassword(kind), kind);
    }
    const Layout layout = pending.header.layout();
    const std::vector<ByteRange> pieces = layout.pieces(layout.windowRange(pending.record.window));
    if (pieces.empty() || pending.record.before.size() != pieces.size()) {
        refuse(Cause::JournalMismatch, pendingJournal(pending) + ", which does not fit the file" + kForget, kind);
    }
}

// Step 2: what the anchors and the pieces of the journal's window say.
void Recovery::weigh(PendingRun& pending)
{
    const Layout layout = Layout(run_.keys.fileLength(), run_.keys.chunk(), run_.options.batchBytes, run_.options.journalWindowBytes)
                              .withWindowChunks(pending.header.windowChunks);
    buffer_.resize(static_cast<std::size_t>(layout.bufferBytes()));
    try {
        pending.evidence = weighAnchors(pending, layout);
        if (pending.evidence.changed) {
            refuseStale(pending, "the file has changed since (restored from a backup?)");
        }
        const std::vector<ByteRange> pieces = layout.pieces(layout.windowRange(pending.record.window));
        pending.window = readWindow(pending, layout, pieces);
    } catch (const platform::FileError& e) {
        refuse(Cause::Read, "cannot be read: " + std::string(e.what()) + "; nothing was changed", pending.header.kind);
    } catch (const FileCutShort&) {
        refuseStale(pending, "it is shorter now");
    }
}

// Whether the cut-off run changed nothing: the file is whole, as it was before that run, and no
// crash tore any of it. Its journal then has nothing to finish.
bool Recovery::untouched(const PendingRun& pending) const
{
    return pending.record.window == 0 && pending.record.lost.empty() &&
           pending.window.untouched == static_cast<int>(pending.window.states.size());
}

void Recovery::judge(const PendingRun& pending) const
{
    if (pending.evidence.denied > 0) {
        refuse(Cause::EarlierRunOtherPassword, otherPassword(pending.header.kind), pending.header.kind);
    }
    // Nothing of the file is what the journal knows: not the journal of these bytes.
    if (pending.evidence.matched == 0 && pending.window.untouched == 0 && pending.window.confirmed == 0) {
        refuseStale(pending, "nothing in the file matches it: the file was changed since (or a crash tore every "
                             "part of it that the journal can check)");
    }
}

void Recovery::complete(PendingRun pending, RunJournal& journal, Pass& pass, std::string& key)
{
    const Layout& layout = run_.layout;
    const RunKind kind = pending.header.kind;
    pass.onBehalfOf(kind);
    const RecoveryPlan plan = this->plan(pending, layout);

    const bool forward = plan.direction == Direction::Forward;
    notices::tell(run_.options, !forward        ? notices::finishingPutBack(run_.fileName, plan.percent, kind)
                            : plan.wholeDone ? notices::finishingWholeDone(run_.fileName, kind)
                                             : notices::finishing(run_.fileName, plan.percent, kind));
    // Commit point (J7): the journal and the file made durable as they stand before the repair.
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
                          "was being put back by " + earlierRunName(kind) +
                              " when that run was cut off; this run finished the put-back and did nothing more",
                          plan.window.begin, 0, run_.keys.fileLength()}});
    }
    key = run_.keys.keyAt(plan.window.end);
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
        readWhole(run_.file, chunk.begin, now);
        const std::uint64_t print = journal::fingerprint(now);
        const ChunkState state = print == anchor.before  ? ChunkState::Before
                                 : print == anchor.after ? ChunkState::After
                                                         : ChunkState::Torn;
        const auto promised = journal::promisedState(pending.header, pending.record, anchor.chunk);
        if (promised && state != *promised) {
            evidence.changed = true;
            return;
        }
        if (state != ChunkState::Torn) {
            ++evidence.matched;
        }
        if (state == ChunkState::Torn) {
            // (A chunk across a page boundary may be half old, half new: no evidence.)
            if (layout.isOnePiece(anchor.chunk)) {
                evidence.surelyTorn.push_back(anchor.chunk);
            }
            return;
        }
        run_.keys.transformFromChunk(anchor.chunk, now);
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
        readWhole(run_.file, at, bytes);
        const std::size_t first = window.states.size();
        prints.clear();
        for (std::size_t k = first; k < pieces.size() && pieces[k].begin < at + bytes.size(); ++k) {
            prints.push_back(journal::fingerprint(bytes.subspan(pieces[k].begin - at, pieces[k].size())));
        }
        run_.keys.transformFromChunk(at / layout.chunk(), bytes);
        for (std::size_t k = first; k < first + prints.size(); ++k) {
            const ByteRange& piece = pieces[k];
            ChunkState state = ChunkState::Torn;
            if (overlapsAny(pending.record.lost, piece)) {
                state = ChunkState::Lost;
            } else if (prints[k - first] == pending.record.before[k]) {
                state = ChunkState::Before;
                ++window.untouched;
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

RecoveryPlan Recovery::plan(const PendingRun& pending, const Layout& layout) const
{
    const AnchorEvidence& evidence = pending.evidence;
    const WindowStates& window = pending.window;
    RecoveryPlan plan;
    plan.direction = pending.record.direction;
    plan.window = layout.windowRange(pending.record.window);
    plan.pieces = layout.pieces(plan.window);
    plan.states = window.states;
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
            refuse(Cause::EarlierRunOtherPassword,
                   otherPassword(pending.header.kind) + " (or nothing left of the file can confirm it)",
                   pending.header.kind);
        }
    }

    plan.lost = pending.record.lost;
    for (std::size_t k = 0; k < plan.states.size(); ++k) {
        if (plan.states[k] == ChunkState::Torn) {
            addRange(plan.lost, plan.pieces[k]);
        }
    }
    plan.percent = static_cast<int>((plan.window.begin + window.transformedBytes) * 100 / layout.fileLength());
    plan.wholeDone = forward && plan.window.end == layout.fileLength() &&
                     std::none_of(plan.states.begin(), plan.states.end(), [](ChunkState state) {
                         return state == ChunkState::Before || state == ChunkState::Torn;
                     });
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
        readWhole(run_.file, at, bytes);
        bool changes = false;
        for (std::size_t i = 0; i < bytes.size(); i += layout.chunk()) {
            const std::span<char> chunk = bytes.subspan(i, std::min<std::size_t>(layout.chunk(), bytes.size() - i));
            std::array<char, cipher::kLongestChunk> other;
            std::copy(chunk.begin(), chunk.end(), other.begin());
            run_.keys.transformFromChunk((at + i) / layout.chunk(), std::span<char>(other.data(), chunk.size()));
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
            run_.file.writeAt(at, bytes);
        }
        at += bytes.size();
    }
}

void Recovery::refuse(Cause cause, const std::string& reason, std::optional<RunKind> earlier) const
{
    throw FileTransformError(run_.fileName, reason, State::Unchanged, 0, cause, {}, run_.options.kind, earlier);
}

void Recovery::refuseStale(const PendingRun& pending, const std::string& why) const
{
    refuse(Cause::JournalMismatch, pendingJournal(pending) + ", but " + why + kForget, pending.header.kind);
}

std::string Recovery::pendingJournal(const PendingRun& pending) const
{
    return "has the journal of " + earlierRunName(pending.header.kind) + " that was cut off (on \"" +
           pending.header.path + "\")";
}

} // namespace rewrite
