#pragma once
// The words of many files at once: why the walk left an entry alone, why a result into a new file
// was not made, why a run into a folder cannot begin, and the lines a batch says as it goes and at
// its end. Whole sentences with named placeholders, filled in one place (messages/Words.h); where
// a sentence tells its user what to do, a placeholder holds the front end's own advice.

#include "messages/RunMessages.h"
#include "rewrite/batch/Batch.h"
#include "rewrite/batch/ResultNames.h"
#include "rewrite/batch/Tally.h"
#include "rewrite/RunKind.h"
#include "rewrite/TransformInto.h"

#include <filesystem>
#include <functional>
#include <string>

namespace messages {

// How a front end tells its user what to do in a batch's sentences: each a clause that reads whole.
//   "...: a folder, not a regular file{walkFoldersAside}"
//   "... exists already; {replaceResult}"
//   "{file} {why}; skipped ({doneAllTheSame})"
//   "...; {writeElsewhere}"
struct BatchAdvice {
    std::string walkFoldersAside;   // " (-r transforms the files below it)"; may be empty
    std::string replaceResult;      // "use --force to replace it, or name a new file"
    std::string evenWhenAsked;      // ", even with --force": what is never replaced, however asked
    std::string doneAllTheSame;     // "--all decodes it all the same" (set for the run's direction)
    std::string writeElsewhere;     // "--into FOLDER or --output NEW writes the result into a new
                                    // file instead, leaving this one as it is"
    JournalAdvice journal;
    // The front end's own line for a rewrite in place that did not complete, and for an original
    // that a result could not be read from (its peek's refusal, "no result of" in place of "no
    // peek at").
    std::function<std::string(const rewrite::FileTransformError&)> inPlaceFailureLine;
    std::function<std::string(const rewrite::PeekError&)> sourceRefusalLine;
};

// Why the walk left `found` alone, in the words that follow its name: "a symbolic link, which is
// neither followed nor changed", "a folder that cannot be looked into (Permission denied): nothing
// below it was reached".
std::string leftReason(const rewrite::batch::Found& found, const BatchAdvice& advice);
// The whole line: "\"x\": a symbolic link, which is neither followed nor changed; skipped".
std::string leftLine(const rewrite::batch::Found& found, const BatchAdvice& advice);

// Why a result into a new file was not made, in the words that follow "no result of F in NEW: ",
// or, for a cause that names the new file first, after its name.
std::string intoFailureLine(const rewrite::TransformIntoError& error, const BatchAdvice& advice);

// Why a run into `folder` cannot begin: "\"a/x\" and \"b/x\" would both go to \"out/x\"".
std::string resultsRefusalReason(const rewrite::batch::ResultsRefusal& refusal, const std::filesystem::path& folder);

// A failure as a summary counts it, in a few words ("could not be opened", "no result: exists
// already"); each file's own line says it in full.
std::string failureShort(const rewrite::batch::FailureFact& fact);
// What the walk left by rule, in a few words ("a symbolic link").
std::string skippedShort(rewrite::batch::Found::Kind kind);

// The line for a file's outcome that is said on the error stream (every outcome but Transformed,
// NotReached and PassedOver): what became of the file, in full.
std::string outcomeLine(const rewrite::batch::FileOutcome& outcome, const BatchAdvice& advice);
// The line for a file done as asked: "a.pdf: decoded", "a.pdf: decoded into out/a.pdf", "a.txt:
// copied as it is into out/a.txt".
std::string doneLine(const rewrite::batch::FileOutcome& outcome, rewrite::RunKind kind);

// Whether a summary tells what a run did, or what it would do (a dry run).
enum class Tense { Done, WouldBe };

// What a front end adds to a batch's summary: its words for its own reasons why files were not
// transformed (BatchFile::reason), and how many passwords the run had.
struct SummaryWords {
    Tense tense = Tense::Done;
    std::size_t passwords = 1;
    std::function<std::string(int reason)> reasonShort;
};

// The summary of a batch, after "Summary: ": "44 decoded (password 1: 29, password 2: 15), 16
// copied (16 not encoded), 3 skipped (1 a symbolic link, 2 fit none of the passwords), 0 failed,
// 0 finished from an earlier cut-off run". `resultsFolder`: where the results went (empty: in
// place). Passwords are named by their number alone.
std::string summaryText(const rewrite::batch::Tally& tally, rewrite::RunKind kind,
                        const std::filesystem::path& resultsFolder, const SummaryWords& words);

// What a stop mid-batch says: which files were done, which were in hand and how they were left,
// how many were not reached.
std::string stoppedText(const rewrite::batch::Tally& tally, const std::filesystem::path& resultsFolder);

} // namespace messages
