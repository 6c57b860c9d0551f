#include "cli/TransformCommand.h"

#include "rewrite/Unreachable.h"

#include "PasswordInput.h"
#include "StopSignals.h"
#include "cipher/Password.h"
#include "cli/ExitStatus.h"
#include "cli/OutputCommand.h"
#include "cli/TerminalWords.h"
#include "messages/Words.h"
#include "platform/FileExistence.h"
#include "platform/Terminal.h"
#include "rewrite/batch/Batch.h"
#include "rewrite/batch/BatchInto.h"
#include "rewrite/Unreachable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace cli {

namespace {

namespace fs = std::filesystem;
using rewrite::batch::FileOutcome;
using rewrite::batch::Found;
using State = rewrite::FileTransformError::FileState;
using Cause = rewrite::FileTransformError::Cause;
using Clock = std::chrono::steady_clock;

// A single file below this size finishes before a progress line would be worth drawing; a batch's
// line is drawn once it has run this long.
constexpr std::uint64_t kProgressThreshold = 16u << 20;
constexpr auto kBatchLineAfter = std::chrono::milliseconds(300);
constexpr auto kBatchLineEvery = std::chrono::milliseconds(100);

std::string byteCount(std::uint64_t bytes)
{
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + " bytes";
    }
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string countOf(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The one line on a terminal's standard error that says how far the run has got, rewritten in
// place: for one large file its percentage, for several the files and bytes done.
class ProgressLine {
public:
    ProgressLine(bool enabled, std::size_t files, std::uint64_t bytes, std::string onlyName)
        : enabled_(enabled && (files > 1 || bytes >= kProgressThreshold)), single_(files == 1),
          name_(std::move(onlyName)), started_(Clock::now())
    {
    }
    ~ProgressLine() { clear(); }
    void clear()
    {
        if (width_ > 0) {
            std::fprintf(stderr, "\r%*s\r", width_, "");
            std::fflush(stderr);
            width_ = 0;
        }
    }
    void update(const rewrite::batch::BatchProgress& progress)
    {
        if (!enabled_ || (progress.bytesTotal == 0 && progress.filesTotal == 0)) {
            return;
        }
        std::string line;
        if (single_) {
            const int percent = progress.bytesTotal == 0 ? 100 : static_cast<int>(progress.bytesDone * 100 / progress.bytesTotal);
            if (percent == lastPercent_) {
                return;
            }
            lastPercent_ = percent;
            char text[8];
            std::snprintf(text, sizeof text, "%3d%%", percent);
            line = name_ + ": " + text;
        } else {
            const Clock::time_point now = Clock::now();
            if (now - started_ < kBatchLineAfter || now - lastDrawn_ < kBatchLineEvery) {
                return;
            }
            lastDrawn_ = now;
            line = std::to_string(progress.filesDone) + " of " + countOf(progress.filesTotal, "file", "files") + ", " +
                   byteCount(progress.bytesDone) + " of " + byteCount(progress.bytesTotal);
        }
        const int width = static_cast<int>(line.size());
        std::fprintf(stderr, "\r%s%*s", line.c_str(), width_ > width ? width_ - width : 0, "");
        std::fflush(stderr);
        width_ = std::max(width_, width);
    }

private:
    bool enabled_;
    bool single_;
    std::string name_;
    Clock::time_point started_;
    Clock::time_point lastDrawn_{};
    int lastPercent_ = -1;
    int width_ = 0;
};

// What a batch did, for the summary and the exit status.
struct Tally {
    std::size_t transformed = 0;
    std::size_t finishedEarlierRun = 0;
    std::size_t notReached = 0;
    std::size_t done = 0;   // transformed, or finished from an earlier run
    std::map<std::string, std::size_t> skipped;   // why, and how many
    std::map<std::string, std::size_t> failed;    // why, and how many
    std::vector<std::string> putBack;             // the files a stop put back (or left as said)
    std::size_t skippedCount() const { return total(skipped); }
    std::size_t failedCount() const { return total(failed); }

private:
    static std::size_t total(const std::map<std::string, std::size_t>& reasons)
    {
        std::size_t n = 0;
        for (const auto& [why, count] : reasons) {
            n += count;
        }
        return n;
    }
};

// For a file that cannot be rewritten in place (a read-only medium, no write permission): the way
// that still works. Empty for any other failure.
std::string writeElsewhereAdvice(const rewrite::FileTransformError& e, const fs::path& file)
{
    if (e.cause() != rewrite::FileTransformError::Cause::Open || !platform::whyNotWritable(file)) {
        return {};
    }
    return "; --into FOLDER or --output NEW writes the result into a new file instead, leaving this one as it is";
}

// Why a journal refused a run, in a few words for the summary (the file's own line says it in full).
const char* refusalKind(const rewrite::journal::Verdict& verdict)
{
    using Kind = rewrite::journal::Verdict::Kind;
    switch (verdict.kind) {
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
    rewrite::unreachable("every verdict and cause is worded above");
}

// Why a run failed, in a few words for the summary (the file's own line says it in full).
const char* failureKind(const rewrite::FileTransformError& error)
{
    switch (error.cause()) {
    case Cause::Open: return "could not be opened";
    case Cause::InUse: return "in use";
    case Cause::Read: return "a read error";
    case Cause::Write: return "a write error";
    case Cause::Resized: return "changed length during the run";
    case Cause::Flush: return "not confirmed on the disk";
    case Cause::Stopped: return "stopped";
    case Cause::EarlierRunOtherPassword: return "a cut-off run under another password";
    case Cause::JournalRefused: return error.verdict() ? refusalKind(*error.verdict()) : "a journal in the way";
    case Cause::NothingToResume: return "nothing to resume";
    case Cause::LostInCrash: return "parts lost in a crash";
    case Cause::EarlierPutBackFinished: return "an earlier put-back finished";
    }
    rewrite::unreachable("every verdict and cause is worded above");
}

// What the walk found that is not a file to transform: its line, and whether it counts as failed
// (something named that could not be done) or as skipped.
struct Skip {
    std::string line;
    std::string why;   // for the summary
    bool failed = false;
};

Skip skipOf(const Found& found, bool batchMode)
{
    const std::string name = messages::quoted(found.path);
    const std::string because = found.systemReason.empty() ? std::string() : " (" + found.systemReason + ")";
    switch (found.kind) {
    case Found::Kind::Missing: return {name + ": no such file; skipped", "no such file", true};
    case Found::Kind::Folder:
        return {name + ": a folder, not a regular file; skipped (-r transforms the files below it)", "a folder without -r",
                true};
    case Found::Kind::NotRegular: return {name + ": not a regular file; skipped", "not a regular file", true};
    case Found::Kind::Unreadable:
        return {name + " cannot be looked into" + because + "; skipped, with anything below it", "cannot be looked into",
                true};
    case Found::Kind::Link:
        return {name + ": a symbolic link; skipped (links are not followed)", "a symbolic link", false};
    case Found::Kind::StateFolder:
        return {name + ": the folder of the crash journals; not walked into", "the journals' folder", false};
    case Found::Kind::ResultsFolder:
        return {name + ": the folder that takes the results (--into); not walked into", "the results' folder", false};
    case Found::Kind::SameFile:
        return {name + " is the same file as " + messages::quoted(found.sameAs) + ", already named; it is transformed once",
                {}, false};
    case Found::Kind::File: break;
    }
    (void)batchMode;
    return {};
}

// What a stopped run says: how the file was left.
void tellStopped(const rewrite::FileTransformError& e, const std::string& quotedName)
{
    if (e.fileState() == State::Unchanged && e.earlierRun()) {
        complain("interrupted; " + quotedName + " is as it was before " +
                 messages::runName(*e.earlierRun(), messages::RunForm::TheEarlier) +
                 " that was cut off: what that run had changed was put back too");
    } else if (e.fileState() == State::Unchanged) {
        complain("interrupted; " + quotedName + " is unchanged");
    } else if (e.fileState() == State::PartlyTransformed) {
        complain("interrupted; " + quotedName + " is partly transformed, up to byte offset " +
                 std::to_string(e.transformedUpTo()) + messages::keptForPutBack(e, terminalAdvice()));
    } else {
        complain(failureLine(e));   // what the put-back could not confirm, or what a crash tore
    }
}

rewrite::RunKind runKindOf(Way way)
{
    switch (way) {
    case Way::Encode: return rewrite::RunKind::Encode;
    case Way::Decode: return rewrite::RunKind::Decode;
    case Way::Unsaid: break;
    }
    return rewrite::RunKind::Transform;
}

const char* wayOption(Way way)
{
    return way == Way::Encode ? "--encode" : "--decode";
}

// Words one file's outcome as it is told, and keeps the tally.
void tellOutcome(const FileOutcome& outcome, const Options& options, ProgressLine& progress, Tally& tally)
{
    const std::string quotedName = messages::quoted(outcome.path);
    switch (outcome.kind) {
    case FileOutcome::Kind::Transformed:
        ++tally.transformed;
        ++tally.done;
        if (!options.quiet) {
            progress.clear();
            std::cout << messages::pathText(outcome.path) << ": "
                      << messages::runName(runKindOf(options.way), messages::RunForm::Done) << std::endl;
        }
        return;
    case FileOutcome::Kind::FinishedEarlierRun:
        ++tally.finishedEarlierRun;
        ++tally.done;
        progress.clear();
        // Said even with --quiet: what was asked for was not done.
        if (outcome.error) {
            // Only an earlier run's put-back was finished: the file is whole again, as before that
            // run, and what was asked for is still to do.
            complain(failureLine(*outcome.error));
        } else {
            const rewrite::RunKind earlier = outcome.finishedEarlierRun.value_or(rewrite::RunKind::Transform);
            complain(quotedName + ": finished " + messages::runName(earlier, messages::RunForm::TheEarlier) +
                     " that was cut off; the file is now " + messages::runName(earlier, messages::RunForm::Done) +
                     " as that run would have left it; run again to transform it once more");
        }
        return;
    case FileOutcome::Kind::Failed:
        progress.clear();
        if (outcome.error) {
            ++tally.failed[failureKind(*outcome.error)];
            complain(failureLine(*outcome.error) + writeElsewhereAdvice(*outcome.error, outcome.path));
        } else {
            ++tally.failed["stopped by an error"];
            // Not an outcome the transform knows: its file may be partly transformed.
            complain(quotedName + ": stopped by an error (" + outcome.unexpected + "); the file may be partly transformed");
        }
        return;
    case FileOutcome::Kind::Stopped:
        progress.clear();
        tally.putBack.push_back(quotedName);
        tellStopped(*outcome.error, quotedName);
        return;
    case FileOutcome::Kind::ChangedSinceLook:
        progress.clear();
        if (outcome.now) {
            ++tally.failed["changed since the look"];
            complain(quotedName + " changed after it was looked at; it was not touched");
        } else {
            ++tally.failed["gone since the look"];
            complain(quotedName + " is no longer there (or no longer a regular file) since it was looked at; "
                                  "nothing was touched");
        }
        return;
    case FileOutcome::Kind::NotReached:
        ++tally.notReached;
        return;
    case FileOutcome::Kind::PassedOver:
        return;   // told by the run's own words (its look's reason)
    }
}

std::string reasons(const std::map<std::string, std::size_t>& why)
{
    std::string text;
    for (const auto& [reason, count] : why) {
        if (reason.empty()) {
            continue;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
    }
    return text.empty() ? text : " (" + text + ")";
}

// The one summary at the end of a run with --decode, --encode or -r.
void tellSummary(const Tally& tally, const Options& options)
{
    std::string line = std::to_string(tally.transformed) + " " +
                       messages::runName(runKindOf(options.way), messages::RunForm::Done) + ", " +
                       std::to_string(tally.skippedCount()) + " skipped" + reasons(tally.skipped) + ", " +
                       std::to_string(tally.failedCount()) + " failed" + reasons(tally.failed) + ", " +
                       std::to_string(tally.finishedEarlierRun) + " finished from an earlier cut-off run";
    if (!tally.putBack.empty() || tally.notReached > 0) {
        line += ", " + std::to_string(tally.putBack.size()) + " put back, " + std::to_string(tally.notReached) +
                " not reached";
    }
    std::cout << "Summary: " << line << std::endl;
}

// What a stop mid-batch says, even with --quiet: which files are done, which were put back, how
// many were not reached.
void tellInterrupted(const Tally& tally)
{
    std::string line = "interrupted; " + countOf(tally.done, "file was", "files were") + " done";
    if (tally.putBack.empty()) {
        line += ", none was in hand";
    } else {
        line += ", ";
        for (std::size_t i = 0; i < tally.putBack.size(); ++i) {
            line += (i == 0 ? "" : ", ") + tally.putBack[i];
        }
        line += tally.putBack.size() == 1 ? " was in hand (as said above)" : " were in hand (as said above)";
    }
    line += ", " + std::to_string(tally.notReached) + " not reached; no further file was touched";
    complain(line);
}

// The files of the run, from a walk: each file is looked at again just before it is handed over
// (when `look` is given), and one that looks wrong is passed over, its reason kept until it is
// told. Without a look, nothing was judged: a file is taken as it is at its turn.
class RunSource final : public rewrite::batch::FileSource {
public:
    RunSource(rewrite::batch::WalkStream walk, const FileLook* look, const std::string& key, Way way, bool stamped)
        : walk_(std::move(walk)), look_(look), key_(key), way_(way), stamped_(stamped)
    {
    }

    std::optional<rewrite::batch::BatchFile> next() override { return nextFile(true); }
    std::optional<rewrite::batch::BatchFile> nextNotReached() override { return nextFile(false); }

    // Why the file given as `index` was passed over; forgotten once asked.
    std::string reasonFor(std::size_t index)
    {
        const std::lock_guard lock(lock_);
        const auto at = reasons_.find(index);
        if (at == reasons_.end()) {
            return {};
        }
        std::string reason = std::move(at->second);
        reasons_.erase(at);
        return reason;
    }

private:
    std::optional<rewrite::batch::BatchFile> nextFile(bool lookAtIt)
    {
        while (std::optional<Found> found = walk_.next()) {
            if (found->kind != Found::Kind::File) {
                continue;   // said by the first walk
            }
            rewrite::batch::BatchFile file{.path = std::move(found->path), .stamp = std::nullopt, .size = found->stamp.size};
            if (stamped_) {
                // Taken before the look below: the file is not touched if it is not this any more.
                file.stamp = found->stamp;
            }
            if (look_ && lookAtIt) {
                FileLookWords seen = (*look_)(file.path, key_, way_);
                if (seen.doubt != 0) {
                    file.passOver = seen.doubt;
                    const std::lock_guard lock(lock_);
                    reasons_.emplace(given_, std::move(seen.reason));
                }
            }
            ++given_;
            return file;
        }
        return std::nullopt;
    }

    rewrite::batch::WalkStream walk_;
    const FileLook* look_;
    const std::string& key_;
    Way way_;
    bool stamped_;
    std::size_t given_ = 0;
    std::mutex lock_;
    std::map<std::size_t, std::string> reasons_;   // the files passed over and not yet told
};

int exitStatusOf(const Tally& tally)
{
    if (tally.failedCount() > 0) {
        return kExitFailed;
    }
    if (tally.finishedEarlierRun > 0) {
        return kExitFinishedEarlierRun;
    }
    return tally.skippedCount() > 0 ? kExitSkipped : kExitOk;
}

// A dry run's line for a file the look has judged (`reason`: why it looks wrong, when it does).
void tellWouldBe(const std::string& name, const std::string& done, int doubt, const std::string& reason,
                 const Options& options, Tally& tally)
{
    if (doubt == 0) {
        std::cout << name << ": would be " << done << '\n';
    } else if (options.all) {
        std::cout << name << ": would be " << done << " (--all), although it " << reason << '\n';
    } else {
        std::cout << name << ": would be skipped: it " << reason << '\n';
        ++tally.skipped["look wrong"];
    }
}

// Once every file is looked at: in a dry run, or when most files look wrong, what is said and the
// exit status; nothing when the run goes on.
std::optional<int> afterTheLook(const Options& options, const Tally& tally, std::size_t doubtful, std::size_t looked)
{
    const bool stopHere = !options.all && rewrite::batch::mostlyDoubtful(doubtful, looked);
    if (options.dryRun) {
        std::cout.flush();
        if (stopHere) {
            complain("most files look wrong for " + std::string(wayOption(options.way)) +
                     " with this password: a run would touch none of them");
            return kExitUsage;
        }
        return exitStatusOf(tally);
    }
    if (stopHere) {
        complain(std::to_string(doubtful) + " of " + countOf(looked, "file looks", "files look") + " wrong for " +
                 wayOption(options.way) +
                 " with this password: the password is probably wrong, or the direction is; no file was "
                 "touched (--dry-run lists them; --all transforms them all the same)");
        return kExitUsage;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// --into and --output: each result into a new file, the originals left as they are.

// "decoded into ", "transformed into ", ...
std::string doneInto(const Options& options)
{
    return messages::runName(runKindOf(options.way), messages::RunForm::Done) + " into ";
}

void tellIntoOutcome(const rewrite::batch::IntoOutcome& outcome, const Options& options, ProgressLine& progress,
                     Tally& tally)
{
    using Kind = rewrite::batch::IntoOutcome::Kind;
    const std::string quotedName = messages::quoted(outcome.path);
    switch (outcome.kind) {
    case Kind::Written:
        ++tally.transformed;
        ++tally.done;
        if (!options.quiet) {
            progress.clear();
            std::cout << messages::pathText(outcome.path) << ": " << doneInto(options)
                      << messages::pathText(outcome.output) << std::endl;
        }
        return;
    case Kind::Failed:
        progress.clear();
        if (outcome.error) {
            ++tally.failed["no result"];
            complain(intoFailureLine(*outcome.error));
        } else {
            ++tally.failed["stopped by an error"];
            complain("no result of " + quotedName + " in " + messages::quoted(outcome.output) +
                     ": stopped by an error (" + outcome.unexpected + "); " + quotedName + " is unchanged");
        }
        return;
    case Kind::Stopped:
        progress.clear();
        tally.putBack.push_back(quotedName);
        complain(intoFailureLine(*outcome.error));
        return;
    case Kind::ChangedSinceLook:
        progress.clear();
        ++tally.failed[outcome.now ? "changed since the look" : "gone since the look"];
        complain(quotedName +
                 (outcome.now ? " changed after it was looked at" : " is no longer there since it was looked at") +
                 "; no result was written");
        return;
    case Kind::NotReached:
        ++tally.notReached;
        return;
    }
}

// The run of --into and --output, once the files and their results' names are settled.
int runInto(const std::vector<rewrite::batch::BatchFile>& files, const std::vector<fs::path>& outputs,
            const std::string& key, const Options& options, Tally& tally, bool batchMode)
{
    std::uint64_t bytes = 0;
    for (const auto& file : files) {
        bytes += file.size;
    }
    ProgressLine progress(!options.quiet && platform::isTerminal(platform::StandardStream::Error), files.size(), bytes,
                          messages::pathText(files.front().path));
    // From here a stop request removes the result in hand and writes no further one.
    const StopSignals stopSignals;
    rewrite::batch::BatchIntoOptions into;
    into.replace = options.force;
    into.folder = options.intoFolder;
    into.stop = [] { return StopSignals::request() != rewrite::StopRequest::None; };
    into.progress = [&](const rewrite::batch::BatchProgress& p) { progress.update(p); };
    into.fileDone = [&](const rewrite::batch::IntoOutcome& outcome) { tellIntoOutcome(outcome, options, progress, tally); };
    const rewrite::batch::IntoCounts counts = rewrite::batch::runBatchInto(files, outputs, key, into);
    progress.clear();
    if (batchMode && !options.quiet) {
        const fs::path& where = options.intoFolder.empty() ? options.outputFile : options.intoFolder;
        std::cout << "Summary: " << tally.transformed << " " << doneInto(options) << messages::quoted(where) << ", "
                  << tally.skippedCount() << " skipped" << reasons(tally.skipped) << ", " << tally.failedCount()
                  << " failed" << reasons(tally.failed) << std::endl;
    }
    if (counts.stopped > 0 || counts.notReached > 0) {
        std::string line = "interrupted; " + countOf(tally.done, "result was", "results were") + " written";
        if (!tally.putBack.empty()) {
            line += ", " + tally.putBack.front() + " was in hand (nothing was left under its result's name)";
        }
        complain(line + ", " + std::to_string(tally.notReached) +
                 " not reached; no further file was touched, and every original is unchanged");
        return StopSignals::exitStatus();
    }
    return exitStatusOf(tally);
}

} // namespace

namespace {

// --into and --output: the files are walked once and kept, as every result's name must be known
// (and no two the same) before the first is written.
int transformFilesInto(const Options& options, const FileLook& look)
{
    const bool looking = options.way != Way::Unsaid;
    const bool batchMode = looking || options.recursive;
    if (const std::optional<std::string> refusal = intoFolderRefusal(options)) {
        complain(*refusal);
        return kExitFailed;
    }
    rewrite::batch::WalkOptions walkOptions;
    walkOptions.recursive = options.recursive;
    walkOptions.resultsFolder = options.intoFolder;
    // As before --decode, --encode and -r: a link named is the file it names.
    walkOptions.followNamedLinks = !batchMode;
    rewrite::batch::Walk walk = rewrite::batch::walkNamed(options.files, walkOptions);

    Tally tally;
    // What is not a file to transform is said first (in a dry run, in its place in the listing).
    if (!options.dryRun) {
        for (const Found& found : walk.found) {
            if (found.kind == Found::Kind::File) {
                continue;
            }
            const Skip skip = skipOf(found, batchMode);
            complain(skip.line);
            if (found.kind != Found::Kind::SameFile) {
                ++(skip.failed ? tally.failed : tally.skipped)[skip.why];
            }
        }
    }
    if (walk.files == 0) {
        // Nothing to look at: no password is asked for.
        if (options.dryRun) {
            for (const Found& found : walk.found) {
                const Skip skip = skipOf(found, batchMode);
                std::cout << skip.line << '\n';
                if (found.kind != Found::Kind::SameFile) {
                    ++(skip.failed ? tally.failed : tally.skipped)[skip.why];
                }
            }
            std::cout.flush();
        }
        complain("no file to transform in what was named; no file was touched");
        return exitStatusOf(tally);
    }

    std::vector<rewrite::batch::BatchFile> files = rewrite::batch::filesOf(walk);
    std::vector<fs::path> outputs;   // the result's name of each of `files`
    {
        std::string refusal;
        std::optional<std::vector<fs::path>> names = resultNames(options, files, refusal);
        if (!names) {
            complain(refusal);
            return kExitFailed;
        }
        outputs = std::move(*names);
    }
    std::optional<std::string> key = readKey({options.passwordFromStdin, true, "; no file was touched"});
    if (!key) {
        return kExitUsage;
    }
    if (!options.dryRun) {
        // Told already: only the files are kept, so that a run on many files holds each name once.
        walk.found.clear();
        walk.found.shrink_to_fit();
    }

    if (looking) {
        std::vector<fs::path> paths;
        paths.reserve(files.size());
        for (const auto& file : files) {
            paths.push_back(file.path);
        }
        if (!look) {
            throw std::logic_error("transformFiles: --decode and --encode need a look");
        }
        // Why the files that look wrong do, for their lines.
        std::map<fs::path, std::string> reasons;
        const std::vector<int> doubts = rewrite::batch::lookAtEach(
            paths, *key,
            [&](const fs::path& file, const std::string& password) {
                FileLookWords seen = look(file, password, options.way);
                if (seen.doubt != 0) {
                    reasons[file] = std::move(seen.reason);
                }
                return seen.doubt;
            },
            // On this thread alone: Qt keeps data for each thread that uses it, and a thread it
            // did not start leaves that data behind when it ends.
            1);
        auto doubtLine = [&](std::size_t i) {
            const auto reason = reasons.find(paths[i]);
            return reason == reasons.end() ? std::string() : reason->second;
        };
        if (options.dryRun) {
            std::size_t next = 0;
            for (const Found& found : walk.found) {
                const std::string name = messages::quoted(found.path);
                if (found.kind != Found::Kind::File) {
                    const Skip skip = skipOf(found, batchMode);
                    std::cout << skip.line << '\n';
                    if (found.kind != Found::Kind::SameFile) {
                        ++(skip.failed ? tally.failed : tally.skipped)[skip.why];
                    }
                    continue;
                }
                const std::size_t i = next++;
                tellWouldBe(name, doneInto(options) + messages::quoted(outputs[i]), doubts[i], doubtLine(i), options,
                            tally);
            }
        }
        const auto doubtful = static_cast<std::size_t>(std::count_if(doubts.begin(), doubts.end(), [](int d) { return d != 0; }));
        if (const std::optional<int> status = afterTheLook(options, tally, doubtful, doubts.size())) {
            cipher::wipeSecret(*key);
            return *status;
        }
        std::vector<rewrite::batch::BatchFile> chosen;
        std::vector<fs::path> chosenOutputs;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (doubts[i] == 0 || options.all) {
                chosen.push_back(std::move(files[i]));
                chosenOutputs.push_back(std::move(outputs[i]));
            } else {
                complain(messages::quoted(paths[i]) + " " + doubtLine(i) + "; skipped (--all " +
                         (options.way == Way::Encode ? "encodes" : "decodes") + " it all the same)");
                ++tally.skipped["look wrong"];
            }
        }
        files = std::move(chosen);
        outputs = std::move(chosenOutputs);
    } else {
        // Without a look, nothing was judged: a file is taken as it is at its turn.
        for (auto& file : files) {
            file.stamp.reset();
        }
    }
    if (files.empty()) {
        cipher::wipeSecret(*key);
        if (batchMode && !options.quiet) {
            tellSummary(tally, options);
        }
        return exitStatusOf(tally);
    }
    const int status = runInto(files, outputs, *key, options, tally, batchMode);
    cipher::wipeSecret(*key);
    return status;
}

} // namespace

int transformFiles(const Options& options, const FileLook& look)
{
    if (options.command == Command::Output) {
        return transformFilesInto(options, look);
    }
    const bool looking = options.way != Way::Unsaid;
    const bool batchMode = looking || options.recursive;
    rewrite::batch::WalkOptions walkOptions;
    walkOptions.recursive = options.recursive;
    // As before --decode, --encode and -r: a link named is the file it names.
    walkOptions.followNamedLinks = !batchMode;
    // What was named is walked again for each pass, rather than kept: memory stays flat in the
    // number of files. Each walk of an unchanged tree yields the same entries in the same order.
    auto walk = [&] { return rewrite::batch::WalkStream(options.files, walkOptions); };

    Tally tally;
    auto tallySkip = [&](const Found& found, const Skip& skip) {
        if (found.kind != Found::Kind::SameFile) {
            ++(skip.failed ? tally.failed : tally.skipped)[skip.why];
        }
    };
    // The first walk counts the files, and says what is not a file to transform (in a dry run,
    // that is said in its place in the listing).
    rewrite::batch::BatchTotals totals;
    fs::path firstFile;
    {
        rewrite::batch::WalkStream stream = walk();
        while (const std::optional<Found> found = stream.next()) {
            if (found->kind == Found::Kind::File) {
                if (totals.files++ == 0) {
                    firstFile = found->path;
                }
                totals.bytes += found->stamp.size;
            } else if (!options.dryRun) {
                const Skip skip = skipOf(*found, batchMode);
                complain(skip.line);
                tallySkip(*found, skip);
            }
        }
    }
    if (totals.files == 0) {
        // Nothing to look at: no password is asked for.
        if (options.dryRun) {
            rewrite::batch::WalkStream stream = walk();
            while (const std::optional<Found> found = stream.next()) {
                const Skip skip = skipOf(*found, batchMode);
                std::cout << skip.line << '\n';
                tallySkip(*found, skip);
            }
            std::cout.flush();
        }
        complain("no file to transform in what was named; no file was touched");
        return exitStatusOf(tally);
    }

    std::optional<std::string> key = readKey({options.passwordFromStdin, true, "; no file was touched"});
    if (!key) {
        return kExitUsage;
    }
    struct WipeKey {
        std::string& key;
        ~WipeKey() { cipher::wipeSecret(key); }
    } const wipeKey{*key};

    if (looking) {
        if (!look) {
            throw std::logic_error("transformFiles: --decode and --encode need a look");
        }
        // The look at every file before any is touched: counted, and in a dry run listed as it
        // goes. Only the counts are kept; the run looks at each file again just before its turn.
        std::size_t looked = 0;
        std::size_t doubtful = 0;
        const std::string done = messages::runName(runKindOf(options.way), messages::RunForm::Done);
        rewrite::batch::WalkStream stream = walk();
        while (const std::optional<Found> found = stream.next()) {
            if (found->kind != Found::Kind::File) {
                if (options.dryRun) {
                    const Skip skip = skipOf(*found, batchMode);
                    std::cout << skip.line << '\n';
                    tallySkip(*found, skip);
                }
                continue;
            }
            // On this thread alone: Qt keeps data for each thread that uses it, and a thread it
            // did not start leaves that data behind when it ends.
            const FileLookWords seen = look(found->path, *key, options.way);
            ++looked;
            doubtful += seen.doubt != 0 ? 1 : 0;
            if (!options.dryRun) {
                continue;
            }
            tellWouldBe(messages::quoted(found->path), done, seen.doubt, seen.reason, options, tally);
        }
        if (const std::optional<int> status = afterTheLook(options, tally, doubtful, looked)) {
            return *status;
        }
    }

    ProgressLine progress(!options.quiet && platform::isTerminal(platform::StandardStream::Error), totals.files,
                          totals.bytes, messages::pathText(firstFile));
    // The run walks once more and looks at each file again just before its turn: what it does
    // with a file rests on a look at the file as it is then (a file that changed or appeared since
    // the first look included), and the file is not touched if it changes after that look.
    RunSource source(walk(), looking && !options.all ? &look : nullptr, *key, options.way, looking);

    // From here a stop request puts the files in hand back and ends the run.
    const StopSignals stopSignals;
    rewrite::batch::BatchOptions batch;
    batch.kind = runKindOf(options.way);
    batch.stop = &StopSignals::request;
    batch.resumeFromJournal = options.resumeFromJournal;
    batch.progress = [&](const rewrite::batch::BatchProgress& p) { progress.update(p); };
    // Said even with --quiet: they change what the run does or what a crash would cost.
    batch.notice = [&](const rewrite::Notice& notice) {
        progress.clear();
        complain(noticeLine(notice));
    };
    batch.fileDone = [&](const FileOutcome& outcome) {
        if (outcome.kind == FileOutcome::Kind::PassedOver) {
            progress.clear();
            complain(messages::quoted(outcome.path) + " " + source.reasonFor(outcome.index) + "; skipped (--all " +
                     (options.way == Way::Encode ? "encodes" : "decodes") + " it all the same)");
            ++tally.skipped["look wrong"];
            return;
        }
        tellOutcome(outcome, options, progress, tally);
    };
    const rewrite::batch::BatchCounts counts = rewrite::batch::runBatch(source, totals, *key, batch);
    progress.clear();
    if (batchMode && !options.quiet) {
        tellSummary(tally, options);
    }
    // A request that came once the last file was done stopped nothing: the run reports what it did.
    if (counts.stopped > 0 || counts.notReached > 0) {
        tellInterrupted(tally);
        return StopSignals::exitStatus();
    }
    return exitStatusOf(tally);
}

} // namespace cli
