/*
 * Words a run's failures, refusals, journal listings and notices about earlier cut-off runs as
 * whole sentences, each a template whose named placeholders are filled by fill. say and sayOf
 * layer the values: the front end's JournalAdvice first, then what a journal Verdict knows, then a
 * caller's own. reason picks the wording by a failure's cause. It handles refusals itself, going
 * to refusalText for journal verdicts, and hands the run's own faults to runReason; failureLine
 * then adds stateText and, where a journal is kept, keptClause. listingText words the same
 * verdicts for a listing of interrupted runs, and noticeText the lines said while a run goes on.
 */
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

// The front end's advice, under the names the sentences give it: each a clause that reads whole.
std::vector<Value> adviceValues(const JournalAdvice& advice)
{
    // Built anew on each call, so any sentence can name any of these five clauses, whatever other
    // values it is given.
    return {
        {"clearsThatJournal", advice.clearsThatJournal},
        {"clearTheJournal", advice.clearTheJournal},
        {"resumeFinishesThatRun", advice.resumeFinishesThatRun},
        {"clearsIt", advice.clearsIt},
        {"listShowsIt", advice.listShowsIt},
    };
}

// `sentence` filled with the advice and `values`.
std::string say(std::string_view sentence, const JournalAdvice& advice, std::vector<Value> values = {})
{
    // Advice comes first and the caller's values after it, so `values` can add names the advice
    // lacks; moving out of `values` costs nothing, as it was taken by value.
    std::vector<Value> all = adviceValues(advice);
    all.insert(all.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
    return fill(sentence, all);
}

// `sentence` filled with what a verdict knows of its journal, the advice and `values`:
// {earlierRun} ("an earlier encode"), {done} ("encoded"), {recordedPath}, {recordedLength},
// {fileLength}, {reason} (the system's), {stateFolder}.
std::string sayOf(std::string_view sentence, const Verdict& verdict, const JournalAdvice& advice,
                  std::vector<Value> values = {})
{
    // A verdict that does not know its earlier run's kind is worded as a plain transform, so
    // {earlierRun} and {done} always have a value.
    const rewrite::RunKind earlier = verdict.earlierRun.value_or(rewrite::RunKind::Transform);
    std::vector<Value> all{
        {"earlierRun", runName(earlier, RunForm::AnEarlier)},
        {"done", runName(earlier, RunForm::Done)},
        {"recordedPath", quoted(pathFromUtf8(verdict.recordedPath))},
        {"recordedLength", std::to_string(verdict.recordedLength)},
        {"fileLength", std::to_string(verdict.fileLength)},
        {"reason", verdict.systemReason},
        {"stateFolder", quoted(pathFromUtf8(verdict.stateFolder))},
    };
    // The verdict's facts go before the caller's values, and say puts the advice before both: the
    // final order is advice, verdict, caller.
    all.insert(all.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
    return say(sentence, advice, std::move(all));
}

// A run refused for a journal whose file no longer matches it.
std::string staleRefusal(const Verdict& verdict, const JournalAdvice& advice)
{
    // A Stale verdict that carries no staleness is worded as ContentsChanged.
    switch (verdict.staleness.value_or(Staleness::ContentsChanged)) {
    case Staleness::AnotherFile:
        return sayOf("has a crash journal under its name that was made for another file (on {recordedPath}); nothing "
                     "was changed ({clearsThatJournal})",
                     verdict, advice);
    // {restoring} is chosen by comparing the lengths: recorded 4096 and now 3000 gives "putting
    // back what was cut", now 5000 gives "removing what was added"; equal lengths would also take
    // the second wording.
    case Staleness::LengthChanged:
        // The file is still partly rewritten: the way that finishes it comes first, and clearing
        // the journal, which leaves it so for good, last.
        return sayOf("has the journal of {earlierRun} that was cut off (on {recordedPath}), but its length has changed "
                     "since (from {recordedLength} to {fileLength} bytes); nothing was changed: the file is partly "
                     "{done}, and restoring its length of {recordedLength} bytes (from a backup, or by {restoring}) "
                     "lets a run with that run's password finish it; if that cannot be done, {clearsThatJournal}, and "
                     "the file stays partly {done}",
                     verdict, advice,
                     {{"restoring", verdict.fileLength < verdict.recordedLength ? "putting back what was cut"
                                                                                : "removing what was added"}});
    case Staleness::DoesNotFit:
        return sayOf("has the journal of {earlierRun} that was cut off (on {recordedPath}), which does not fit the "
                     "file; nothing was changed ({clearsThatJournal})",
                     verdict, advice);
    case Staleness::ContentsChanged:
        return sayOf("has the journal of {earlierRun} that was cut off (on {recordedPath}), but the file has changed "
                     "since (restored from a backup?); nothing was changed ({clearsThatJournal})",
                     verdict, advice);
    case Staleness::CutShort:
        return sayOf("has the journal of {earlierRun} that was cut off (on {recordedPath}), but it is shorter now; "
                     "nothing was changed ({clearsThatJournal})",
                     verdict, advice);
    case Staleness::BornSince:
        // Only the person can tell: the way to either end.
        return sayOf("has the journal of {earlierRun} that was cut off (on {recordedPath}), but the file was made "
                     "since (its creation time is another): a new file, given the place on the disk of one that was "
                     "deleted; nothing was changed (if it is the same file, {resumeFinishesThatRun}; if not, "
                     "{clearsThatJournal})",
                     verdict, advice);
    case Staleness::NotShownSame:
        return sayOf("has the journal of {earlierRun} that was cut off (on {recordedPath}), but parts of it hold "
                     "neither the bytes that run found nor those it was writing, and it is not on that path: nothing "
                     "shows they were torn by a crash rather than that it is another file; nothing was changed (if it "
                     "is the same file, {resumeFinishesThatRun}; if not, {clearsThatJournal})",
                     verdict, advice);
    case Staleness::NothingMatches:
        return sayOf("has the journal of {earlierRun} that was cut off (on {recordedPath}), but nothing in the file "
                     "matches it: the file was changed since (or a crash tore every part of it that the journal can "
                     "check); nothing was changed ({clearsThatJournal})",
                     verdict, advice);
    }
    // Reached only if staleness holds a value outside the enumerators, since every case above
    // returns.
    rewrite::unreachable("a staleness of no kind");
}

// A journal whose run changed nothing, which cannot be removed for `why`.
std::string notRemoved(const Verdict& verdict, const std::string& why, const JournalAdvice& advice)
{
    // Here only the presence of readOnly matters; the reason shown is `why`, which each caller
    // chooses.
    if (verdict.readOnly) {
        // Nor could anything else remove it now: the next run does, once it can.
        return sayOf("has the journal of {earlierRun} that was cut off (on {recordedPath}), which changed nothing, but "
                     "that journal cannot be removed now ({why}); nothing was changed (once it can be written again, "
                     "a run with any password removes it and does what it is asked)",
                     verdict, advice, {{"why", why}});
    }
    return sayOf("has the journal of {earlierRun} that was cut off (on {recordedPath}), which changed nothing, but "
                 "that journal cannot be removed ({why}); nothing was changed ({clearsThatJournal})",
                 verdict, advice, {{"why", why}});
}

// Words a journal that could not be read or is not trusted. The checks go from most to least
// specific, so a journal found by path is worded by that fact even when it is also untrusted or
// damaged.
std::string journalUnreadable(const Verdict& verdict, const JournalAdvice& advice)
{
    if (verdict.foundByPath) {
        return sayOf("has a crash journal on its path that cannot be read ({reason}); nothing was changed "
                     "({clearsThatJournal})",
                     verdict, advice);
    }
    if (verdict.kind == Verdict::Kind::Untrusted && verdict.folderUntrusted) {
        // Nothing is removed from such a folder: clearing the journal is no way out.
        return sayOf("may have the crash journal of a run that was cut off, where it cannot be trusted ({reason}); "
                     "nothing was changed: make the state folder and its journals yours and writable by you alone, "
                     "then run again",
                     verdict, advice);
    }
    // Only the journal is untrusted here, not its folder, so clearing it is offered as the way
    // out.
    if (verdict.kind == Verdict::Kind::Untrusted) {
        return sayOf("may have the crash journal of a run that was cut off, where it cannot be trusted ({reason}); "
                     "nothing was changed: make the state folder and its journals yours and writable by you alone, "
                     "or {clearTheJournal}",
                     verdict, advice);
    }
    // Damage is checked after trust, so an untrusted journal that is also damaged speaks of trust;
    // a damaged one is named by its damage rather than by the system's reason.
    if (verdict.damage) {
        return sayOf("has a crash journal that is damaged ({damage}), so nobody can tell whether an earlier run that "
                     "was cut off left the file partly transformed, nor how far; nothing was changed "
                     "({clearsThatJournal})",
                     verdict, advice, {{"damage", damageText(*verdict.damage)}});
    }
    return sayOf("has a crash journal that cannot be read ({reason}), which may be an earlier run's that was cut off; "
                 "nothing was changed ({clearsThatJournal})",
                 verdict, advice);
}

// The reasons of a run of the file that went wrong: open, read, write, flush, a stop.
std::string runReason(const Facts& facts, const JournalAdvice& advice)
{
    // Built once for every cause; each sentence uses only the names it holds.
    const std::vector<Value> values{
        {"reason", facts.systemReason},
        {"lengthBefore", std::to_string(facts.lengthBefore)},
        {"lengthNow", std::to_string(facts.lengthNow)},
    };
    switch (facts.cause) {
    case Cause::Open:
        return fill("cannot be opened: {reason}", values);
    // With a verdict, or with no system wording to give, the fixed phrase is used; otherwise the
    // system's reason follows "is", so a reason "locked by another process" reads "is locked by
    // another process".
    case Cause::InUse:
        // The file itself, in the system's words: held by another transform, or by a peek.
        return facts.verdict || facts.systemReason.empty() ? "is in use by another transform"
                                                           : fill("is {reason}", values);
    case Cause::Read:
        // A read that ended early has no system reason to show; one made while judging the file
        // adds that nothing was changed.
        if (facts.detail == Detail::EndedEarly) {
            return "cannot be read: it ended early";
        }
        return fill(facts.detail == Detail::WhileJudging ? "cannot be read: {reason}; nothing was changed"
                                                         : "cannot be read: {reason}",
                    values);
    case Cause::Write:
        // The Write details are tried in this order: a write while finishing an earlier run, then
        // a journal left behind, then a journal that could not be written; a plain write error
        // comes last.
        if (facts.detail == Detail::WhileRepairing) {
            return fill("cannot be written while finishing an earlier run: {reason}; its journal is kept, so that a "
                        "later run with the same password can finish it",
                        values);
        }
        if (facts.detail == Detail::JournalLeftBehind) {
            return say("cannot be rewritten: its crash journal could not be made, nor removed ({failure}); {clearsIt}",
                       advice, {{"failure", journalFailureText(facts.journalFailure)}});
        }
        if (facts.journalNotWritten) {
            // The run went no further than its journal could describe.
            return fill("was stopped: its crash journal could not be written ({failure}), and without it a crash or "
                        "a power cut could leave the file beyond recovery",
                        {{"failure", journalFailureText(facts.journalFailure)}});
        }
        return fill("cannot be written: {reason}", values);
    case Cause::Resized:
        // A shorter file reads as cut and any other as made longer: 8192 bytes before and 4096 now
        // gives "was cut by another program during the run (from 8192 to 4096 bytes)"; equal
        // lengths would take the second wording.
        return fill(facts.lengthNow < facts.lengthBefore
                        ? "was cut by another program during the run (from {lengthBefore} to {lengthNow} bytes)"
                        : "was made longer by another program during the run (from {lengthBefore} to {lengthNow} "
                          "bytes)",
                    values);
    case Cause::Flush:
        return fill("could not be confirmed on the disk: {reason}", values);
    // Stopped and the causes below share one fallback. reason() never routes the latter here; they
    // stand in this switch so that it covers every cause.
    case Cause::Stopped:
    // The refusals and the finished earlier runs are worded by reason() before it comes here.
    case Cause::Replaced:
    case Cause::EarlierRunOtherPassword:
    case Cause::JournalRefused:
    case Cause::NothingToResume:
    case Cause::LostInCrash:
    case Cause::EarlierPutBackFinished:
        return "was interrupted";
    }
    // Reached only for a cause outside the enumerators, since every case above returns.
    rewrite::unreachable("a cause of no kind");
}

// What became of the file, as a clause of its own: "the file is unchanged".
std::string stateText(const Facts& facts)
{
    // The state of the file against what it was before the run that the error is about; after
    // another program cut the file, what is left of it is all there is to speak of.
    const std::vector<Value> values{
        {"theFile", facts.cause == Cause::Resized ? "what remains of the file" : "the file"},
        {"done", runName(facts.earlierRun.value_or(facts.kind), RunForm::Done)},
        {"theEarlierRun", runName(facts.earlierRun.value_or(facts.kind), RunForm::TheEarlier)},
        {"upTo", std::to_string(facts.transformedUpTo)},
        {"lost", byteRanges(facts.lost)},
    };
    // {done} and {theEarlierRun} fall back to this run's kind when no earlier run is known.
    // Resized swaps {theFile} for "what remains of the file"; State::Unknown always says "the
    // file".
    switch (facts.state) {
    case State::Unchanged:
        return fill(facts.earlierRun ? "{theFile} is as it was before {theEarlierRun} that was cut off"
                                     : "{theFile} is unchanged",
                    values);
    // With no lost ranges the tail is left off: upTo 4096 reads "{theFile} is partly {done}, up to
    // byte offset 4096".
    case State::PartlyTransformed:
        return fill(facts.lost.empty() ? "{theFile} is partly {done}, up to byte offset {upTo}"
                                       : "{theFile} is partly {done}, up to byte offset {upTo}; {lost}, which a crash "
                                         "tore and which are lost",
                    values);
    case State::Unknown:
        return fill("the file may be partly {done}", values);
    case State::TransformedExceptLost:
        return fill("{theFile} is {done}, except {lost}, which a crash tore and which are lost", values);
    case State::UnchangedExceptLost:
        return fill(facts.earlierRun ? "{theFile} is as it was before {theEarlierRun} that was cut off, except {lost}, "
                                       "which a crash tore and which are lost"
                                     : "{theFile} is as it was before, except {lost}, which a crash tore and which "
                                       "are lost",
                    values);
    }
    rewrite::unreachable("a state of no kind");
}

// What a kept journal lets the next run do, as a clause of its own; empty where none is kept.
std::string keptClause(const rewrite::FileTransformError& error, const JournalAdvice& advice)
{
    // Only the two JournalKept details give a clause; every other detail returns empty, which
    // failureLine and keptForPutBack read as no journal kept.
    switch (error.detail()) {
    case Detail::JournalKeptForPutBack:
        return say("its crash journal is kept, so that a run with the same password puts the rest back ({listShowsIt})",
                   advice);
    // {done} names the earlier run where the error knows one, and otherwise this error's own kind.
    case Detail::JournalKeptToFinish:
        return say("its crash journal is kept, so that a run with the same password finishes the run and leaves it "
                   "wholly {done} ({listShowsIt})",
                   advice, {{"done", runName(error.earlierRun().value_or(error.kind()), RunForm::Done)}});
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

} // namespace

// Words the verdict that kept a run from starting, one case for each kind, each of which returns.
// Where readOnly is set, it turns a journal a run would act on into one that waits until it can be
// written again.
std::string refusalText(const Verdict& verdict, const JournalAdvice& advice)
{
    switch (verdict.kind) {
    case Verdict::Kind::Pending:
        if (verdict.readOnly) {
            return sayOf("has the journal of {earlierRun} that was cut off (on {recordedPath}), which cannot be "
                         "written now ({why}); nothing was changed (once it can be written again, a run with that "
                         "run's password finishes it)",
                         verdict, advice, {{"why", *verdict.readOnly}});
        }
        return sayOf("is partly {done} by {earlierRun} that was cut off; a run with that run's password finishes it",
                     verdict, advice);
    case Verdict::Kind::ChangedNothing:
        if (verdict.readOnly) {
            // The readOnly reason is the one notRemoved shows.
            return notRemoved(verdict, *verdict.readOnly, advice);
        }
        return sayOf("has the journal of {earlierRun} that was cut off (on {recordedPath}), which changed nothing: a "
                     "run with any password removes it and does what it is asked",
                     verdict, advice);
    case Verdict::Kind::Ended:
        return sayOf("has the journal of {earlierRun} that had ended; a run clears it and does what it is asked",
                     verdict, advice);
    case Verdict::Kind::Stale:
        return staleRefusal(verdict, advice);
    case Verdict::Kind::OnPathOnly:
        return sayOf("has no crash journal of its own, but {earlierRun} on its path ({recordedPath}) was cut off while "
                     "the path named another file, or this one before it was moved, restored from a backup or its "
                     "disk mounted again; nothing was changed (if it is the same file, {resumeFinishesThatRun}; if "
                     "not, {clearsThatJournal})",
                     verdict, advice);
    case Verdict::Kind::Unreadable:
    case Verdict::Kind::Untrusted:
        return journalUnreadable(verdict, advice);
    // The same fixed wording that runReason gives for InUse when there is a verdict.
    case Verdict::Kind::InProgress:
        return "is in use by another transform";
    case Verdict::Kind::FolderUnreadable:
        return sayOf("cannot be checked for the crash journal of a run that was cut off: the state folder "
                     "{stateFolder} cannot be read ({reason}); nothing was changed (once that folder can be read, run "
                     "again)",
                     verdict, advice);
    }
    // Reached only for a kind outside the enumerators.
    rewrite::unreachable("a verdict of no kind");
}

namespace {

// The listing's words for a journal whose file no longer matches it.
std::string staleListing(const Verdict& verdict, const JournalAdvice& advice)
{
    // As in staleRefusal, a missing staleness is worded as ContentsChanged.
    switch (verdict.staleness.value_or(Staleness::ContentsChanged)) {
    case Staleness::LengthChanged:
        return say("stale: the file's length has changed (it is partly transformed: restoring its length, from a "
                   "backup or by putting back what was cut, lets a run with the same password finish it; only if "
                   "that cannot be done, {clearsThatJournal}, and the file stays partly transformed)",
                   advice);
    case Staleness::BornSince:
        // On its path, a file made since: another file, or the same one restored from a backup.
        return say("stale: the path names another file now (replaced, restored from a backup, or its disk mounted "
                   "again: if it is the same file, {resumeFinishesThatRun})",
                   advice);
    case Staleness::NotShownSame:
        return say("stale: parts of it hold neither the bytes the run found nor those it was writing, and nothing "
                   "shows it is the same file (if it is, {resumeFinishesThatRun})",
                   advice);
    case Staleness::AnotherFile:
    case Staleness::DoesNotFit:
    case Staleness::ContentsChanged:
    case Staleness::CutShort:
    case Staleness::NothingMatches:
        // In a listing these five causes share one sentence, though refusalText words each of them
        // apart.
        return "stale: the file's contents no longer match it (changed, or restored from a backup?)";
    }
    rewrite::unreachable("a staleness of no kind");
}

// A listing's sentence with, where the reason a journal could not be read is known (and its
// header was not), that reason after it: {why}.
std::string withWhy(const char* bare, const char* withReason, const std::string& why)
{
    // An empty `why` returns the bare sentence as it stands, without filling; otherwise {why} is
    // filled into the second sentence.
    return why.empty() ? std::string(bare) : fill(withReason, {{"why", why}});
}

// What a journal that cannot be read, or is not opened, is listed as.
std::string unreadableListing(const Verdict& verdict, const std::string& why)
{
    // FolderUnreadable verdicts come here too and, being neither untrusted case, take the last,
    // unreadable wording.
    if (verdict.kind == Verdict::Kind::Untrusted && verdict.folderUntrusted) {
        return withWhy("not trusted, so not opened: a run on its file is refused until the state folder is yours and "
                       "writable by you alone",
                       "not trusted, so not opened: a run on its file is refused until the state folder is yours and "
                       "writable by you alone ({why})",
                       why);
    }
    if (verdict.kind == Verdict::Kind::Untrusted) {
        return withWhy("not trusted, so not opened: a run on its file is refused until it is cleared",
                       "not trusted, so not opened: a run on its file is refused until it is cleared ({why})", why);
    }
    return withWhy("unreadable: a run on its file is refused until it is cleared",
                   "unreadable: a run on its file is refused until it is cleared ({why})", why);
}

} // namespace

// Words one interrupted run for a listing. A file gone from its path, or a run with no verdict,
// reads as moved or deleted before any verdict is looked at.
std::string listingText(const rewrite::journal::InterruptedRun& run, const JournalAdvice& advice)
{
    if (run.fileGone || !run.verdict) {
        return say("not at its path: moved or deleted (if it was moved, a run on it where it is now with the same "
                   "password finishes it; only if it was deleted, {clearsThatJournal})",
                   advice);
    }
    // Below, the `readOnly` values fill {why} with the reason the journal cannot be written (empty
    // when it can), while the local `why` is the reason it could not be read; the two are never
    // mixed.
    const Verdict& verdict = *run.verdict;
    // A journal a run would carry on or remove, which cannot be written now.
    const std::vector<Value> readOnly{{"why", verdict.readOnly.value_or(std::string())}};
    // Why a journal could not be read, where that is known and its header was not.
    const std::string why = run.header                   ? std::string()
                            : verdict.damage             ? damageText(*verdict.damage)
                                                         : verdict.systemReason;
    // `why` is empty whenever the header was read; otherwise damage text is preferred over the
    // system's reason, so damage HeaderCutShort adds "(its header is damaged or cut short)" to an
    // unreadable listing.
    switch (verdict.kind) {
    case Verdict::Kind::Pending:
        // A journal recorded under a new name (movedTo set) is worded for that name, with the same
        // readOnly choice as the sentence below.
        if (!run.movedTo.empty()) {
            return fill(verdict.readOnly
                            ? "pending under the file's new name: a run on it with the same password finishes it, "
                              "once its journal can be written again (it cannot now: {why}; until then a run on its "
                              "file changes nothing)"
                            : "pending under the file's new name: a run on it with the same password finishes it",
                        readOnly);
        }
        return fill(verdict.readOnly ? "pending: a run with the same password finishes it, once its journal can be "
                                       "written again (it cannot now: {why}; until then a run on its file changes "
                                       "nothing)"
                                     : "pending: a run with the same password finishes it",
                    readOnly);
    case Verdict::Kind::ChangedNothing:
        return fill(verdict.readOnly
                        ? "nothing to finish (the run was cut off before it changed a byte): a run with any password "
                          "removes its journal and runs afresh, once its journal can be written again (it cannot "
                          "now: {why}; until then a run on its file changes nothing)"
                        : "nothing to finish (the run was cut off before it changed a byte): a run with any password "
                          "removes its journal and runs afresh",
                    readOnly);
    case Verdict::Kind::Ended:
        return "nothing to finish (the run ended; only its journal was left)";
    case Verdict::Kind::Stale:
        return staleListing(verdict, advice);
    case Verdict::Kind::OnPathOnly:
        return say("stale: the path names another file now (replaced, restored from a backup, or its disk mounted "
                   "again: if it is the same file, {resumeFinishesThatRun})",
                   advice);
    case Verdict::Kind::InProgress:
        // InProgress takes `why` as well, so its sentence carries a read failure's reason whenever
        // the header was not read.
        return withWhy("a run on it is in progress", "a run on it is in progress ({why})", why);
    case Verdict::Kind::Unreadable:
    case Verdict::Kind::Untrusted:
    case Verdict::Kind::FolderUnreadable:
        return unreadableListing(verdict, why);
    }
    // Reached only for a kind outside the enumerators.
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
    // NoWholeRecord breaks out to the final return, which also catches any value outside the
    // enumerators, so every call returns text.
    case Damage::NoWholeRecord: break;
    }
    return "neither of its records can be read";
}

std::string journalFailureText(const rewrite::journal::JournalFailure& failure)
{
    using Problem = rewrite::journal::JournalFailure::Problem;
    // The system's reason stands only for Problem::System; every other problem replaces it with
    // its own words.
    std::string text = failure.systemReason;
    switch (failure.problem) {
    case Problem::System: break;
    case Problem::PathTooLong: text = "the file's path is too long to record"; break;
    case Problem::OutOfBounds: text = "the journal's bounds do not hold for this file"; break;
    case Problem::GoneOnceMade: text = "it was gone as soon as it was made"; break;
    case Problem::TooManyTornRanges: text = "too many torn ranges to record"; break;
    case Problem::RecordTooLarge: text = "a record is larger than its slot"; break;
    }
    // A journal left behind adds why its removal failed: PathTooLong with removalReason
    // "Permission denied" gives "the file's path is too long to record; nor can it be removed:
    // Permission denied".
    if (failure.leftBehind) {
        text += "; nor can it be removed: " + failure.removalReason;
    }
    return text;
}

// Words why a file was not transformed, without its name or its state. Refusals and finished
// earlier runs are worded here; the run's own faults go to runReason.
std::string reason(const rewrite::FileTransformError& error, const JournalAdvice& advice)
{
    const Facts& facts = error.facts();
    // As in sayOf, an unknown earlier run is worded as a plain transform.
    const rewrite::RunKind earlier = facts.earlierRun.value_or(rewrite::RunKind::Transform);
    const std::vector<Value> values{
        {"done", runName(earlier, RunForm::Done)},
        {"earlierRun", runName(earlier, RunForm::AnEarlier)},
    };
    switch (facts.cause) {
    case Cause::EarlierRunOtherPassword:
        return fill(facts.detail == Detail::NothingConfirms
                        ? "is partly {done} by an earlier run that was cut off; only that run's password can finish "
                          "it, and this password is not it; nothing was changed (or nothing left of the file can "
                          "confirm it)"
                        : "is partly {done} by an earlier run that was cut off; only that run's password can finish "
                          "it, and this password is not it; nothing was changed",
                    values);
    case Cause::JournalRefused: {
        // A refusal that carries no verdict is worded from a default-constructed Verdict.
        const Verdict verdict = facts.verdict.value_or(Verdict{});
        if (facts.detail == Detail::JournalNotRemoved) {
            // What the removal met, where the verdict could not foresee it.
            return notRemoved(verdict,
                              verdict.readOnly ? *verdict.readOnly : journalFailureText(facts.journalFailure), advice);
        }
        // Any other refusal is worded as the run's start would have been refused.
        return refusalText(verdict, advice);
    }
    case Cause::NothingToResume:
        return "has no journal of a cut-off run, under its identity or its path, to finish; nothing was changed";
    case Cause::Replaced:
        return "is no longer the file that was found under that name: another file, or a link, was put in its place "
               "since; nothing was changed";
    case Cause::LostInCrash:
        return "was finished for an earlier run that was cut off";
    case Cause::EarlierPutBackFinished:
        return fill("was being put back by {earlierRun} when that run was cut off; this run finished the put-back and "
                    "did nothing more",
                    values);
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

// The whole line: the quoted file name and its reason, then, where the file may have been touched,
// its state and any kept-journal clause, joined by "; ".
std::string failureLine(const rewrite::FileTransformError& error, const JournalAdvice& advice)
{
    std::vector<Value> values{
        {"file", quoted(error.fileName())},
        {"reason", reason(error, advice)},
    };
    // The four refusal causes end after the reason; every other cause breaks out to add the file's
    // state.
    switch (error.cause()) {
    case Cause::EarlierRunOtherPassword:
    case Cause::JournalRefused:
    case Cause::NothingToResume:
    case Cause::Replaced:
        return fill("{file} {reason}", values);   // the reason says it all: nothing was changed
    case Cause::Open:
    case Cause::InUse:
    case Cause::Read:
    case Cause::Write:
    case Cause::Resized:
    case Cause::Flush:
    case Cause::Stopped:
    case Cause::LostInCrash:
    case Cause::EarlierPutBackFinished:
        break;
    }
    values.push_back({"state", stateText(error.facts())});
    // With no kept clause the line ends at the state, so no empty "; " is left trailing.
    std::string kept = keptClause(error, advice);
    if (kept.empty()) {
        return fill("{file} {reason}; {state}", values);
    }
    values.push_back({"kept", std::move(kept)});
    return fill("{file} {reason}; {state}; {kept}", values);
}

// Returns the kept clause with its "; " in front, or empty, so a caller can append it to a line of
// its own as it is.
std::string keptForPutBack(const rewrite::FileTransformError& error, const JournalAdvice& advice)
{
    const std::string kept = keptClause(error, advice);
    return kept.empty() ? kept : "; " + kept;
}

namespace {

// The sentences of a notice about an earlier run open with that run and its file:
// "an earlier run on "F"", "an earlier encode of "F"".
std::string earlierRunOn(const rewrite::Notice& notice)
{
    // A plain transform reads "on" its file, and any other kind reads "of" it.
    return fill(notice.earlierRun == rewrite::RunKind::Transform ? "{earlierRun} on {file}" : "{earlierRun} of {file}",
                {{"earlierRun", runName(notice.earlierRun, RunForm::AnEarlier)}, {"file", quoted(notice.fileName)}});
}

} // namespace

// Words a notice said while a run goes on. The values are built once for every kind, whichever of
// them the chosen sentence names.
std::string noticeText(const rewrite::Notice& notice, const JournalAdvice& advice)
{
    using Kind = rewrite::Notice::Kind;
    const std::vector<Value> values{
        {"file", quoted(notice.fileName)},
        {"failure", journalFailureText(notice.failure)},
        {"earlierRunOnFile", earlierRunOn(notice)},
        {"percent", std::to_string(notice.percent)},
        {"lost", byteRanges(notice.lost)},
    };
    switch (notice.kind) {
    case Kind::NoJournal:
        return fill("no crash journal can be kept for {file} ({failure}): if this run is cut off by a crash or a "
                    "power cut, the file cannot be recovered",
                    values);
    case Kind::JournalNotRemoved:
        // The only kind here that takes the front end's advice, for its {listShowsIt}.
        return say("the crash journal of {file} could not be removed ({failure}); {listShowsIt}", advice, values);
    case Kind::Finishing:
        return fill("{earlierRunOnFile} stopped at {percent}%; finishing it", values);
    case Kind::FinishingWholeDone:
        return fill("{earlierRunOnFile} was cut off after it had rewritten every byte, before its end was recorded; "
                    "finishing it",
                    values);
    case Kind::FinishingPutBack:
        return fill("{earlierRunOnFile} was putting the file back when it stopped ({percent}% still to put back); "
                    "finishing the put-back",
                    values);
    case Kind::EarlierRunChangedNothing:
        return fill("{earlierRunOnFile} was cut off, but the file is as it was before that run; its journal is removed",
                    values);
    case Kind::EarlierRunEnded:
        // EarlierRunEnded breaks out: its wording below turns on whether the journal was removed
        // and whether a crash tore ranges, four sentences in all.
        break;
    }
    // A journal that could not be cleared shows {failure}; the run still goes on to do what it was
    // asked.
    if (!notice.journalRemoved) {
        return fill(notice.lost.empty()
                        ? "{earlierRunOnFile} had already ended; only its journal was left behind, and it cannot be "
                          "cleared now ({failure}): there is nothing to finish, and this run does what it was asked"
                        : "{earlierRunOnFile} had already ended, but a crash had torn {lost}, which are lost; only its "
                          "journal was left behind, and it cannot be cleared now ({failure}): there is nothing to "
                          "finish, and this run does what it was asked",
                    values);
    }
    return fill(notice.lost.empty()
                    ? "{earlierRunOnFile} had already ended; only its journal was left behind, and it is cleared now: "
                      "there is nothing to finish, and this run does what it was asked"
                    : "{earlierRunOnFile} had already ended, but a crash had torn {lost}, which are lost; only its "
                      "journal was left behind, and it is cleared now: there is nothing to finish, and this run does "
                      "what it was asked",
                values);
}

} // namespace messages
