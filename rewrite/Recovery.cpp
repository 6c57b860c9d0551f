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
using journal::Verdict;

const std::string kForget = "; nothing was changed (brindlemox-cli --forget-interrupted clears that journal)";

std::string otherPassword(RunKind earlier)
{
    return "is partly " + doneWord(earlier) +
           " by an earlier run that was cut off; only that run's password can finish it, and this password is "
           "not it; nothing was changed";
}

std::string damageText(journal::Damage damage)
{
    switch (damage) {
    case journal::Damage::Empty: return "it is empty";
    case journal::Damage::NotAJournal: return "it is not a journal of this program, or its header is damaged";
    case journal::Damage::HeaderCutShort: return "its header is damaged or cut short";
    case journal::Damage::HeaderDamaged: return "its header is damaged";
    case journal::Damage::ImpossibleSizes: return "its header holds sizes no run can have made";
    case journal::Damage::CutShort: return "it is cut short";
    case journal::Damage::NoWholeRecord: break;
    }
    return "neither of its records can be read";
}

std::string pendingJournal(const Verdict& verdict)
{
    return "has the journal of " + earlierRunName(*verdict.earlierRun) + " that was cut off (on \"" +
           verdict.recordedPath + "\")";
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
    std::optional<Found> found = journalOfIdentity(place);
    if (!found) {
        found = journalOfPath(place);
    }
    if (!found) {
        return nothing();
    }
    return actOn(std::move(*found), place);
}

// The journal under the file's identity, locked for this run, or nothing when there is none (or
// it was a run's that ended, now removed). Refuses one that cannot be opened or read.
std::optional<Recovery::Found> Recovery::journalOfIdentity(const JournalPlace& place)
{
    std::optional<journal::Journal::Found> found;
    try {
        found = journal::Journal::open(*place.store, place.name);
    } catch (const journal::JournalError& e) {
        const Verdict verdict = journal::verdictOnError(e);
        if (verdict.kind == Verdict::Kind::InProgress) {
            refuse(Cause::InUse, "is in use by another transform");
        }
        if (verdict.kind == Verdict::Kind::Untrusted) {
            refuse(Cause::JournalUnreadable,
                   "may have the crash journal of a run that was cut off, where it cannot be trusted (" +
                       verdict.systemReason +
                       "); nothing was changed: make the state folder and its journals yours and writable by you "
                       "alone, or clear the journal with brindlemox-cli --forget-interrupted");
        }
        refuse(Cause::JournalUnreadable, "has a crash journal that cannot be read (" + verdict.systemReason +
                                             "), which may be an earlier run's that was cut off" + kForget);
    }
    if (!found) {
        return std::nullopt;
    }
    if (found->damage) {
        // Whole when it got its name (J1): damaged since. Without it nobody can tell how far a run
        // had got.
        refuse(Cause::JournalUnreadable,
               "has a crash journal that is damaged (" + damageText(*found->damage) +
                   "), so nobody can tell whether an earlier run that was cut off left the file partly "
                   "transformed, nor how far" +
                   kForget);
    }
    if (found->record->direction == Direction::Done) {
        // The run ended; only its removal did not last (J6).
        if (!found->record->lost.empty()) {
            notices::tell(run_.options, notices::earlierRunTore(run_.fileName, found->record->lost));
        }
        try {
            found->journal->discard();
        } catch (const journal::JournalError&) {
        }
        return std::nullopt;
    }
    return Found{std::move(found->journal), std::move(*found->header), std::move(*found->record)};
}

// The journal of a cut-off run whose recorded path names this file while its identity is another:
// refused, unless the person says it is the same file.
std::optional<Recovery::Found> Recovery::journalOfPath(const JournalPlace& place)
{
    const std::optional<journal::JournalOnPath> onPath = journal::journalOnPath(*place.store, run_.fileName, place.name);
    if (!onPath) {
        return std::nullopt;
    }
    const RunKind kind = onPath->header.kind;
    if (!run_.options.resumeFromJournal) {
        refuse(Cause::JournalOfThisPath,
               "has no crash journal of its own, but " + earlierRunName(kind) + " on its path (\"" +
                   onPath->header.path +
                   "\") was cut off while the path named another file, or this one before it was moved, "
                   "restored from a backup or its disk mounted again; nothing was changed (if it is the same "
                   "file, brindlemox-cli --resume-from-journal finishes that run; if not, brindlemox-cli "
                   "--forget-interrupted clears that journal)",
               kind);
    }
    std::optional<journal::Journal::Found> opened;
    try {
        opened = journal::Journal::open(*place.store, onPath->name);
    } catch (const journal::JournalError& e) {
        refuse(e.inUse() ? Cause::InUse : Cause::JournalUnreadable,
               e.inUse() ? "is in use by another transform"
                         : "has a crash journal on its path that cannot be read (" + std::string(e.what()) + ")" +
                               kForget,
               kind);
    }
    if (!opened || !opened->readable() || opened->record->direction == Direction::Done) {
        return std::nullopt;
    }
    return Found{std::move(opened->journal), std::move(*opened->header), std::move(*opened->record)};
}

// Step 2: the verdict on the journal, then the password.
std::optional<PendingRun> Recovery::actOn(Found found, const JournalPlace& place)
{
    const bool named = found.header.identity == place.identity ||
                       (run_.options.resumeFromJournal && journal::samePath(found.header.path, run_.fileName));
    journal::Judgement judgement;
    try {
        judgement = journal::judge(found.header, found.record, {run_.file, run_.keys.fileLength(), named},
                                   run_.options.batchBytes, &run_.keys);
    } catch (const platform::FileError& e) {
        refuse(Cause::Read, "cannot be read: " + std::string(e.what()) + "; nothing was changed", found.header.kind);
    }
    const Verdict& verdict = judgement.verdict;
    switch (verdict.kind) {
    case Verdict::Kind::Stale:
        refuseStale(verdict);
    case Verdict::Kind::ChangedNothing:
        notices::tell(run_.options, notices::earlierRunChangedNothing(run_.fileName, found.header.kind));
        try {
            found.journal->discard();
        } catch (const journal::JournalError& e) {
            refuse(Cause::JournalMismatch,
                   pendingJournal(verdict) + ", which changed nothing, but that journal cannot be removed (" +
                       e.what() + ")" + kForget,
                   found.header.kind);
        }
        return std::nullopt;
    default:
        break;
    }
    PendingRun pending{std::move(found.journal), std::move(found.header), std::move(found.record),
                       std::move(judgement.evidence)};
    checkPassword(pending);
    return pending;
}

// What only the password can tell: whether it is the cut-off run's. Its length decides the chunk
// length; anchors transformed once more with it must give their other fingerprint; and unless
// something confirms it, it must not decide anything: a transformed piece looks torn under
// another password, and the pieces still to do would be done wrong.
void Recovery::checkPassword(const PendingRun& pending) const
{
    const RunKind kind = pending.header.kind;
    if (pending.header.chunk != run_.keys.chunk() || pending.evidence.denied > 0) {
        refuse(Cause::EarlierRunOtherPassword, otherPassword(kind), kind);
    }
    const journal::Evidence& evidence = pending.evidence;
    if (evidence.confirmed + evidence.confirmedPieces > 0) {
        return;
    }
    const Layout layout = pending.header.layout();
    const ByteRange window = layout.windowRange(pending.record.window);
    const std::vector<ByteRange> pieces = layout.pieces(window);
    const bool forward = pending.record.direction == Direction::Forward;
    bool decides = forward ? window.end < layout.fileLength() : window.begin > 0;
    for (std::size_t k = 0; k < evidence.pieces.size(); ++k) {
        const std::uint64_t index = pieces[k].begin / layout.chunk();
        const bool sure =
            std::find(evidence.surelyTorn.begin(), evidence.surelyTorn.end(), index) != evidence.surelyTorn.end();
        decides = decides || (evidence.pieces[k] == ChunkState::Torn && !sure) ||
                  (forward && evidence.pieces[k] == ChunkState::Before);
    }
    if (decides) {
        refuse(Cause::EarlierRunOtherPassword, otherPassword(kind) + " (or nothing left of the file can confirm it)",
               kind);
    }
}

void Recovery::complete(PendingRun pending, RunJournal& journal, Pass& pass, std::string& key)
{
    const RunKind kind = pending.header.kind;
    pass.onBehalfOf(kind);
    const RecoveryPlan plan = this->plan(pending);

    const bool forward = plan.direction == Direction::Forward;
    notices::tell(run_.options, !forward        ? notices::finishingPutBack(run_.fileName, plan.percent, kind)
                                : plan.wholeDone ? notices::finishingWholeDone(run_.fileName, kind)
                                                 : notices::finishing(run_.fileName, plan.percent, kind));
    // Commit point (J7): the journal and the file made durable as they stand before the repair.
    journal.adopt(std::move(pending.journal), std::move(pending.record), plan.lost);
    try {
        repair(plan, journal);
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

RecoveryPlan Recovery::plan(const PendingRun& pending) const
{
    const Layout& layout = run_.layout;
    const journal::Evidence& evidence = pending.evidence;
    RecoveryPlan plan;
    plan.direction = pending.record.direction;
    plan.window = layout.windowRange(pending.record.window);
    plan.pieces = layout.pieces(plan.window);
    plan.states = evidence.pieces;
    const bool forward = plan.direction == Direction::Forward;

    plan.lost = pending.record.lost;
    for (std::size_t k = 0; k < plan.states.size(); ++k) {
        if (plan.states[k] == ChunkState::Torn) {
            addRange(plan.lost, plan.pieces[k]);
        }
    }
    plan.percent = static_cast<int>((plan.window.begin + evidence.transformedBytes) * 100 / layout.fileLength());
    plan.wholeDone = forward && plan.window.end == layout.fileLength() &&
                     std::none_of(plan.states.begin(), plan.states.end(), [](ChunkState state) {
                         return state == ChunkState::Before || state == ChunkState::Torn;
                     });
    return plan;
}

// The journal's window, piece by piece, brought to where the cut-off run was taking it: going
// forward the pieces still as they were are transformed, going back the transformed ones are put
// back. Torn pieces stay as the crash left them. Throws platform::FileError or FileCutShort.
void Recovery::repair(const RecoveryPlan& plan, RunJournal& journal)
{
    const Layout& layout = run_.layout;
    buffer_.resize(static_cast<std::size_t>(layout.bufferBytes()));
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

void Recovery::refuseStale(const Verdict& verdict) const
{
    std::string reason;
    switch (*verdict.staleness) {
    case journal::Staleness::AnotherFile:
        reason = "has a crash journal under its name that was made for another file (on \"" + verdict.recordedPath +
                 "\")" + kForget;
        break;
    case journal::Staleness::LengthChanged:
        reason = pendingJournal(verdict) + ", but its length has changed since (from " +
                 std::to_string(verdict.recordedLength) + " to " + std::to_string(verdict.fileLength) + " bytes)" +
                 kForget;
        break;
    case journal::Staleness::DoesNotFit:
        reason = pendingJournal(verdict) + ", which does not fit the file" + kForget;
        break;
    case journal::Staleness::ContentsChanged:
        reason = pendingJournal(verdict) + ", but the file has changed since (restored from a backup?)" + kForget;
        break;
    case journal::Staleness::CutShort:
        reason = pendingJournal(verdict) + ", but it is shorter now" + kForget;
        break;
    case journal::Staleness::NothingMatches:
        reason = pendingJournal(verdict) +
                 ", but nothing in the file matches it: the file was changed since (or a crash tore every part of "
                 "it that the journal can check)" +
                 kForget;
        break;
    }
    refuse(Cause::JournalMismatch, reason, verdict.earlierRun);
}

} // namespace rewrite
