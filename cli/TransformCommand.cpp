#include "cli/TransformCommand.h"

#include "PasswordInput.h"
#include "StopSignals.h"
#include "cipher/Password.h"
#include "cli/ExitStatus.h"
#include "cli/OutputCommand.h"
#include "cli/PeekCommand.h"
#include "cli/TerminalWords.h"
#include "messages/BatchMessages.h"
#include "messages/Words.h"
#include "platform/FileExistence.h"
#include "platform/Terminal.h"
#include "rewrite/batch/Batch.h"
#include "rewrite/batch/ResultNames.h"
#include "rewrite/batch/Tally.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace cli {

namespace {

namespace fs = std::filesystem;
using rewrite::batch::FileOutcome;
using rewrite::batch::Found;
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

// Where a run says how far it has got.
enum class ProgressShown {
    OnTerminal,   // standard error is a terminal, and the run is not --quiet
    Never,
};

// The one line on a terminal's standard error that says how far the run has got, rewritten in
// place: for one large file its percentage, for several the files and bytes done.
class ProgressLine {
public:
    ProgressLine(ProgressShown shown, std::size_t files, std::uint64_t bytes, std::string onlyName)
        : enabled_(shown == ProgressShown::OnTerminal && (files > 1 || bytes >= kProgressThreshold)),
          single_(files == 1), name_(std::move(onlyName)), started_(Clock::now())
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
        const std::optional<std::string> line = single_ ? percentLine(progress) : countsLine(progress);
        if (!line) {
            return;
        }
        const int width = static_cast<int>(line->size());
        std::fprintf(stderr, "\r%s%*s", line->c_str(), width_ > width ? width_ - width : 0, "");
        std::fflush(stderr);
        width_ = std::max(width_, width);
    }

private:
    std::optional<std::string> percentLine(const rewrite::batch::BatchProgress& progress)
    {
        const int percent =
            progress.bytesTotal == 0 ? 100 : static_cast<int>(progress.bytesDone * 100 / progress.bytesTotal);
        if (percent == lastPercent_) {
            return std::nullopt;
        }
        lastPercent_ = percent;
        char text[8];
        std::snprintf(text, sizeof text, "%3d%%", percent);
        return name_ + ": " + text;
    }
    std::optional<std::string> countsLine(const rewrite::batch::BatchProgress& progress)
    {
        const Clock::time_point now = Clock::now();
        if (now - started_ < kBatchLineAfter || now - lastDrawn_ < kBatchLineEvery) {
            return std::nullopt;
        }
        lastDrawn_ = now;
        return std::to_string(progress.filesDone) + " of " + std::to_string(progress.filesTotal) +
               (progress.filesTotal == 1 ? " file, " : " files, ") + byteCount(progress.bytesDone) + " of " +
               byteCount(progress.bytesTotal);
    }

    bool enabled_;
    bool single_;
    std::string name_;
    Clock::time_point started_;
    Clock::time_point lastDrawn_{};
    int lastPercent_ = -1;
    int width_ = 0;
};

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

// For a file that cannot be rewritten in place (a read-only medium, no write permission): the way
// that still works. Empty for any other failure.
std::string writeElsewhereAdvice(const rewrite::FileTransformError& e)
{
    if (e.cause() != rewrite::FileTransformError::Cause::Open || !platform::whyNotWritable(e.fileName())) {
        return {};
    }
    return "; --into FOLDER or --output NEW writes the result into a new file instead, leaving this one as it is";
}

// The terminal's advice in a batch's sentences: the options that do what they say.
messages::BatchAdvice batchAdvice(const Options& options)
{
    return {
        .walkFoldersAside = " (-r transforms the files below it)",
        .replaceResult = "use --force to replace it, or name a new file",
        .doneAllTheSame = std::string("--all ") + (options.way == Way::Encode ? "encodes" : "decodes") + " it all the same",
        .writeElsewhere = "--into FOLDER or --output NEW writes the result into a new file instead, leaving this one "
                          "as it is",
        .journal = terminalAdvice(),
        .inPlaceFailureLine = [](const rewrite::FileTransformError& e) { return failureLine(e) + writeElsewhereAdvice(e); },
        .sourceRefusalLine = [](const rewrite::PeekError& e) { return peekRefusalLine(e, "no result of"); },
    };
}

// The files of the run, from a walk: each with where its result goes, looked at again just before
// it is handed over (when `look` is given), and passed over when it looks wrong, its reason kept
// until it is told. Without a look, nothing was judged: a file is taken as it is at its turn.
class RunSource final : public rewrite::batch::FileSource {
public:
    using OutputOf = std::function<fs::path(const Found&)>;

    RunSource(rewrite::batch::WalkStream walk, const FileLook* look, const std::string& key, Way way, OutputOf outputOf)
        : walk_(std::move(walk)), look_(look), key_(key), way_(way), outputOf_(std::move(outputOf))
    {
    }

    std::optional<rewrite::batch::BatchFile> next() override { return nextFile(Looked::Again); }
    std::optional<rewrite::batch::BatchFile> nextNotReached() override { return nextFile(Looked::NotAgain); }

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
    enum class Looked { Again, NotAgain };

    std::optional<rewrite::batch::BatchFile> nextFile(Looked looked)
    {
        while (std::optional<Found> found = walk_.next()) {
            if (found->kind != Found::Kind::File) {
                continue;   // said by the first walk
            }
            rewrite::batch::BatchFile file{
                .path = found->path, .size = found->stamp.size, .output = outputOf_(*found)};
            if (way_ != Way::Unsaid) {
                // Taken before the look below: the file is not touched if it is not this any more.
                file.stamp = found->stamp;
            }
            if (look_ && looked == Looked::Again) {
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
    OutputOf outputOf_;
    std::size_t given_ = 0;
    std::mutex lock_;
    std::map<std::size_t, std::string> reasons_;   // the files passed over and not yet told
};

// One run of brindlemox-cli on the files named, in place or into new files: the walk that counts
// and says what is left, the password, the look at every file before any is touched, the run, the
// summary and the exit status.
class TransformRun {
public:
    TransformRun(const Options& options, const FileLook& look)
        : options_(options), look_(look), looking_(options.way != Way::Unsaid),
          batchMode_(looking_ || options.recursive), advice_(batchAdvice(options))
    {
        walkOptions_.recursive = options.recursive;
        // As before --decode, --encode and -r: a link named is the file it names.
        walkOptions_.namedLinks = batchMode_ ? rewrite::batch::NamedLinks::Listed : rewrite::batch::NamedLinks::Followed;
        walkOptions_.resultsFolder = options.intoFolder;
    }
    ~TransformRun()
    {
        if (key_) {
            cipher::wipeSecret(*key_);
        }
    }

    int go()
    {
        if (const std::optional<std::string> refusal = intoFolderRefusal(options_)) {
            complain(*refusal);
            return kExitFailed;
        }
        if (const std::optional<int> status = walkFirst()) {
            return *status;
        }
        key_ = readKey({.fromStdin = options_.passwordFromStdin, .typedTwice = true, .afterRefusal = "; no file was touched"});
        if (!key_) {
            return kExitUsage;
        }
        if (looking_) {
            if (const std::optional<int> status = lookFirst()) {
                return *status;
            }
        }
        return run();
    }

private:
    // What was named is walked again for each pass, rather than kept: memory stays flat in the
    // number of files. Each walk of an unchanged tree yields the same entries in the same order.
    rewrite::batch::WalkStream walk() const { return rewrite::batch::WalkStream(options_.files, walkOptions_); }

    // Where the result of a file found goes: empty in place.
    fs::path outputOf(const Found& found) const
    {
        if (!options_.intoFolder.empty()) {
            return rewrite::batch::resultNameOf(options_.intoFolder, found.place);
        }
        return options_.outputFile;
    }

    // An entry the walk left alone: said (in a dry run, where the listing meets it) and counted.
    void tellLeft(const Found& found)
    {
        tally_.add(found);
        if (options_.dryRun) {
            std::cout << messages::leftLine(found, advice_) << '\n';
        } else {
            complain(messages::leftLine(found, advice_));
        }
    }

    // The first walk counts the files and says what is left (in a dry run, that is said in its
    // place in the listing), and for --into checks every result's name before anything is written.
    std::optional<int> walkFirst()
    {
        rewrite::batch::ResultNameCheck names(options_.intoFolder);
        rewrite::batch::WalkStream stream = walk();
        while (const std::optional<Found> found = stream.next()) {
            if (found->kind != Found::Kind::File) {
                if (!options_.dryRun) {
                    tellLeft(*found);
                }
                continue;
            }
            if (totals_.files++ == 0) {
                firstFile_ = found->path;
            }
            totals_.bytes += found->stamp.size;
            if (!options_.intoFolder.empty()) {
                names.add(found->path, found->place, found->stamp.identity);
            }
        }
        if (totals_.files == 0) {
            return nothingToDo();
        }
        if (!options_.intoFolder.empty()) {
            if (const auto refusal = names.refusal([this](const auto& each) { walkFilesAgain(each); })) {
                complain(messages::resultsRefusalReason(*refusal, options_.intoFolder) + "; no file was touched");
                return kExitFailed;
            }
        }
        return std::nullopt;
    }

    void walkFilesAgain(const std::function<void(const fs::path&, const fs::path&)>& each) const
    {
        rewrite::batch::WalkStream stream = walk();
        while (const std::optional<Found> found = stream.next()) {
            if (found->kind == Found::Kind::File) {
                each(found->path, found->place);
            }
        }
    }

    // Nothing to look at: no password is asked for.
    int nothingToDo()
    {
        if (options_.dryRun) {
            rewrite::batch::WalkStream stream = walk();
            while (const std::optional<Found> found = stream.next()) {
                tellLeft(*found);
            }
            std::cout.flush();
        }
        complain("no file to transform in what was named; no file was touched");
        return exitStatus();
    }

    // The look at every file before any is touched: counted, and in a dry run listed as it goes.
    // Only the counts are kept; the run looks at each file again just before its turn.
    std::optional<int> lookFirst()
    {
        if (!look_) {
            throw std::logic_error("transformFiles: --decode and --encode need a look");
        }
        std::size_t looked = 0;
        std::size_t doubtful = 0;
        rewrite::batch::WalkStream stream = walk();
        while (const std::optional<Found> found = stream.next()) {
            if (found->kind != Found::Kind::File) {
                if (options_.dryRun) {
                    tellLeft(*found);
                }
                continue;
            }
            // On this thread alone: Qt keeps data for each thread that uses it, and a thread it
            // did not start leaves that data behind when it ends.
            const FileLookWords seen = look_(found->path, *key_, options_.way);
            ++looked;
            doubtful += seen.doubt != 0 ? 1 : 0;
            if (options_.dryRun) {
                tellWouldBe(*found, seen);
            }
        }
        return afterTheLook(doubtful, looked);
    }

    // A dry run's line for a file the look has judged.
    void tellWouldBe(const Found& found, const FileLookWords& seen)
    {
        const fs::path output = outputOf(found);
        const std::string done = messages::runName(runKindOf(options_.way), messages::RunForm::Done) +
                                 (output.empty() ? std::string() : " into " + messages::quoted(output));
        const std::string name = messages::quoted(found.path);
        if (seen.doubt == 0) {
            std::cout << name << ": would be " << done << '\n';
        } else if (options_.all) {
            std::cout << name << ": would be " << done << " (--all), although it " << seen.reason << '\n';
        } else {
            std::cout << name << ": would be skipped: it " << seen.reason << '\n';
            tally_.passOver(seen.doubt);
        }
    }

    // Once every file is looked at: in a dry run, or when most files look wrong, what is said and
    // the exit status; nothing when the run goes on.
    std::optional<int> afterTheLook(std::size_t doubtful, std::size_t looked)
    {
        const bool stopHere = !options_.all && rewrite::batch::mostlyDoubtful(doubtful, looked);
        if (options_.dryRun) {
            std::cout.flush();
            if (stopHere) {
                complain("most files look wrong for " + std::string(wayOption(options_.way)) +
                         " with this password: a run would touch none of them");
                return kExitUsage;
            }
            return exitStatus();
        }
        if (stopHere) {
            complain(std::to_string(doubtful) + " of " + std::to_string(looked) +
                     (looked == 1 ? " file looks" : " files look") + " wrong for " + wayOption(options_.way) +
                     " with this password: the password is probably wrong, or the direction is; no file was "
                     "touched (--dry-run lists them; --all transforms them all the same)");
            return kExitUsage;
        }
        return std::nullopt;
    }

    int run()
    {
        ProgressLine progress(!options_.quiet && platform::isTerminal(platform::StandardStream::Error)
                                  ? ProgressShown::OnTerminal
                                  : ProgressShown::Never,
                              totals_.files, totals_.bytes, messages::pathText(firstFile_));
        // The run walks once more and looks at each file again just before its turn: what it does
        // with a file rests on a look at the file as it is then (a file that changed or appeared
        // since the first look included), and the file is not touched if it changes after that look.
        RunSource source(walk(), looking_ && !options_.all ? &look_ : nullptr, *key_, options_.way,
                         [this](const Found& found) { return outputOf(found); });

        // From here a stop request puts the files in hand back (or removes their results) and
        // ends the run.
        const StopSignals stopSignals;
        rewrite::batch::BatchOptions batch{
            .kind = runKindOf(options_.way),
            .stop = &StopSignals::request,
            .fileDone = [&](const FileOutcome& outcome) { tellOutcome(outcome, source, progress); },
            .progress = [&](const rewrite::batch::BatchProgress& p) { progress.update(p); },
            // Said even with --quiet: they change what the run does or what a crash would cost.
            .notice = [&](const rewrite::Notice& notice) {
                progress.clear();
                complain(noticeLine(notice));
            },
            .resumeFromJournal = options_.resumeFromJournal,
            .resultsFolder = options_.intoFolder,
            .existing = options_.force ? rewrite::batch::ExistingResult::Replace : rewrite::batch::ExistingResult::Refuse,
        };
        const rewrite::batch::BatchCounts counts = rewrite::batch::runBatch(source, totals_, *key_, batch);
        progress.clear();
        if (batchMode_ && !options_.quiet) {
            std::cout << "Summary: "
                      << messages::summaryText(tally_, runKindOf(options_.way), options_.intoFolder,
                                               [](int) { return std::string("look wrong"); })
                      << std::endl;
        }
        // A request that came once the last file was done stopped nothing: the run reports what it did.
        if (counts.stopped > 0 || counts.notReached > 0) {
            complain(messages::stoppedText(tally_, options_.intoFolder));
            return StopSignals::exitStatus();
        }
        return exitStatus();
    }

    // Words one file's outcome as it is told, and counts it.
    void tellOutcome(const FileOutcome& outcome, RunSource& source, ProgressLine& progress)
    {
        tally_.add(outcome);
        switch (outcome.kind) {
        case FileOutcome::Kind::Transformed:
            if (!options_.quiet) {
                progress.clear();
                std::cout << messages::doneLine(outcome, runKindOf(options_.way)) << std::endl;
            }
            return;
        case FileOutcome::Kind::PassedOver:
            progress.clear();
            complain(messages::quoted(outcome.path) + " " + source.reasonFor(outcome.index) + "; skipped (" +
                     advice_.doneAllTheSame + ")");
            return;
        case FileOutcome::Kind::NotReached:
            return;
        case FileOutcome::Kind::FinishedEarlierRun:   // said even with --quiet: what was asked is not done
        case FileOutcome::Kind::Failed:
        case FileOutcome::Kind::Stopped:
        case FileOutcome::Kind::ChangedSinceLook:
            progress.clear();
            complain(messages::outcomeLine(outcome, advice_));
            return;
        }
    }

    int exitStatus() const
    {
        if (tally_.failedCount() > 0) {
            return kExitFailed;
        }
        if (tally_.finishedEarlierRun > 0) {
            return kExitFinishedEarlierRun;
        }
        return tally_.skippedCount() > 0 ? kExitSkipped : kExitOk;
    }

    const Options& options_;
    const FileLook& look_;
    const bool looking_;
    const bool batchMode_;
    const messages::BatchAdvice advice_;
    rewrite::batch::WalkOptions walkOptions_;
    rewrite::batch::Tally tally_;
    rewrite::batch::BatchTotals totals_;
    fs::path firstFile_;
    std::optional<std::string> key_;
};

} // namespace

int transformFiles(const Options& options, const FileLook& look)
{
    TransformRun run(options, look);
    return run.go();
}

} // namespace cli
