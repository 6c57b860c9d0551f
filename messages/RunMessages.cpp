#include "messages/RunMessages.h"

#include "messages/Words.h"
#include "rewrite/Unreachable.h"

namespace messages {

namespace {

using Cause = rewrite::FileTransformError::Cause;
using Detail = rewrite::FileTransformError::Detail;
using State = rewrite::FileTransformError::FileState;
using Facts = rewrite::FileTransformError::Facts;
using rewrite::journal::Staleness;
using rewrite::journal::Verdict;

// The end of every refusal of a journal that stays until it is cleared.
std::string nothingChanged(const JournalAdvice& advice)
{
    return "; nothing was changed (" + advice.clearsThatJournal + ")";
}

// "has the journal of an earlier encode that was cut off (on "/home/a/letter.doc")"
std::string hasTheJournal(const Verdict& verdict)
{
    return "has the journal of " + runName(verdict.earlierRun.value_or(rewrite::RunKind::Transform), RunForm::AnEarlier) +
           " that was cut off (on " + quoted(pathFromUtf8(verdict.recordedPath)) + ")";
}

std::string staleness(const Verdict& verdict)
{
    switch (verdict.staleness.value_or(Staleness::ContentsChanged)) {
    case Staleness::AnotherFile:
        return "has a crash journal under its name that was made for another file (on " +
               quoted(pathFromUtf8(verdict.recordedPath)) + ")";
    case Staleness::LengthChanged:
        return hasTheJournal(verdict) + ", but its length has changed since (from " +
               std::to_string(verdict.recordedLength) + " to " + std::to_string(verdict.fileLength) + " bytes)";
    case Staleness::DoesNotFit:
        return hasTheJournal(verdict) + ", which does not fit the file";
    case Staleness::ContentsChanged:
        return hasTheJournal(verdict) + ", but the file has changed since (restored from a backup?)";
    case Staleness::CutShort:
        return hasTheJournal(verdict) + ", but it is shorter now";
    case Staleness::BornSince:
        return hasTheJournal(verdict) +
               ", but the file was made since (its creation time is another): a new file, given the place on the "
               "disk of one that was deleted";
    case Staleness::NotShownSame:
        return hasTheJournal(verdict) +
               ", but parts of it hold neither the bytes that run found nor those it was writing, and it is not on "
               "that path: nothing shows they were torn by a crash rather than that it is another file";
    case Staleness::NothingMatches:
        break;
    }
    return hasTheJournal(verdict) +
           ", but nothing in the file matches it: the file was changed since (or a crash tore every part of it "
           "that the journal can check)";
}

std::string staleRefusal(const Verdict& verdict, const JournalAdvice& advice)
{
    const Staleness why = verdict.staleness.value_or(Staleness::ContentsChanged);
    if (why == Staleness::LengthChanged) {
        // The file is still partly rewritten: the way that finishes it comes first, and clearing
        // the journal, which leaves it so for good, last.
        const std::string done = runName(verdict.earlierRun.value_or(rewrite::RunKind::Transform), RunForm::Done);
        return staleness(verdict) + "; nothing was changed: the file is partly " + done +
               ", and restoring its length of " + std::to_string(verdict.recordedLength) +
               " bytes (from a backup, or by " +
               (verdict.fileLength < verdict.recordedLength ? "putting back what was cut" : "removing what was added") +
               ") lets a run with that run's password finish it; if that cannot be done, " + advice.clearsThatJournal +
               ", and the file stays partly " + done;
    }
    if (why == Staleness::BornSince || why == Staleness::NotShownSame) {
        // Only the person can tell: the way to either end.
        return staleness(verdict) + "; nothing was changed (if it is the same file, " + advice.resumeFinishesThatRun +
               "; if not, " + advice.clearsThatJournal + ")";
    }
    return staleness(verdict) + nothingChanged(advice);
}

// A journal whose run changed nothing, which cannot be removed for `why`.
std::string notRemoved(const Verdict& verdict, const std::string& why, const JournalAdvice& advice)
{
    const std::string cannot = hasTheJournal(verdict) + ", which changed nothing, but that journal cannot be removed";
    if (verdict.readOnly) {
        // Nor could anything else remove it now: the next run does, once it can.
        return cannot + " now (" + why +
               "); nothing was changed (once it can be written again, a run with any password removes it and "
               "does what it is asked)";
    }
    return cannot + " (" + why + ")" + nothingChanged(advice);
}

std::string journalUnreadable(const Verdict& verdict, const JournalAdvice& advice)
{
    if (verdict.foundByPath) {
        return "has a crash journal on its path that cannot be read (" + verdict.systemReason + ")" +
               nothingChanged(advice);
    }
    if (verdict.kind == Verdict::Kind::Untrusted && verdict.folderUntrusted) {
        // Nothing is removed from such a folder: clearing the journal is no way out.
        return "may have the crash journal of a run that was cut off, where it cannot be trusted (" +
               verdict.systemReason +
               "); nothing was changed: make the state folder and its journals yours and writable by you alone, "
               "then run again";
    }
    if (verdict.kind == Verdict::Kind::Untrusted) {
        return "may have the crash journal of a run that was cut off, where it cannot be trusted (" +
               verdict.systemReason +
               "); nothing was changed: make the state folder and its journals yours and writable by you alone, or " +
               advice.clearTheJournal;
    }
    if (verdict.damage) {
        return "has a crash journal that is damaged (" + damageText(*verdict.damage) +
               "), so nobody can tell whether an earlier run that was cut off left the file partly transformed, nor "
               "how far" +
               nothingChanged(advice);
    }
    return "has a crash journal that cannot be read (" + verdict.systemReason +
           "), which may be an earlier run's that was cut off" + nothingChanged(advice);
}

// The reasons of a run of the file that went wrong: open, read, write, flush, a stop.
std::string runReason(const Facts& facts, const JournalAdvice& advice)
{
    const std::string& system = facts.systemReason;
    switch (facts.cause) {
    case Cause::Open:
        return "cannot be opened: " + system;
    case Cause::InUse:
        // The file itself, in the system's words: held by another transform, or by a peek.
        return facts.verdict || system.empty() ? "is in use by another transform" : "is " + system;
    case Cause::Read:
        if (facts.detail == Detail::EndedEarly) {
            return "cannot be read: it ended early";
        }
        return "cannot be read: " + system + (facts.detail == Detail::WhileJudging ? "; nothing was changed" : "");
    case Cause::Write:
        if (facts.detail == Detail::WhileRepairing) {
            return "cannot be written while finishing an earlier run: " + system +
                   "; its journal is kept, so that a later run with the same password can finish it";
        }
        if (facts.detail == Detail::JournalLeftBehind) {
            return "cannot be rewritten: its crash journal could not be made, nor removed (" +
                   journalFailureText(facts.journalFailure) + "); " + advice.clearsIt;
        }
        return "cannot be written: " + system;
    case Cause::Resized:
        return std::string(facts.lengthNow < facts.lengthBefore ? "was cut by another program during the run"
                                                                : "was made longer by another program during the run") +
               " (from " + std::to_string(facts.lengthBefore) + " to " + std::to_string(facts.lengthNow) + " bytes)";
    case Cause::Flush:
        return "could not be confirmed on the disk: " + system;
    case Cause::Stopped:
    // The refusals and the finished earlier runs are worded by reason() before it comes here.
    case Cause::EarlierRunOtherPassword:
    case Cause::JournalRefused:
    case Cause::NothingToResume:
    case Cause::LostInCrash:
    case Cause::EarlierPutBackFinished:
        return "was interrupted";
    }
    rewrite::unreachable("a cause of no kind");
}

// What became of the file, after the reason.
std::string stateText(const Facts& facts)
{
    const std::string torn =
        facts.lost.empty() ? std::string() : byteRanges(facts.lost) + ", which a crash tore and which are lost";
    // The state of the file against what it was before the run that the error is about.
    const std::string done = runName(facts.earlierRun.value_or(facts.kind), RunForm::Done);
    const std::string before = facts.earlierRun ? " as it was before " + runName(*facts.earlierRun, RunForm::TheEarlier) +
                                                      " that was cut off"
                                                : " unchanged";
    // After another program cut the file, what is left of it is all there is to speak of.
    const std::string subject = facts.cause == Cause::Resized ? "; what remains of the file is" : "; the file is";
    switch (facts.state) {
    case State::Unchanged:
        return subject + before;
    case State::PartlyTransformed:
        return subject + " partly " + done + ", up to byte offset " + std::to_string(facts.transformedUpTo) +
               (torn.empty() ? "" : "; " + torn);
    case State::Unknown:
        return "; the file may be partly " + done;
    case State::TransformedExceptLost:
        return subject + " " + done + ", except " + torn;
    case State::UnchangedExceptLost:
        break;
    }
    return subject + (facts.earlierRun ? before : std::string(" as it was before")) + ", except " + torn;
}

// "an earlier run on "F"", "an earlier encode of "F"".
std::string earlierRunOn(const rewrite::Notice& notice)
{
    return runName(notice.earlierRun, RunForm::AnEarlier) +
           (notice.earlierRun == rewrite::RunKind::Transform ? " on " : " of ") + quoted(notice.fileName);
}

} // namespace

std::string refusalText(const Verdict& verdict, const JournalAdvice& advice)
{
    switch (verdict.kind) {
    case Verdict::Kind::Pending:
        if (verdict.readOnly) {
            return hasTheJournal(verdict) + ", which cannot be written now (" + *verdict.readOnly +
                   "); nothing was changed (once it can be written again, a run with that run's password finishes "
                   "it)";
        }
        return "is partly " + runName(verdict.earlierRun.value_or(rewrite::RunKind::Transform), RunForm::Done) +
               " by " + runName(verdict.earlierRun.value_or(rewrite::RunKind::Transform), RunForm::AnEarlier) +
               " that was cut off; a run with that run's password finishes it";
    case Verdict::Kind::ChangedNothing:
        if (verdict.readOnly) {
            return notRemoved(verdict, *verdict.readOnly, advice);
        }
        return hasTheJournal(verdict) + ", which changed nothing: a run with any password removes it and does what "
                                        "it is asked";
    case Verdict::Kind::Ended:
        return "has the journal of " +
               runName(verdict.earlierRun.value_or(rewrite::RunKind::Transform), RunForm::AnEarlier) +
               " that had ended; a run clears it and does what it is asked";
    case Verdict::Kind::Stale:
        return staleRefusal(verdict, advice);
    case Verdict::Kind::OnPathOnly:
        return "has no crash journal of its own, but " +
               runName(verdict.earlierRun.value_or(rewrite::RunKind::Transform), RunForm::AnEarlier) +
               " on its path (" + quoted(pathFromUtf8(verdict.recordedPath)) +
               ") was cut off while the path named another file, or this one before it was moved, restored from a "
               "backup or its disk mounted again; nothing was changed (if it is the same file, " +
               advice.resumeFinishesThatRun + "; if not, " + advice.clearsThatJournal + ")";
    case Verdict::Kind::Unreadable:
    case Verdict::Kind::Untrusted:
        return journalUnreadable(verdict, advice);
    case Verdict::Kind::InProgress:
        return "is in use by another transform";
    case Verdict::Kind::FolderUnreadable:
        return "cannot be checked for the crash journal of a run that was cut off: the state folder " +
               quoted(pathFromUtf8(verdict.stateFolder)) + " cannot be read (" + verdict.systemReason +
               "); nothing was changed (once that folder can be read, run again)";
    }
    rewrite::unreachable("a verdict of no kind");
}

namespace {

// The listing's words for a journal whose file no longer matches it.
std::string staleListing(const Verdict& verdict, const JournalAdvice& advice)
{
    switch (verdict.staleness.value_or(Staleness::ContentsChanged)) {
    case Staleness::LengthChanged:
        return "stale: the file's length has changed (it is partly transformed: restoring its length, from a backup "
               "or by putting back what was cut, lets a run with the same password finish it; only if that cannot "
               "be done, " +
               advice.clearsThatJournal + ", and the file stays partly transformed)";
    case Staleness::BornSince:
        // On its path, a file made since: another file, or the same one restored from a backup.
        return "stale: the path names another file now (replaced, restored from a backup, or its disk mounted "
               "again: if it is the same file, " +
               advice.resumeFinishesThatRun + ")";
    case Staleness::NotShownSame:
        return "stale: parts of it hold neither the bytes the run found nor those it was writing, and nothing "
               "shows it is the same file (if it is, " +
               advice.resumeFinishesThatRun + ")";
    case Staleness::AnotherFile:
    case Staleness::DoesNotFit:
    case Staleness::ContentsChanged:
    case Staleness::CutShort:
    case Staleness::NothingMatches:
        return "stale: the file's contents no longer match it (changed, or restored from a backup?)";
    }
    rewrite::unreachable("a staleness of no kind");
}

// What a journal that cannot be read, or is not opened, is listed as.
std::string unreadableListing(const Verdict& verdict)
{
    if (verdict.kind == Verdict::Kind::Untrusted) {
        return verdict.folderUntrusted ? "not trusted, so not opened: a run on its file is refused until the state "
                                         "folder is yours and writable by you alone"
                                       : "not trusted, so not opened: a run on its file is refused until it is cleared";
    }
    return "unreadable: a run on its file is refused until it is cleared";
}

} // namespace

std::string listingText(const rewrite::journal::InterruptedRun& run, const JournalAdvice& advice)
{
    if (run.fileGone || !run.verdict) {
        return "not at its path: moved or deleted (if it was moved, a run on it where it is now with the same "
               "password finishes it; only if it was deleted, " +
               advice.clearsThatJournal + ")";
    }
    const Verdict& verdict = *run.verdict;
    // A journal a run would carry on or remove, which cannot be written now.
    const std::string onceWritable =
        verdict.readOnly ? ", once its journal can be written again (it cannot now: " + *verdict.readOnly +
                               "; until then a run on its file changes nothing)"
                         : std::string();
    // Why a journal could not be read, where that is known.
    const std::string why = verdict.damage                ? damageText(*verdict.damage)
                            : verdict.systemReason.empty() ? std::string()
                                                           : verdict.systemReason;
    switch (verdict.kind) {
    case Verdict::Kind::Pending:
        return (run.movedTo.empty() ? "pending: a run with the same password finishes it"
                                    : "pending under the file's new name: a run on it with the same password "
                                      "finishes it") +
               onceWritable;
    case Verdict::Kind::ChangedNothing:
        return "nothing to finish (the run was cut off before it changed a byte): a run with any password "
               "removes its journal and runs afresh" +
               onceWritable;
    case Verdict::Kind::Ended:
        return "nothing to finish (the run ended; only its journal was left)";
    case Verdict::Kind::Stale:
        return staleListing(verdict, advice);
    case Verdict::Kind::OnPathOnly:
        return "stale: the path names another file now (replaced, restored from a backup, or its disk mounted "
               "again: if it is the same file, " +
               advice.resumeFinishesThatRun + ")";
    case Verdict::Kind::InProgress:
        return "a run on it is in progress" + (run.header || why.empty() ? std::string() : " (" + why + ")");
    case Verdict::Kind::Unreadable:
    case Verdict::Kind::Untrusted:
    case Verdict::Kind::FolderUnreadable:
        return unreadableListing(verdict) + (run.header || why.empty() ? std::string() : " (" + why + ")");
    }
    rewrite::unreachable("a verdict of no kind");
}

std::string damageText(rewrite::journal::Damage damage)
{
    using rewrite::journal::Damage;
    switch (damage) {
    case Damage::Empty: return "it is empty";
    case Damage::NotAJournal: return "it is not a journal of this program, or its header is damaged";
    case Damage::HeaderCutShort: return "its header is damaged or cut short";
    case Damage::HeaderDamaged: return "its header is damaged";
    case Damage::ImpossibleSizes: return "its header holds sizes no run can have made";
    case Damage::CutShort: return "it is cut short";
    case Damage::NoWholeRecord: break;
    }
    return "neither of its records can be read";
}

std::string journalFailureText(const rewrite::journal::JournalFailure& failure)
{
    using Problem = rewrite::journal::JournalFailure::Problem;
    std::string text = failure.systemReason;
    switch (failure.problem) {
    case Problem::System: break;
    case Problem::PathTooLong: text = "the file's path is too long to record"; break;
    case Problem::OutOfBounds: text = "the journal's bounds do not hold for this file"; break;
    case Problem::GoneOnceMade: text = "it was gone as soon as it was made"; break;
    case Problem::TooManyTornRanges: text = "too many torn ranges to record"; break;
    case Problem::RecordTooLarge: text = "a record is larger than its slot"; break;
    }
    if (failure.leftBehind) {
        text += "; nor can it be removed: " + failure.removalReason;
    }
    return text;
}

std::string reason(const rewrite::FileTransformError& error, const JournalAdvice& advice)
{
    const Facts& facts = error.facts();
    const rewrite::RunKind earlier = facts.earlierRun.value_or(rewrite::RunKind::Transform);
    switch (facts.cause) {
    case Cause::EarlierRunOtherPassword:
        return "is partly " + runName(earlier, RunForm::Done) +
               " by an earlier run that was cut off; only that run's password can finish it, and this password is "
               "not it; nothing was changed" +
               (facts.detail == Detail::NothingConfirms ? " (or nothing left of the file can confirm it)" : "");
    case Cause::JournalRefused: {
        const Verdict verdict = facts.verdict.value_or(Verdict{});
        if (facts.detail == Detail::JournalNotRemoved) {
            // What the removal met, where the verdict could not foresee it.
            return notRemoved(verdict,
                              verdict.readOnly ? *verdict.readOnly : journalFailureText(facts.journalFailure), advice);
        }
        return refusalText(verdict, advice);
    }
    case Cause::NothingToResume:
        return "has no journal of a cut-off run, under its identity or its path, to finish; nothing was changed";
    case Cause::LostInCrash:
        return "was finished for an earlier run that was cut off";
    case Cause::EarlierPutBackFinished:
        return "was being put back by " + runName(earlier, RunForm::AnEarlier) +
               " when that run was cut off; this run finished the put-back and did nothing more";
    case Cause::Open:
    case Cause::InUse:
    case Cause::Read:
    case Cause::Write:
    case Cause::Resized:
    case Cause::Flush:
    case Cause::Stopped:
        return runReason(facts, advice);
    }
    rewrite::unreachable("a cause of no kind");
}

std::string failureLine(const rewrite::FileTransformError& error, const JournalAdvice& advice)
{
    const std::string text = quoted(error.fileName()) + ' ' + reason(error, advice);
    switch (error.cause()) {
    case Cause::EarlierRunOtherPassword:
    case Cause::JournalRefused:
    case Cause::NothingToResume:
        return text;   // the reason says it all: nothing was changed
    case Cause::Open:
    case Cause::InUse:
    case Cause::Read:
    case Cause::Write:
    case Cause::Resized:
    case Cause::Flush:
    case Cause::Stopped:
    case Cause::LostInCrash:
    case Cause::EarlierPutBackFinished:
        return text + stateText(error.facts()) + keptForPutBack(error, advice);
    }
    rewrite::unreachable("a cause of no kind");
}

std::string keptForPutBack(const rewrite::FileTransformError& error, const JournalAdvice& advice)
{
    switch (error.detail()) {
    case Detail::JournalKeptForPutBack:
        return "; its crash journal is kept, so that a run with the same password puts the rest back (" +
               advice.listShowsIt + ")";
    case Detail::JournalKeptToFinish:
        return "; its crash journal is kept, so that a run with the same password finishes the run and leaves it "
               "wholly " +
               runName(error.earlierRun().value_or(error.kind()), RunForm::Done) + " (" + advice.listShowsIt + ")";
    case Detail::None:
    case Detail::EndedEarly:
    case Detail::WhileJudging:
    case Detail::WhileRepairing:
    case Detail::JournalLeftBehind:
    case Detail::NothingConfirms:
    case Detail::JournalNotRemoved:
    case Detail::Guarded:
    case Detail::OpenElsewhere:
        return {};   // no journal is kept for a put-back
    }
    rewrite::unreachable("a detail of no kind");
}

std::string noticeText(const rewrite::Notice& notice, const JournalAdvice& advice)
{
    using Kind = rewrite::Notice::Kind;
    switch (notice.kind) {
    case Kind::NoJournal:
        return "no crash journal can be kept for " + quoted(notice.fileName) + " (" +
               journalFailureText(notice.failure) +
               "): if this run is cut off by a crash or a power cut, the file cannot be recovered";
    case Kind::JournalNotWritten:
        return "the crash journal of " + quoted(notice.fileName) + " cannot be written (" +
               journalFailureText(notice.failure) +
               "); the run goes on, but if it is now cut off by a crash or a power cut, the file cannot be recovered";
    case Kind::JournalNotRemoved:
        return "the crash journal of " + quoted(notice.fileName) + " could not be removed (" +
               journalFailureText(notice.failure) + "); " + advice.listShowsIt;
    case Kind::Finishing:
        return earlierRunOn(notice) + " stopped at " + std::to_string(notice.percent) + "%; finishing it";
    case Kind::FinishingWholeDone:
        return earlierRunOn(notice) +
               " was cut off after it had rewritten every byte, before its end was recorded; finishing it";
    case Kind::FinishingPutBack:
        return earlierRunOn(notice) + " was putting the file back when it stopped (" +
               std::to_string(notice.percent) + "% still to put back); finishing the put-back";
    case Kind::EarlierRunChangedNothing:
        return earlierRunOn(notice) + " was cut off, but the file is as it was before that run; its journal is removed";
    case Kind::EarlierRunEnded:
        break;
    }
    const std::string ended =
        earlierRunOn(notice) + " had already ended" +
        (notice.lost.empty() ? std::string() : ", but a crash had torn " + byteRanges(notice.lost) + ", which are lost");
    if (!notice.journalRemoved) {
        return ended + "; only its journal was left behind, and it cannot be cleared now (" +
               journalFailureText(notice.failure) +
               "): there is nothing to finish, and this run does what it was asked";
    }
    return ended + "; only its journal was left behind, and it is cleared now: there is nothing to finish, and this "
                   "run does what it was asked";
}

} // namespace messages
