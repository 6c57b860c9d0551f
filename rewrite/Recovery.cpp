#include "rewrite/Recovery.h"

#include "rewrite/FileReads.h"
#include "rewrite/Pass.h"
#include "rewrite/RunJournal.h"

#include <algorithm>
#include <array>

namespace rewrite {

namespace {

using State = FileTransformError::FileState;
using Cause = FileTransformError::Cause;
using Detail = FileTransformError::Detail;
using journal::ChunkState;
using journal::Direction;
using journal::Verdict;

// The facts of a refusal for `cause`, about the earlier run of `earlier`.
FileTransformError::Facts refusal(Cause cause, std::optional<RunKind> earlier = std::nullopt)
{
    FileTransformError::Facts facts;
    facts.cause = cause;
    facts.earlierRun = earlier;
    return facts;
}

// The facts of a refusal of a journal for `cause`, on the `verdict`.
FileTransformError::Facts refusal(Cause cause, const Verdict& verdict)
{
    FileTransformError::Facts facts = refusal(cause, verdict.earlierRun);
    facts.verdict = verdict;
    return facts;
}

// The refusal of the run by its journal, on the `verdict`.
FileTransformError::Facts refusal(const Verdict& verdict)
{
    return refusal(Cause::JournalRefused, verdict);
}

// Why a journal could not be written, as a verdict tells it (Verdict::readOnly): the system's
// reason, or the journal's own problem.
std::string journalFailureReason(const journal::JournalFailure& failure)
{
    return failure.systemReason.empty() ? std::string("the journal could not be written") : failure.systemReason;
}

} // namespace

Recovery::Recovery(const RunContext& run) : run_(run) {}

std::optional<PendingRun> Recovery::findPending(const JournalPlace& place)
{
    const auto nothing = [this]() -> std::optional<PendingRun> {
        if (run_.options.resumeFromJournal) {
            refuse(refusal(Cause::NothingToResume));
        }
        return std::nullopt;
    };
    // An empty file too: a journal that names it is judged as anywhere else (its length changed).
    if (!place.store) {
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
        const Verdict verdict = journal::verdictOnError(e, *place.store);
        refuse(refusal(verdict));
    }
    if (!found) {
        return std::nullopt;
    }
    if (found->damage) {
        // Whole when it got its name (J1): damaged since. Without it nobody can tell how far a run
        // had got.
        refuse(refusal(journal::verdictOnDamage(*found->damage)));
    }
    if (found->record->direction == Direction::Done) {
        // The run ended; only its removal did not last (J6). Said, also where nothing was torn: a
        // person who runs again "to let it finish" gets this run instead.
        Notice notice;
        notice.kind = Notice::Kind::EarlierRunEnded;
        notice.fileName = run_.fileName;
        notice.earlierRun = found->header->kind;
        notice.lost = found->record->lost;
        try {
            found->journal->discard();
        } catch (const journal::JournalError& e) {
            // It stays, saying its run ended: harmless, and cleared by a later run that can.
            notice.journalRemoved = false;
            notice.failure = e.failure();
        }
        run_.tell(notice);
        return std::nullopt;
    }
    return Found{std::move(found->journal), std::move(*found->header), std::move(*found->record),
                 std::move(found->readOnly)};
}

// The journal of a cut-off run whose recorded path names this file while its identity is another:
// refused, unless the person says it is the same file.
std::optional<Recovery::Found> Recovery::journalOfPath(const JournalPlace& place)
{
    std::optional<journal::JournalOnPath> onPath;
    try {
        onPath = journal::journalOnPath(*place.store, run_.fileName, place.name);
    } catch (const journal::JournalError& e) {
        const Verdict verdict = journal::verdictOnError(e, *place.store);
        refuse(refusal(verdict));
    }
    if (!onPath) {
        return std::nullopt;
    }
    const Verdict onThePath = journal::verdictOnPath(onPath->header);
    if (!run_.options.resumeFromJournal) {
        refuse(refusal(onThePath));
    }
    std::optional<journal::Journal::Found> opened;
    try {
        opened = journal::Journal::open(*place.store, onPath->name);
    } catch (const journal::JournalError& e) {
        Verdict verdict = journal::verdictOnError(e, *place.store);
        verdict.foundByPath = true;
        verdict.earlierRun = onThePath.earlierRun;
        verdict.recordedPath = onThePath.recordedPath;
        refuse(refusal(verdict));
    }
    if (!opened || !opened->readable() || opened->record->direction == Direction::Done) {
        return std::nullopt;
    }
    return Found{std::move(opened->journal), std::move(*opened->header), std::move(*opened->record),
                 std::move(opened->readOnly)};
}

// Step 2: the verdict on the journal, then the password.
std::optional<PendingRun> Recovery::actOn(Found found, const JournalPlace& place)
{
    const bool atRecordedPath = journal::samePath(found.header.path, run_.fileName);
    const bool vouched = run_.options.resumeFromJournal;
    const bool named = found.header.identity == place.identity || (vouched && atRecordedPath);
    journal::Judgement judgement;
    try {
        const journal::FileOnHand onHand{run_.file, run_.keys.fileLength(), named, atRecordedPath,
                                         journal::birthMarkOf(run_.file), vouched};
        judgement = journal::judge(found.header, found.record, onHand, run_.options.batchBytes, &run_.keys);
    } catch (const platform::FileError& e) {
        FileTransformError::Facts facts = refusal(Cause::Read, found.header.kind);
        facts.detail = Detail::WhileJudging;
        facts.systemReason = e.what();
        refuse(std::move(facts));
    }
    judgement.verdict.readOnly = found.readOnly;
    const Verdict& verdict = judgement.verdict;
    switch (verdict.kind) {
    case Verdict::Kind::Stale:
        refuse(refusal(verdict));
    case Verdict::Kind::ChangedNothing:
        try {
            found.journal->discard();
        } catch (const journal::JournalError& e) {
            FileTransformError::Facts facts = refusal(verdict);
            facts.detail = Detail::JournalNotRemoved;
            facts.journalFailure = e.failure();
            refuse(std::move(facts));
        }
        // Told once it is so.
        run_.tell(Notice::Kind::EarlierRunChangedNothing, found.header.kind);
        return std::nullopt;
    case Verdict::Kind::Pending:
    case Verdict::Kind::Ended:
    // judge() gives none of these: they come of a journal that could not be opened or read, or of
    // one found only by its path.
    case Verdict::Kind::OnPathOnly:
    case Verdict::Kind::Unreadable:
    case Verdict::Kind::Untrusted:
    case Verdict::Kind::InProgress:
    case Verdict::Kind::FolderUnreadable:
        break;
    }
    if (found.readOnly) {
        // Pending, and only its own journal can carry it on: nothing may be written until that
        // journal can be, whichever password this is.
        refuse(refusal(verdict));
    }
    PendingRun pending{std::move(found.journal), std::move(found.header), std::move(found.record),
                       std::move(judgement.evidence), verdict};
    checkPassword(pending, verdict);
    // The password tells what the verdict could not: a piece that holds neither its old nor its
    // new bytes, in a file that is not shown to be the journal's, says it is another file.
    if (!judgement.sameFile && std::find(pending.evidence.pieces.begin(), pending.evidence.pieces.end(),
                                         ChunkState::Torn) != pending.evidence.pieces.end()) {
        Verdict stale = verdict;
        stale.kind = Verdict::Kind::Stale;
        stale.staleness = journal::Staleness::NotShownSame;
        refuse(refusal(stale));
    }
    return pending;
}

// What only the password can tell: whether it is the cut-off run's. Its length decides the chunk
// length; anchors transformed once more with it must give their other fingerprint; and unless
// something confirms it, it must not decide anything: a transformed piece looks torn under
// another password, and the pieces still to do would be done wrong.
void Recovery::checkPassword(const PendingRun& pending, const Verdict& verdict) const
{
    if (pending.header.chunk != run_.keys.chunk() || pending.evidence.denied > 0) {
        refuse(refusal(Cause::EarlierRunOtherPassword, verdict));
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
        FileTransformError::Facts facts = refusal(Cause::EarlierRunOtherPassword, verdict);
        facts.detail = Detail::NothingConfirms;
        refuse(std::move(facts));
    }
}

void Recovery::complete(PendingRun pending, RunJournal& journal, Pass& pass, std::string& key)
{
    const RunKind kind = pending.header.kind;
    pass.onBehalfOf(kind);
    const RecoveryPlan plan = this->plan(pending);

    const bool forward = plan.direction == Direction::Forward;
    // Commit point (J7): the journal made durable as it stands before the repair; the file, with
    // what the repair writes, is flushed before this run's first record of its own. A journal that
    // cannot be made durable is not carried on, and nothing is written: as with one that cannot be
    // written at all, the run that can write it finishes it.
    if (const std::optional<journal::JournalFailure> failure =
            journal.adopt(std::move(pending.journal), std::move(pending.record), plan.lost)) {
        Verdict verdict = pending.verdict;
        verdict.readOnly = journalFailureReason(*failure);
        refuse(refusal(verdict));
    }
    run_.tell(!forward        ? Notice::Kind::FinishingPutBack
              : plan.wholeDone ? Notice::Kind::FinishingWholeDone
                               : Notice::Kind::Finishing,
              kind, plan.percent);
    try {
        repair(plan, journal);
    } catch (const platform::FileError& e) {
        return pass.end({Ending::Kind::Unknown,
                         {.cause = Cause::Write,
                          .detail = Detail::WhileRepairing,
                          .systemReason = e.what(),
                          .done = 0,
                          .landed = 0,
                          .lengthNow = 0}});
    } catch (const FileCutShort&) {
        return pass.end({Ending::Kind::Unknown, pass.resized(0, 0)});
    }

    // Handed over to the pass: the rest of the put-back, or the rest of the forward pass.
    if (!forward) {
        return pass.end({Ending::Kind::Stopped,
                         {.cause = Cause::EarlierPutBackFinished,
                          .detail = Detail::None,
                          .systemReason = {},
                          .done = plan.window.begin,
                          .landed = 0,
                          .lengthNow = run_.keys.fileLength()}});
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

void Recovery::refuse(FileTransformError::Facts facts) const
{
    facts.state = State::Unchanged;
    facts.kind = run_.options.kind;
    throw FileTransformError(run_.fileName, std::move(facts));
}

} // namespace rewrite
