/*
 * Words the outcome of a batch rewrite for the user: one line for each file that failed, stopped,
 * finished an earlier cut-off run, changed since the look or was left by the walk, then the
 * closing summary and the text shown when the run was interrupted. Each line is a template whose
 * {name} fields fill takes from a list of values built for the case at hand. Short phrases from
 * refusalShort, causeShort, failureShort and skippedShort feed the bracketed counts that reasons
 * builds for the summary. Wording that depends on options or on the journal comes from the
 * BatchAdvice handed in, which is read and never kept.
 */
#include "messages/BatchMessages.h"

#include "messages/Words.h"
#include "rewrite/Unreachable.h"

namespace messages {

namespace {

using rewrite::batch::FailureFact;
using rewrite::batch::FileOutcome;
using rewrite::batch::Found;
using IntoCause = rewrite::TransformIntoError::Cause;
using State = rewrite::FileTransformError::FileState;

// Puts n before the singular or plural words. count(1, "file was done", "files were done") gives
// "1 file was done", and count(0, ...) gives "0 files were done", since only exactly one takes the
// singular.
std::string count(std::size_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What a stopped rewrite in place left, after "interrupted; ".
std::string stoppedInPlace(const rewrite::FileTransformError& error, const BatchAdvice& advice)
{
    // All four values are built whatever the branch, because fill uses only the fields its
    // template names. An earlier run with no recorded kind is worded as a transform, so runName
    // always has a kind.
    const std::vector<Value> values{
        {"file", quoted(error.fileName())},
        {"earlierRun", runName(error.earlierRun().value_or(rewrite::RunKind::Transform), RunForm::TheEarlier)},
        {"offset", std::to_string(error.transformedUpTo())},
        {"kept", keptForPutBack(error, advice.journal)},
    };
    // This is tested before the plain Unchanged case: when an earlier cut-off run was undone too,
    // the file is as it was before that run, not merely as it was before this one.
    if (error.fileState() == State::Unchanged && error.earlierRun()) {
        return fill("interrupted; {file} is as it was before {earlierRun} that was cut off: what that run had "
                    "changed was put back too",
                    values);
    }
    if (error.fileState() == State::Unchanged) {
        return fill("interrupted; {file} is unchanged", values);
    }
    if (error.fileState() == State::PartlyTransformed) {
        // {kept} comes straight after the offset's digits with no separator, so any text that
        // keptForPutBack gives must carry its own.
        return fill("interrupted; {file} is partly transformed, up to byte offset {offset}{kept}", values);
    }
    // What the put-back could not confirm, or what a crash tore.
    return advice.inPlaceFailureLine(error);
}

// An empty output marks a rewrite in place, where nothing was touched; otherwise a result was due
// and none was written. When outcome.now tests false, the path is gone, so "no longer there" is
// used instead of "changed".
std::string changedSinceLook(const FileOutcome& outcome)
{
    const std::vector<Value> values{{"file", quoted(outcome.path)}};
    if (outcome.output.empty()) {
        return outcome.now ? fill("{file} changed after it was looked at; it was not touched", values)
                           : fill("{file} is no longer there (or no longer a regular file) since it was looked at; "
                                  "nothing was touched",
                                  values);
    }
    return outcome.now ? fill("{file} changed after it was looked at; no result was written", values)
                       : fill("{file} is no longer there since it was looked at; no result was written", values);
}

// In place (no output), a failure may leave the file partly transformed. With an output, the
// source was only read, so it is said to be unchanged. {what} is the error's own text, shown in
// brackets.
std::string failedUnexpectedly(const FileOutcome& outcome)
{
    const std::vector<Value> values{
        {"file", quoted(outcome.path)},
        {"output", quoted(outcome.output)},
        {"what", outcome.unexpected},
    };
    return outcome.output.empty()
               ? fill("{file}: stopped by an error ({what}); the file may be partly transformed", values)
               : fill("no result of {file} in {output}: stopped by an error ({what}); {file} is unchanged", values);
}

std::string finishedEarlierRun(const FileOutcome& outcome, const BatchAdvice& advice)
{
    if (outcome.error) {
        // Only an earlier run's put-back was finished: the file is whole again, as before that run,
        // and what was asked for is still to do.
        return advice.inPlaceFailureLine(*outcome.error);
    }
    // An earlier run with no recorded kind is worded as a transform, the same default that
    // stoppedInPlace uses.
    const rewrite::RunKind earlier = outcome.finishedEarlierRun.value_or(rewrite::RunKind::Transform);
    return fill("{file}: finished {earlierRun} that was cut off; the file is now {done} as that run would have left "
                "it; run again to transform it once more",
                {{"file", quoted(outcome.path)},
                 {"earlierRun", runName(earlier, RunForm::TheEarlier)},
                 {"done", runName(earlier, RunForm::Done)}});
}

// Why a journal refused a run, in a few words.
const char* refusalShort(rewrite::journal::Verdict::Kind kind)
{
    using Kind = rewrite::journal::Verdict::Kind;
    // Every verdict kind returns a phrase, and ChangedNothing and Ended share theirs. The call
    // after the switch is reached only by a value outside the listed kinds.
    switch (kind) {
    case Kind::Pending: return "a journal that cannot be written now";
    case Kind::ChangedNothing: return "a journal that cannot be removed now";
    case Kind::Ended: return "a journal that cannot be removed now";
    case Kind::Stale: return "a journal that no longer matches";
    case Kind::OnPathOnly: return "a journal of this path";
    case Kind::Unreadable: return "a journal that cannot be used";
    case Kind::Untrusted: return "a journal that cannot be trusted";
    case Kind::InProgress: return "in use";
    case Kind::FolderUnreadable: return "a state folder that cannot be read";
    }
    rewrite::unreachable("every verdict is worded above");
}

// Why a rewrite in place failed, in a few words.
std::string causeShort(rewrite::FileTransformError::Cause cause, std::optional<rewrite::journal::Verdict::Kind> verdict)
{
    using Cause = rewrite::FileTransformError::Cause;
    // JournalRefused is the only cause that uses the second argument: with a verdict it takes
    // refusalShort's words, and without one the generic phrase.
    switch (cause) {
    case Cause::Open: return "could not be opened";
    case Cause::InUse: return "in use";
    case Cause::Replaced: return "replaced since the look";
    case Cause::Read: return "a read error";
    case Cause::Write: return "a write error";
    case Cause::Resized: return "changed length during the run";
    case Cause::Flush: return "not confirmed on the disk";
    case Cause::Stopped: return "stopped";
    case Cause::EarlierRunOtherPassword: return "a cut-off run under another password";
    case Cause::JournalRefused: return verdict ? refusalShort(*verdict) : "a journal in the way";
    case Cause::NothingToResume: return "nothing to resume";
    case Cause::LostInCrash: return "parts lost in a crash";
    case Cause::EarlierPutBackFinished: return "an earlier put-back finished";
    }
    rewrite::unreachable("every cause is worded above");
}

// What holds a new file's name that is not replaced: a regular file is replaced only when asked;
// anything else never is.
std::string takenText(const rewrite::TransformIntoError& error, const BatchAdvice& advice)
{
    using Taken = rewrite::TransformIntoError::Taken;
    // {evenWhenAsked} is appended directly after "never replaced", so any text it holds needs its
    // own leading space.
    const std::vector<Value> values{
        {"output", quoted(error.outputName())},
        {"replaceResult", advice.replaceResult},
        {"evenWhenAsked", advice.evenWhenAsked},
    };
    // Only RegularFile points to replacing the file. Taken::Other, like any unlisted value, leaves
    // the switch and gets the generic wording at the end.
    switch (error.taken()) {
    case Taken::RegularFile: return fill("{output} exists already; {replaceResult}", values);
    case Taken::Folder:
        return fill("{output} is a folder, not a regular file, and is never replaced{evenWhenAsked}; name a new file",
                    values);
    case Taken::Link:
        return fill("{output} is a symbolic link, not a regular file, and is never replaced{evenWhenAsked}; name a new "
                    "file",
                    values);
    case Taken::Device:
        return fill("{output} is a device, not a regular file, and is never replaced{evenWhenAsked}; name a new file",
                    values);
    case Taken::Fifo:
        return fill("{output} is a FIFO (a named pipe), not a regular file, and is never replaced{evenWhenAsked}; name "
                    "a new file",
                    values);
    case Taken::Other: break;
    }
    return fill("{output} exists already, not a regular file, and is never replaced{evenWhenAsked}; name a new file",
                values);
}

// "3 a symbolic link, 1 not a regular file" in brackets, or nothing when there is none.
template <typename Map, typename Words>
std::string reasons(const Map& counted, const Words& words)
{
    std::string text;
    // Entries come in the order the map iterates, each as its count followed by words(why). For
    // example, Link counted 3 and NotRegular counted 1, worded by skippedShort, give " (3 a
    // symbolic link, 1 not a regular file)" with its leading space. An empty map gives an empty
    // string, so the result can be appended without a check.
    for (const auto& [why, n] : counted) {
        text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + words(why);
    }
    return text.empty() ? text : " (" + text + ")";
}

} // namespace

std::string leftReason(const Found& found, const BatchAdvice& advice)
{
    // systemReason and sameAs are filled in for every kind, but only the Unreadable, Unexamined
    // and SameFile templates use them.
    const std::vector<Value> values{
        {"reason", found.systemReason},
        {"first", quoted(found.sameAs)},
        {"walkFoldersAside", advice.walkFoldersAside},
    };
    // File is not a reason to leave an entry, so it yields an empty string.
    switch (found.kind) {
    case Found::Kind::Link: return fill("a symbolic link, which is neither followed nor changed", values);
    case Found::Kind::Folder: return fill("a folder, not a regular file{walkFoldersAside}", values);
    case Found::Kind::StateFolder: return fill("the folder of the crash journals, which is never walked into", values);
    case Found::Kind::ResultsFolder: return fill("the folder that takes the results, which is never walked into", values);
    case Found::Kind::NotRegular: return fill("a device, a pipe or a socket, not a regular file", values);
    case Found::Kind::Missing: return fill("no such file", values);
    case Found::Kind::Unreadable:
        return fill("a folder that cannot be looked into ({reason}): nothing below it was reached", values);
    case Found::Kind::Unexamined: return fill("cannot be looked at ({reason})", values);
    case Found::Kind::SameFile: return fill("the same file as {first}, met before: it is done once", values);
    case Found::Kind::File: break;
    }
    return {};
}

std::string leftLine(const Found& found, const BatchAdvice& advice)
{
    const std::vector<Value> values{{"file", quoted(found.path)}, {"reason", leftReason(found, advice)}};
    // rewrite::batch::leftAs decides which of the three cases applies. Failed and Skipped entries
    // read the same here, both ending in "skipped"; NotCounted entries get the reason alone.
    switch (rewrite::batch::leftAs(found)) {
    case rewrite::batch::LeftAs::Failed:
    case rewrite::batch::LeftAs::Skipped: return fill("{file}: {reason}; skipped", values);
    case rewrite::batch::LeftAs::NotCounted: return fill("{file}: {reason}", values);
    }
    rewrite::unreachable("every way an entry is left is worded above");
}

std::string intoFailureLine(const rewrite::TransformIntoError& error, const BatchAdvice& advice)
{
    // The system's reason, when there is one, is prefixed with ": ". {system} therefore either
    // adds ": reason" or vanishes without leaving a stray colon.
    const std::string system = error.systemReason().empty() ? std::string() : ": " + error.systemReason();
    const std::vector<Value> values{
        {"file", quoted(error.fileName())},
        {"output", quoted(error.outputName())},
        {"system", system},
        {"replaceResult", advice.replaceResult},
    };
    switch (error.cause()) {
    // A refusal by the source is worded by the advice from error.source(), which this case takes
    // to be set.
    case IntoCause::Source: return advice.sourceRefusalLine(*error.source());
    // OutputExists reuses takenText to say what holds the name, and only adds the note that the
    // source is unchanged.
    case IntoCause::OutputExists: return takenText(error, advice) + fill("; {file} is unchanged", values);
    case IntoCause::OutputIsSource: return fill("{output} is {file} itself; name a new file; {file} is unchanged", values);
    case IntoCause::OutputInUse:
        return fill("no result of {file} in {output}: another run is writing it now; {file} is unchanged", values);
    case IntoCause::Create: return fill("no result of {file} in {output}: it cannot be made{system}; {file} is unchanged", values);
    case IntoCause::Write:
        return fill("no result of {file} in {output}: a write failed{system}; nothing was left under its name; {file} "
                    "is unchanged",
                    values);
    case IntoCause::Flush:
        return fill("no result of {file} in {output}: it could not be confirmed on the disk{system}; nothing was left "
                    "under its name; {file} is unchanged",
                    values);
    case IntoCause::Rename:
        return fill("no result of {file} in {output}: it could not be given its name{system}; nothing was left under "
                    "its name; {file} is unchanged",
                    values);
    // Unlike the other causes, the output here is complete under its name; the line warns that a
    // power cut could still lose that name.
    case IntoCause::FolderFlush:
        return fill("{output} is written and flushed, but its folder could not be flushed{system}: a power cut now "
                    "could lose its name; {file} is unchanged",
                    values);
    case IntoCause::Stopped: return fill("interrupted; nothing was left under {output}; {file} is unchanged", values);
    }
    rewrite::unreachable("every cause is worded above");
}

// {other} is the second file involved in Clash and IsAFileToDo, {name} is the result's name, and
// only NoName uses the folder.
std::string resultsRefusalReason(const rewrite::batch::ResultsRefusal& refusal, const std::filesystem::path& folder)
{
    using Kind = rewrite::batch::ResultsRefusal::Kind;
    const std::vector<Value> values{
        {"file", quoted(refusal.file)},
        {"other", quoted(refusal.other)},
        {"name", quoted(refusal.name)},
        {"folder", quoted(folder)},
    };
    switch (refusal.kind) {
    case Kind::NoName: return fill("{file} names no file to write into {folder}", values);
    case Kind::Clash: return fill("{file} and {other} would both go to {name}", values);
    case Kind::IsAFileToDo: return fill("the result of {file} would go to {name}, which is {other}, a file to transform", values);
    }
    rewrite::unreachable("every refusal is worded above");
}

std::string failureShort(const FailureFact& fact)
{
    // Walk failures leave the first switch for a second one on fact.walk, since their wording
    // depends on how the walk found the entry rather than on a cause.
    switch (fact.of) {
    case FailureFact::Of::InPlace: return causeShort(fact.cause, fact.verdict);
    case FailureFact::Of::Into: return "no result";
    case FailureFact::Of::Unexpected: return "stopped by an error";
    case FailureFact::Of::ChangedSinceLook: return "changed since the look";
    case FailureFact::Of::GoneSinceLook: return "gone since the look";
    case FailureFact::Of::Walk: break;
    }
    // These kinds get failure wording; Folder, for instance, is said to lack -r, where
    // skippedShort says only "a folder". All other kinds, such as Link and SameFile, take
    // skippedShort's words.
    switch (fact.walk) {
    case Found::Kind::Missing: return "no such file";
    case Found::Kind::Folder: return "a folder without -r";
    case Found::Kind::NotRegular: return "not a regular file";
    case Found::Kind::Unreadable: return "cannot be looked into";
    case Found::Kind::Unexamined: return "cannot be looked at";
    default: break;
    }
    return skippedShort(fact.walk);
}

std::string skippedShort(Found::Kind kind)
{
    switch (kind) {
    case Found::Kind::Link: return "a symbolic link";
    case Found::Kind::NotRegular: return "not a regular file";
    case Found::Kind::Folder: return "a folder";
    case Found::Kind::StateFolder: return "the journals' folder";
    case Found::Kind::ResultsFolder: return "the results' folder";
    case Found::Kind::Missing: return "no such file";
    case Found::Kind::Unreadable: return "cannot be looked into";
    case Found::Kind::Unexamined: return "cannot be looked at";
    case Found::Kind::SameFile: return "met before";
    // File is not a reason to skip. It, like any unlisted value, reads "a file".
    case Found::Kind::File: break;
    }
    return "a file";
}

std::string outcomeLine(const FileOutcome& outcome, const BatchAdvice& advice)
{
    // A failure is worded by its in-place error first, then by its output error, and otherwise as
    // an unexpected error from outcome.unexpected.
    switch (outcome.kind) {
    case FileOutcome::Kind::FinishedEarlierRun: return finishedEarlierRun(outcome, advice);
    case FileOutcome::Kind::Failed:
        if (outcome.error) {
            return advice.inPlaceFailureLine(*outcome.error);
        }
        if (outcome.intoError) {
            return intoFailureLine(*outcome.intoError, advice);
        }
        return failedUnexpectedly(outcome);
    case FileOutcome::Kind::Stopped:
        // A stopped outcome is taken to hold one of the two errors: when error is absent,
        // intoError is taken to be present.
        return outcome.error ? stoppedInPlace(*outcome.error, advice) : intoFailureLine(*outcome.intoError, advice);
    case FileOutcome::Kind::ChangedSinceLook: return changedSinceLook(outcome);
    // Transformed, unreached, passed-over and copied outcomes yield an empty string from this
    // function; done files are worded by doneLine.
    case FileOutcome::Kind::Transformed:
    case FileOutcome::Kind::NotReached:
    case FileOutcome::Kind::PassedOver:
    case FileOutcome::Kind::Copied: break;
    }
    return {};
}

std::string doneLine(const FileOutcome& outcome, rewrite::RunKind kind)
{
    // Done lines give paths through pathText, unlike the quoted paths of the failure lines.
    const std::vector<Value> values{
        {"file", pathText(outcome.path)},
        {"output", pathText(outcome.output)},
        {"done", runName(kind, RunForm::Done)},
    };
    // A copy is tested first, because its output is set even though nothing was transformed.
    if (outcome.kind == FileOutcome::Kind::Copied) {
        return fill("{file}: copied as it is into {output}", values);
    }
    return outcome.output.empty() ? fill("{file}: {done}", values) : fill("{file}: {done} into {output}", values);
}

std::string summaryText(const rewrite::batch::Tally& tally, rewrite::RunKind kind, const std::filesystem::path& resultsFolder,
                        const SummaryWords& words)
{
    const bool would = words.tense == Tense::WouldBe;
    std::string byPassword;
    // Counts for each password appear only when more than one password is in play, and the numbers
    // shown start at 1. Indexes 0 and 1 with 4 and 2 files give " (password 1: 4, password 2: 2)".
    if (words.passwords > 1) {
        for (const auto& [password, n] : tally.byPassword) {
            byPassword += (byPassword.empty() ? " (" : ", ") + fill("password {number}: {count}",
                                                                     {{"number", std::to_string(password + 1)},
                                                                      {"count", std::to_string(n)}});
        }
        byPassword += byPassword.empty() ? "" : ")";
    }
    std::string skipped = reasons(tally.skippedByWalk, skippedShort);
    const std::string passed = reasons(tally.passedOver, words.reasonShort);
    // The two bracketed lists merge into one. " (3 a symbolic link)" loses its last character,
    // ")", and the passed-over list loses its first two, " (", so they join as " (3 a symbolic
    // link, 2 …)". With no skips from the walk, the passed-over list stands alone.
    if (!passed.empty()) {
        skipped = skipped.empty() ? passed : skipped.substr(0, skipped.size() - 1) + ", " + passed.substr(2);
    }
    // In the WouldBe tense each count reads as a forecast ("would be", "would fail"). {copied} and
    // {stopped} are empty unless something was copied or the run stopped, and each then brings its
    // own leading comma.
    const std::vector<Value> values{
        {"done", std::to_string(tally.transformed) + (would ? " would be " : " ") + runName(kind, RunForm::Done)},
        {"byPassword", byPassword},
        {"into", resultsFolder.empty() ? std::string() : " into " + quoted(resultsFolder)},
        {"copied", tally.copied.empty() ? std::string()
                                        : ", " + std::to_string(tally.copiedCount()) + (would ? " would be copied" : " copied") +
                                              reasons(tally.copied, words.reasonShort)},
        {"skipped", std::to_string(tally.skippedCount()) + (would ? " would be skipped" : " skipped") + skipped},
        {"failed", std::to_string(tally.failedCount()) + (would ? " would fail" : " failed") +
                       reasons(tally.failed, failureShort)},
        {"finished", std::to_string(tally.finishedEarlierRun) + (would ? " would finish an earlier cut-off run"
                                                                       : " finished from an earlier cut-off run")},
        {"stopped", tally.stopped() ? ", " + std::to_string(tally.inHand.size()) + " put back, " +
                                          std::to_string(tally.notReached) + " not reached"
                                    : std::string()},
    };
    return fill("{done}{byPassword}{into}{copied}, {skipped}, {failed}, {finished}{stopped}", values);
}

std::string stoppedText(const rewrite::batch::Tally& tally, const std::filesystem::path& resultsFolder)
{
    std::string inHand;
    for (const std::filesystem::path& file : tally.inHand) {
        // Files in hand are listed quoted and separated by commas, in the tally's order.
        inHand += (inHand.empty() ? "" : ", ") + quoted(file);
    }
    // An empty results folder means the files were rewritten in place. The originals are then not
    // said to be unchanged, and the count is of "files done" rather than of results written.
    const bool into = !resultsFolder.empty();
    const std::vector<Value> values{
        {"done", into ? count(tally.done(), "result was written", "results were written")
                      : count(tally.done(), "file was done", "files were done")},
        {"inHand", inHand},
        {"notReached", std::to_string(tally.notReached)},
    };
    // Three shapes follow. With none in hand, the line is short. With files in hand while writing
    // results, nothing was left under their result names. With files in hand in place, the line
    // points back to the file lines already given. One file in hand takes "was" and more take
    // "were".
    if (tally.inHand.empty()) {
        return fill(into ? "interrupted; {done}, none was in hand, {notReached} not reached; no further file was "
                           "touched, and every original is unchanged"
                         : "interrupted; {done}, none was in hand, {notReached} not reached; no further file was touched",
                    values);
    }
    if (into) {
        return fill(tally.inHand.size() == 1
                        ? "interrupted; {done}, {inHand} was in hand (nothing was left under its result's name), "
                          "{notReached} not reached; no further file was touched, and every original is unchanged"
                        : "interrupted; {done}, {inHand} were in hand (nothing was left under their results' names), "
                          "{notReached} not reached; no further file was touched, and every original is unchanged",
                    values);
    }
    return fill(tally.inHand.size() == 1 ? "interrupted; {done}, {inHand} was in hand (as said above), {notReached} "
                                           "not reached; no further file was touched"
                                         : "interrupted; {done}, {inHand} were in hand (as said above), {notReached} "
                                           "not reached; no further file was touched",
                values);
}

} // namespace messages
