#pragma once
// What a batch did, in counts under the facts the run told: every file's outcome and every entry
// the walk left alone. The command-line tool and the window for many files each keep one for a
// run and word it (messages/BatchMessages.h): the summary, the line a stop leaves, the exit status.

#include "rewrite/batch/Batch.h"
#include "rewrite/journal/Verdict.h"

#include <compare>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace rewrite::batch {

// Why a file failed, as far as a summary tells it: the outcome's kind and the cause of its error.
struct FailureFact {
    enum class Of {
        InPlace,            // FileTransformError: `cause` (and for a refusal, `verdict`)
        Into,               // TransformIntoError: `intoCause`
        Unexpected,         // an error of no known kind stopped it
        ChangedSinceLook,   // it was another file at its turn
        GoneSinceLook,      // it was gone at its turn
        Walk,               // the walk could not do what was named: `walk`
    };
    Of of = Of::InPlace;
    FileTransformError::Cause cause = FileTransformError::Cause::Open;
    std::optional<journal::Verdict::Kind> verdict{};
    TransformIntoError::Cause intoCause = TransformIntoError::Cause::Source;
    Found::Kind walk = Found::Kind::File;
    friend auto operator<=>(const FailureFact&, const FailureFact&) = default;
};

// The fact of a failed outcome (FileOutcome::Kind Failed or ChangedSinceLook).
FailureFact failureOf(const FileOutcome& outcome);

// Whether an entry the walk left alone stands for something named that could not be done (a name
// that is not there, a folder without `recursive`, what cannot be looked into), which fails the
// run, and not one left by rule (a link, a device below a folder), which is only skipped; or is no
// file at all (the journals' folder, the results' folder, a second name), which is neither.
enum class LeftAs { Failed, Skipped, NotCounted };
LeftAs leftAs(const Found& found);

struct Tally {
    std::size_t transformed = 0;          // rewritten in place, or written into a new file
    std::map<std::size_t, std::size_t> byPassword;   // of those, how many with each password
    std::size_t finishedEarlierRun = 0;
    std::size_t notReached = 0;
    // The files a stop found in hand: put back (or left as their own line says).
    std::vector<std::filesystem::path> inHand;
    // Failed files and named entries, by why.
    std::map<FailureFact, std::size_t> failed;
    // Entries the walk left by rule, by kind.
    std::map<Found::Kind, std::size_t> skippedByWalk;
    // Files passed over, and files copied as they are, by the front end's reason (BatchFile::reason).
    std::map<int, std::size_t> passedOver;
    std::map<int, std::size_t> copied;

    // Counts a file's outcome.
    void add(const FileOutcome& outcome);
    // Counts an entry the walk left alone (not a File).
    void add(const Found& found);
    // Counts a file the front end passed over before the run, for its reason.
    void passOver(int reason) { ++passedOver[reason]; }

    // Files done as asked, or finished from an earlier run.
    std::size_t done() const { return transformed + finishedEarlierRun; }
    std::size_t failedCount() const;
    std::size_t skippedCount() const;
    std::size_t copiedCount() const;
    // Whether a stop ended the run before every file was done.
    bool stopped() const { return !inHand.empty() || notReached > 0; }
};

} // namespace rewrite::batch
