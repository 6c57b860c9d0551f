/*
 * Turns each file's outcome and each entry the walk left alone into counts kept by why: failures
 * are keyed by a FailureFact, and skips and copies by walk kind or the front end's reason. The
 * totals are sums over those maps.
 */
#include "rewrite/batch/Tally.h"

#include "rewrite/Unreachable.h"

namespace rewrite::batch {

FailureFact failureOf(const FileOutcome& outcome)
{
    // A changed file with a `now` reads as changed, and one without it as gone. This is checked
    // before any error.
    if (outcome.kind == FileOutcome::Kind::ChangedSinceLook) {
        return {.of = outcome.now ? FailureFact::Of::ChangedSinceLook : FailureFact::Of::GoneSinceLook};
    }
    // The in-place error wins over the into-error when both are set. With neither set, the failure
    // is Unexpected.
    if (outcome.error) {
        FailureFact fact{.of = FailureFact::Of::InPlace, .cause = outcome.error->cause()};
        // A verdict is kept only for a journal refusal. Other causes leave it empty, so all
        // failures of one cause compare equal and share one count.
        if (outcome.error->cause() == FileTransformError::Cause::JournalRefused && outcome.error->verdict()) {
            fact.verdict = outcome.error->verdict()->kind;
        }
        return fact;
    }
    if (outcome.intoError) {
        return {.of = FailureFact::Of::Into, .intoCause = outcome.intoError->cause()};
    }
    return {.of = FailureFact::Of::Unexpected};
}

LeftAs leftAs(const Found& found)
{
    switch (found.kind) {
    case Found::Kind::Missing:
    case Found::Kind::Folder:
    case Found::Kind::Unreadable:
    case Found::Kind::Unexamined:
        return LeftAs::Failed;
    case Found::Kind::Link:
        return LeftAs::Skipped;
    case Found::Kind::NotRegular:
        // Named, it was asked for; below a folder, it is left as a link is.
        return found.met == Met::Named ? LeftAs::Failed : LeftAs::Skipped;
    case Found::Kind::StateFolder:
    case Found::Kind::ResultsFolder:
    case Found::Kind::SameFile:
    case Found::Kind::File:
        return LeftAs::NotCounted;
    }
    unreachable("every kind of entry is placed above");
}

void Tally::add(const FileOutcome& outcome)
{
    switch (outcome.kind) {
    case FileOutcome::Kind::Transformed:
        ++transformed;
        // A transformed outcome with no password still counts as transformed but adds to no
        // `byPassword` entry.
        if (outcome.password) {
            ++byPassword[*outcome.password];
        }
        return;
    case FileOutcome::Kind::FinishedEarlierRun: ++finishedEarlierRun; return;
    case FileOutcome::Kind::Failed:
    // Both kinds share the `failed` map, so failedCount() includes files that changed or vanished.
    case FileOutcome::Kind::ChangedSinceLook: ++failed[failureOf(outcome)]; return;
    // A stopped file is kept by path, not counted. Any entry makes stopped() true.
    case FileOutcome::Kind::Stopped: inHand.push_back(outcome.path); return;
    case FileOutcome::Kind::NotReached: ++notReached; return;
    case FileOutcome::Kind::PassedOver: passOver(outcome.reason); return;
    case FileOutcome::Kind::Copied: ++copied[outcome.reason]; return;
    }
    unreachable("every outcome is counted above");
}

void Tally::add(const Found& found)
{
    switch (leftAs(found)) {
    case LeftAs::Failed: ++failed[{.of = FailureFact::Of::Walk, .walk = found.kind}]; return;
    case LeftAs::Skipped: ++skippedByWalk[found.kind]; return;
    case LeftAs::NotCounted: return;
    }
    unreachable("every way an entry is left is counted above");
}

std::size_t Tally::failedCount() const
{
    std::size_t count = 0;
    for (const auto& [fact, n] : failed) {
        count += n;
    }
    return count;
}

std::size_t Tally::copiedCount() const
{
    std::size_t count = 0;
    for (const auto& [reason, n] : copied) {
        count += n;
    }
    return count;
}

// The sum covers walk skips and files passed over; copied files are counted apart.
std::size_t Tally::skippedCount() const
{
    std::size_t count = 0;
    for (const auto& [kind, n] : skippedByWalk) {
        count += n;
    }
    for (const auto& [reason, n] : passedOver) {
        count += n;
    }
    return count;
}

} // namespace rewrite::batch
