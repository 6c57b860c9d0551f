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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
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
        .evenWhenAsked = ", even with --force",
        .doneAllTheSame = std::string("--all ") + (options.way == Way::Encode ? "encodes" : "decodes") + " it all the same",
        .writeElsewhere = "--into FOLDER or --output NEW writes the result into a new file instead, leaving this one "
                          "as it is",
        .journal = terminalAdvice(),
        .inPlaceFailureLine = [](const rewrite::FileTransformError& e) { return failureLine(e) + writeElsewhereAdvice(e); },
        .sourceRefusalLine = [](const rewrite::PeekError& e) { return peekRefusalLine(e, "no result of"); },
    };
}

using Reason = FileFit::Kind;

// What the run does with a file, given what the look found.
struct Decision {
    rewrite::batch::Step step = rewrite::batch::Step::Transform;
    std::optional<std::size_t> password = 0;
    int reason = 0;   // why it is not transformed: a FileFit::Kind
};

Decision decide(const FileFit& fit, const Options& options, std::size_t passwords)
{
    using rewrite::batch::Step;
    switch (fit.kind) {
    case Reason::Fits: return {.password = fit.password};
    case Reason::CutOff: return {.password = std::nullopt};   // the cut-off run's own password finishes it
    case Reason::NotJudged:
        // One password: the run says what is the matter. Of several, none is guessed.
        if (passwords == 1) {
            return {};
        }
        break;
    case Reason::FitsNone:
    case Reason::FitsSeveral:
    case Reason::NotEncoded:
    case Reason::EncodedAlready:
    case Reason::TooShort:
        if (options.all) {
            return {};
        }
        break;
    }
    const int reason = static_cast<int>(fit.kind);
    return options.copyRest ? Decision{.step = Step::Copy, .reason = reason} : Decision{.step = Step::Leave, .reason = reason};
}

// Why a file was not transformed, in a few words for the summary and the list of files left.
std::string reasonShort(int reason, std::size_t passwords)
{
    switch (static_cast<Reason>(reason)) {
    case Reason::FitsNone: return passwords == 1 ? "look wrong" : "fit none of the passwords";
    case Reason::FitsSeveral: return "fit more than one password";
    case Reason::NotEncoded: return "not encoded";
    case Reason::EncodedAlready: return "look encoded already";
    case Reason::TooShort: return "too short to judge";
    case Reason::NotJudged: return "could not be looked at";
    case Reason::Fits:
    case Reason::CutOff: break;
    }
    return "left";
}

// Whether a file copied as it is for `reason` is still to be seen to: it looks encoded, or could
// not be judged. A file that is not encoded is copied as what it is.
bool leftToSeeTo(int reason)
{
    return static_cast<Reason>(reason) != Reason::NotEncoded;
}

// The list of files left (--list-left): for each, why and its name, one a line or NUL-separated.
class LeftList {
public:
    explicit LeftList(const Options& options) : separator_(options.nulSeparated ? '\0' : '\n')
    {
        if (!options.listLeft.empty()) {
            out_.open(options.listLeft, std::ios::binary | std::ios::trunc);
            name_ = options.listLeft;
        }
    }
    bool wanted() const { return !name_.empty(); }
    bool usable() const { return !wanted() || out_.good(); }
    const fs::path& name() const { return name_; }
    void add(const std::string& why, const fs::path& file)
    {
        if (wanted()) {
            out_ << why << '\t' << (separator_ == '\n' ? messages::pathText(file) : rawName(file)) << separator_;
        }
    }
    // Whether every line reached the file.
    bool close()
    {
        if (!wanted()) {
            return true;
        }
        out_.close();
        return !out_.fail();
    }

private:
    static std::string rawName(const fs::path& file)
    {
        const std::u8string name = file.u8string();
        return std::string(name.begin(), name.end());
    }
    std::ofstream out_;
    fs::path name_;
    char separator_;
};

// The files of the run, from a walk: each with where its result goes and what the look found,
// looked at again just before it is handed over (when `look` is given), and passed over or copied
// where it is not taken, its reason kept until it is told. Without a look, nothing was judged: a
// file is taken as it is at its turn.
class RunSource final : public rewrite::batch::FileSource {
public:
    using OutputOf = std::function<fs::path(const Found&)>;

    RunSource(rewrite::batch::WalkStream walk, const FileLook* look, const std::vector<std::string>& passwords,
              const Options& options, OutputOf outputOf)
        : walk_(std::move(walk)), look_(look), passwords_(passwords), options_(options), outputOf_(std::move(outputOf))
    {
    }

    std::optional<rewrite::batch::BatchFile> next() override { return nextFile(Looked::Again); }
    std::optional<rewrite::batch::BatchFile> nextNotReached() override { return nextFile(Looked::NotAgain); }

    // Why the file given as `index` was not taken, in full; forgotten once asked.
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
                .path = found->path, .size = found->stamp.size, .identity = found->stamp.identity, .output = outputOf_(*found)};
            if (options_.way != Way::Unsaid) {
                // Taken before the look below: the file is not touched if it is not this any more.
                file.stamp = found->stamp;
            }
            if (look_ && looked == Looked::Again) {
                FileFit fit = (*look_)(file.path, passwords_, options_.way);
                const Decision decision = decide(fit, options_, passwords_.size());
                file.step = decision.step;
                file.password = decision.password;
                file.reason = decision.reason;
                if (file.step != rewrite::batch::Step::Transform) {
                    const std::lock_guard lock(lock_);
                    reasons_.emplace(given_, std::move(fit.reason));
                }
            }
            ++given_;
            return file;
        }
        return std::nullopt;
    }

    rewrite::batch::WalkStream walk_;
    const FileLook* look_;
    const std::vector<std::string>& passwords_;
    const Options& options_;
    OutputOf outputOf_;
    std::size_t given_ = 0;
    std::mutex lock_;
    std::map<std::size_t, std::string> reasons_;   // the files not taken and not yet told
};

// What the look at every file found, in counts.
struct LookCounts {
    std::size_t looked = 0;      // files whose rewrite could be judged against the passwords
    std::size_t doubtful = 0;    // of those, the ones the passwords fit not
    std::size_t fitsNone = 0;    // decode: files that look encoded and fit none of the passwords
};

// How the look at every file goes: counting only, or listing what a run would do (a dry run).
enum class Listing { CountOnly, Listed };

// One run of brindlemox-cli on the files named, in place or into new files: the walk that counts
// and says what is left, the passwords, the look at every file before any is touched, the run,
// the summary, the files left and the exit status.
class TransformRun {
public:
    TransformRun(const Options& options, const FileLook& look)
        : options_(options), look_(look), looking_(options.way != Way::Unsaid),
          batchMode_(looking_ || options.recursive), advice_(batchAdvice(options)), left_(options)
    {
        walkOptions_.recursive = options.recursive;
        // As before --decode, --encode and -r: a link named is the file it names.
        walkOptions_.namedLinks = batchMode_ ? rewrite::batch::NamedLinks::Listed : rewrite::batch::NamedLinks::Followed;
        walkOptions_.resultsFolder = options.intoFolder;
    }
    ~TransformRun()
    {
        for (std::string& password : passwords_) {
            cipher::wipeSecret(password);
        }
    }

    int go()
    {
        if (const std::optional<std::string> refusal = intoFolderRefusal(options_)) {
            complain(*refusal);
            return kExitFailed;
        }
        if (!left_.usable()) {
            complain(messages::quoted(left_.name()) + " (--list-left) cannot be written; no file was touched");
            return kExitFailed;
        }
        if (const std::optional<int> status = walkFirst()) {
            return *status;
        }
        if (const std::optional<int> status = readPasswords()) {
            return *status;
        }
        if (looking_) {
            if (const std::optional<int> status = lookFirst()) {
                return finish(*status);
            }
        }
        return finish(run());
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
        if (rewrite::batch::leftAs(found) != rewrite::batch::LeftAs::NotCounted) {
            left_.add(messages::skippedShort(found.kind), found.path);
        }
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
        return finish(exitStatus());
    }

    // The passwords: to decode, every line of standard input (or one typed, and more asked for
    // after the look); otherwise one, typed twice.
    std::optional<int> readPasswords()
    {
        const bool decoding = options_.way == Way::Decode;
        std::optional<std::vector<std::string>> keys = readKeys({
            .fromStdin = options_.passwordFromStdin,
            .typedTwice = !decoding,
            .afterRefusal = "; no file was touched",
            .count = decoding ? PasswordCount::Several : PasswordCount::One,
        });
        if (!keys) {
            return kExitUsage;
        }
        passwords_ = std::move(*keys);
        if (options_.all && passwords_.size() > 1) {
            complain("--all transforms with one password; " + std::to_string(passwords_.size()) +
                     " were given; no file was touched");
            return kExitUsage;
        }
        return std::nullopt;
    }

    // Whether more passwords are asked for after each look: to decode at a terminal.
    bool asksForMore() const
    {
        return options_.way == Way::Decode && !options_.passwordFromStdin && !options_.all;
    }

    // The look at every file before any is touched, with the passwords so far; at a terminal,
    // while files fit none of them, another password is asked for and the look goes again. Only
    // the counts are kept; the run looks at each file again just before its turn.
    std::optional<int> lookFirst()
    {
        if (!look_) {
            throw std::logic_error("TransformRun: --decode and --encode need a look");
        }
        const bool more = asksForMore();
        LookCounts counts = lookAtEvery(options_.dryRun && !more ? Listing::Listed : Listing::CountOnly);
        while (more && counts.fitsNone > 0 && askForAnother(counts.fitsNone)) {
            counts = lookAtEvery(Listing::CountOnly);
        }
        if (options_.dryRun && more) {
            counts = lookAtEvery(Listing::Listed);
        }
        return afterTheLook(counts);
    }

    // Asks for one more password; false once the person goes on with those given.
    bool askForAnother(std::size_t fitsNone)
    {
        while (true) {
            const std::string prompt = std::to_string(fitsNone) +
                                       (fitsNone == 1 ? " file looks encoded but fits" : " files look encoded but fit") +
                                       (passwords_.size() == 1 ? " not the password" : " none of the " +
                                        std::to_string(passwords_.size()) + " passwords") +
                                       " given so far; another password (Enter to go on): ";
            std::optional<std::string> key = readAnotherKey(prompt);
            if (!key) {
                continue;   // refused, and said: asked again
            }
            if (key->empty()) {
                return false;
            }
            if (std::find(passwords_.begin(), passwords_.end(), *key) != passwords_.end()) {
                cipher::wipeSecret(*key);
                complain("that password was given already");
                continue;
            }
            passwords_.push_back(std::move(*key));
            return true;
        }
    }

    LookCounts lookAtEvery(Listing listing)
    {
        LookCounts counts;
        rewrite::batch::WalkStream stream = walk();
        while (const std::optional<Found> found = stream.next()) {
            if (found->kind != Found::Kind::File) {
                if (listing == Listing::Listed) {
                    tellLeft(*found);
                }
                continue;
            }
            // On this thread alone: Qt keeps data for each thread that uses it, and a thread it
            // did not start leaves that data behind when it ends.
            const FileFit fit = look_(found->path, passwords_, options_.way);
            count(fit, counts);
            if (listing == Listing::Listed) {
                tellWouldBe(*found, fit);
            }
        }
        return counts;
    }

    // Counts what the stop weighs: to decode, the files that look encoded and how many of those
    // fit none of the passwords (never one that is not encoded, or too short to judge); to
    // encode, the files judged and how many of those look encoded already.
    void count(const FileFit& fit, LookCounts& counts) const
    {
        switch (fit.kind) {
        case Reason::Fits:
        case Reason::FitsSeveral: ++counts.looked; break;
        case Reason::FitsNone:
            ++counts.looked;
            ++counts.doubtful;
            ++counts.fitsNone;
            break;
        case Reason::EncodedAlready:
            ++counts.looked;
            ++counts.doubtful;
            break;
        case Reason::NotEncoded:
        case Reason::TooShort:
        case Reason::CutOff:
        case Reason::NotJudged: break;
        }
    }

    // Once every file is looked at: in a dry run, or when most files look wrong, what is said and
    // the exit status; nothing when the run goes on.
    std::optional<int> afterTheLook(const LookCounts& counts)
    {
        const bool stopHere = !options_.all && rewrite::batch::mostlyDoubtful(counts.doubtful, counts.looked);
        if (options_.dryRun) {
            std::cout.flush();
            if (stopHere) {
                complain(mostlyWrongLine(counts) + "; a run would touch none of them");
                return kExitUsage;
            }
            tellSummary(messages::Tense::WouldBe);
            return exitStatus();
        }
        if (stopHere) {
            complain(mostlyWrongLine(counts) + ": the password" + (passwords_.size() == 1 ? " is" : "s are") +
                     " probably wrong, or the direction is; no file was touched (--dry-run lists them; --all " +
                     "transforms them all the same)");
            return kExitUsage;
        }
        return std::nullopt;
    }

    std::string mostlyWrongLine(const LookCounts& counts) const
    {
        if (options_.way == Way::Encode) {
            return std::to_string(counts.doubtful) + " of " + std::to_string(counts.looked) +
                   (counts.looked == 1 ? " file looks" : " files look") + " encoded already for --encode";
        }
        return std::to_string(counts.doubtful) + " of the " + std::to_string(counts.looked) +
               (counts.looked == 1 ? " file that looks" : " files that look") + " encoded fit" +
               (passwords_.size() == 1 ? " not the password" : " none of the passwords") + " for --decode";
    }

    // A dry run's line for a file the look has judged: what the run would do with it, and what it
    // would meet (a result that exists, a file or folder that cannot be written).
    void tellWouldBe(const Found& found, const FileFit& fit)
    {
        const Decision decision = decide(fit, options_, passwords_.size());
        const fs::path output = outputOf(found);
        const std::string name = messages::quoted(found.path);
        const std::string why = fit.reason.empty() ? std::string() : ", although it " + fit.reason;
        if (decision.step == rewrite::batch::Step::Leave) {
            std::cout << name << ": would be skipped: it " << fit.reason << '\n';
            tally_.passOver(decision.reason);
            left_.add(reasonShort(decision.reason, passwords_.size()), found.path);
            return;
        }
        if (const std::optional<rewrite::batch::FileOutcome> failure = predictedFailure(found, output)) {
            std::cout << name << ": would fail: " << messages::outcomeLine(*failure, advice_) << '\n';
            tally_.add(*failure);
            left_.add(messages::failureShort(rewrite::batch::failureOf(*failure)), found.path);
            return;
        }
        if (decision.step == rewrite::batch::Step::Copy) {
            std::cout << name << ": would be copied as it is into " << messages::quoted(output) << why << '\n';
            rewrite::batch::FileOutcome copied{.kind = rewrite::batch::FileOutcome::Kind::Copied, .reason = decision.reason};
            tally_.add(copied);
            left_.add(reasonShort(decision.reason, passwords_.size()), found.path);
            return;
        }
        tellWouldBeDone(found, fit, decision, output);
    }

    void tellWouldBeDone(const Found& found, const FileFit& fit, const Decision& decision, const fs::path& output)
    {
        std::string done = messages::runName(runKindOf(options_.way), messages::RunForm::Done) +
                           (output.empty() ? std::string() : " into " + messages::quoted(output));
        if (passwords_.size() > 1 && decision.password) {
            done += " with password " + std::to_string(*decision.password + 1);
        }
        const std::string name = messages::quoted(found.path);
        rewrite::batch::FileOutcome outcome{.path = found.path, .password = decision.password};
        if (!decision.password) {
            std::cout << name << ": an earlier run on it was cut off: it would be finished with that run's password\n";
            outcome.kind = rewrite::batch::FileOutcome::Kind::FinishedEarlierRun;
        } else if (fit.kind == Reason::Fits || fit.reason.empty()) {
            std::cout << name << ": would be " << done << '\n';
        } else {
            std::cout << name << ": would be " << done << " (--all), although it " << fit.reason << '\n';
        }
        tally_.add(outcome);
    }

    // What a run would meet in doing `found` into `output` (empty: in place): a file that cannot be
    // written, a result that exists already, a folder that cannot take it.
    std::optional<rewrite::batch::FileOutcome> predictedFailure(const Found& found, const fs::path& output) const
    {
        rewrite::batch::FileOutcome failure{
            .kind = rewrite::batch::FileOutcome::Kind::Failed, .path = found.path, .output = output};
        if (output.empty()) {
            if (const std::optional<std::string> why = platform::whyNotWritable(found.path)) {
                rewrite::FileTransformError::Facts facts;
                facts.cause = rewrite::FileTransformError::Cause::Open;
                facts.kind = runKindOf(options_.way);
                facts.systemReason = *why;
                failure.error = rewrite::FileTransformError(found.path, std::move(facts));
                return failure;
            }
            return std::nullopt;
        }
        using IntoCause = rewrite::TransformIntoError::Cause;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(output, ec)) && !options_.force) {
            failure.intoError = rewrite::TransformIntoError(found.path, output, IntoCause::OutputExists);
            return failure;
        }
        fs::path folder = output.parent_path();
        while (!folder.empty() && !fs::exists(folder, ec) && folder != folder.parent_path()) {
            folder = folder.parent_path();
        }
        if (const std::optional<std::string> why = platform::whyNotWritable(folder.empty() ? fs::path(".") : folder)) {
            failure.intoError = rewrite::TransformIntoError(found.path, output, IntoCause::Create, *why);
            return failure;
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
        RunSource source(walk(), looking_ ? &look_ : nullptr, passwords_, options_,
                         [this](const Found& found) { return outputOf(found); });

        // From here a stop request puts the files in hand back (or removes their results) and
        // ends the run.
        const StopSignals stopSignals;
        const rewrite::batch::BatchOptions batch{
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
        const rewrite::batch::BatchCounts counts = rewrite::batch::runBatch(source, totals_, passwords_, batch);
        progress.clear();
        tellSummary(messages::Tense::Done);
        // A request that came once the last file was done stopped nothing: the run reports what it did.
        if (counts.stopped > 0 || counts.notReached > 0) {
            complain(messages::stoppedText(tally_, options_.intoFolder));
            return StopSignals::exitStatus();
        }
        return exitStatus();
    }

    void tellSummary(messages::Tense tense)
    {
        if (!batchMode_ || options_.quiet) {
            return;
        }
        const std::size_t passwords = passwords_.size();
        std::cout << "Summary: "
                  << messages::summaryText(tally_, runKindOf(options_.way), options_.intoFolder,
                                           {.tense = tense,
                                            .passwords = passwords,
                                            .reasonShort = [passwords](int reason) { return reasonShort(reason, passwords); }})
                  << std::endl;
    }

    // Words one file's outcome as it is told, and counts it.
    void tellOutcome(const FileOutcome& outcome, RunSource& source, ProgressLine& progress)
    {
        tally_.add(outcome);
        switch (outcome.kind) {
        case FileOutcome::Kind::Transformed:
        case FileOutcome::Kind::Copied:
            if (outcome.kind == FileOutcome::Kind::Copied) {
                left_.add(reasonShort(outcome.reason, passwords_.size()), outcome.path);
                source.reasonFor(outcome.index);
            }
            if (!options_.quiet) {
                progress.clear();
                std::cout << messages::doneLine(outcome, runKindOf(options_.way)) << std::endl;
            }
            return;
        case FileOutcome::Kind::PassedOver:
            progress.clear();
            left_.add(reasonShort(outcome.reason, passwords_.size()), outcome.path);
            complain(messages::quoted(outcome.path) + " " + source.reasonFor(outcome.index) + "; skipped" +
                     (passwords_.size() == 1 ? " (" + advice_.doneAllTheSame + ")" : std::string()));
            return;
        case FileOutcome::Kind::NotReached:
            return;
        case FileOutcome::Kind::FinishedEarlierRun:   // said even with --quiet: what was asked is not done
        case FileOutcome::Kind::Failed:
        case FileOutcome::Kind::Stopped:
        case FileOutcome::Kind::ChangedSinceLook:
            if (outcome.kind == FileOutcome::Kind::Failed || outcome.kind == FileOutcome::Kind::ChangedSinceLook) {
                left_.add(messages::failureShort(rewrite::batch::failureOf(outcome)), outcome.path);
            }
            progress.clear();
            complain(messages::outcomeLine(outcome, advice_));
            return;
        }
    }

    // The status, once the list of files left is written.
    int finish(int status)
    {
        if (!left_.close()) {
            complain(messages::quoted(left_.name()) + " (--list-left) could not be written whole");
            return status == kExitOk || status == kExitSkipped ? kExitFailed : status;
        }
        return status;
    }

    int exitStatus() const
    {
        if (tally_.failedCount() > 0) {
            return kExitFailed;
        }
        if (tally_.finishedEarlierRun > 0) {
            return kExitFinishedEarlierRun;
        }
        const bool copiedToSeeTo = std::any_of(tally_.copied.begin(), tally_.copied.end(),
                                               [](const auto& counted) { return leftToSeeTo(counted.first); });
        return tally_.skippedCount() > 0 || copiedToSeeTo ? kExitSkipped : kExitOk;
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
    std::vector<std::string> passwords_;
    LeftList left_;
};

} // namespace

int transformFiles(const Options& options, const FileLook& look)
{
    TransformRun run(options, look);
    return run.go();
}

} // namespace cli
