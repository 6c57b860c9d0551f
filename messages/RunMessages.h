#pragma once
// What became of a run, in the words both front ends show: why a run stopped and what became of
// its file, the notices told during a run, and what is wrong with a crash journal. Each message is
// written as a whole sentence with named placeholders ("{file} cannot be written: {reason}"),
// filled in one place (fill()). Where a sentence tells its user how to clear, list or resume a
// journal, a placeholder holds the front end's JournalAdvice for its own user.

#include "rewrite/journal/InterruptedRuns.h"
#include "rewrite/journal/JournalFailure.h"
#include "rewrite/Notice.h"
#include "rewrite/TransformFile.h"
#include "rewrite/journal/Verdict.h"

#include <string>

namespace messages {

// How a front end tells its user to act on a crash journal: a command line names its options; a
// window tells its user what to run and where. Each is a clause that reads whole on its own, and
// stands in the sentences for the placeholder of its name:
//   "...; nothing was changed ({clearsThatJournal})"
//   "... writable by you alone, or {clearTheJournal}"
//   "... (if it is the same file, {resumeFinishesThatRun}; if not, {clearsThatJournal})"
//   "... could not be made, nor removed (...); {clearsIt}"
//   "... could not be removed (...); {listShowsIt}"
struct JournalAdvice {
    std::string clearsThatJournal;       // "brindlemox-cli --forget-interrupted clears that journal"
    std::string clearTheJournal;         // "clear the journal with brindlemox-cli --forget-interrupted"
    std::string resumeFinishesThatRun;   // "brindlemox-cli --resume-from-journal finishes that run"
    std::string clearsIt;                // "brindlemox-cli --forget-interrupted clears it"
    std::string listShowsIt;             // "brindlemox-cli --list-interrupted shows it"
};

// What a journal's verdict means for the file it names, in the words that follow the file's name:
// why a run on the file is refused ("has the journal of an earlier encode that was cut off (on
// "/home/a/letter.doc"), but its length has changed since (from 10 to 9 bytes); nothing was changed
// (...)"), or, for a verdict a run acts on, what a run does. The one wording of a verdict: a run's
// failure line, the peek's refusal and a batch's row all use it, each with its own advice (a
// command line's batch summary counts refusals under a few words of its own, and sends the reader
// to each file's line for the rest).
std::string refusalText(const rewrite::journal::Verdict& verdict, const JournalAdvice& advice);

// The same verdict in the form a listing of interrupted runs gives it, after the journal's file
// and how far its run got: the journal's state and what a run on its file does ("pending: a run
// with the same password finishes it", "stale: the file's length has changed (...)"), then, for a
// journal that could not be read, the reason in brackets. Where the file went (`run.movedTo`,
// `run.fileGone`) is part of what it says.
std::string listingText(const rewrite::journal::InterruptedRun& run, const JournalAdvice& advice);

// What is wrong with a damaged journal: "it is cut short".
std::string damageText(rewrite::journal::Damage damage);
// Why a journal could not be made, written or removed: the system's reason, or the journal's own.
std::string journalFailureText(const rewrite::journal::JournalFailure& failure);

// Why the run stopped, in the words that follow the file's name: "cannot be written: No space left
// on device", "is in use by another transform".
std::string reason(const rewrite::FileTransformError& error, const JournalAdvice& advice);

// The whole line for a run that did not complete: the file's name, why, and what became of the
// file ("; the file is unchanged"), unless the reason says it already.
std::string failureLine(const rewrite::FileTransformError& error, const JournalAdvice& advice);

// After the state of a file whose put-back ended part way with its journal kept: what the next run
// with the same password does ("; its crash journal is kept, ..."), to be put after a line that
// says the file's state. Empty for any other error.
std::string keptForPutBack(const rewrite::FileTransformError& error, const JournalAdvice& advice);

// A notice, as one line.
std::string noticeText(const rewrite::Notice& notice, const JournalAdvice& advice);

} // namespace messages
