#include "cli/TransformCommand.h"

#include "PasswordInput.h"
#include "StopSignals.h"
#include "cipher/Password.h"
#include "cli/ExitStatus.h"
#include "cli/TerminalWords.h"
#include "messages/Words.h"
#include "platform/CaughtError.h"
#include "platform/FileAccess.h"
#include "platform/FileExistence.h"
#include "platform/Terminal.h"
#include "rewrite/TransformFile.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>


namespace cli {

namespace {

namespace fs = std::filesystem;
using State = rewrite::FileTransformError::FileState;

// Files below this size finish before a progress line would be worth drawing.
constexpr std::uint64_t kProgressThreshold = 16u << 20;

class ProgressLine {
public:
    ProgressLine(bool enabled, std::string name) : enabled_(enabled), name_(std::move(name)) {}
    ~ProgressLine() { clear(); }
    void clear()
    {
        if (drawn_) {
            drawn_ = false;
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(name_.size() + 8), "");
            std::fflush(stderr);
        }
    }
    void update(std::uint64_t done, std::uint64_t total)
    {
        if (!enabled_ || total == 0) {
            return;
        }
        const int percent = static_cast<int>(done * 100 / total);
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            drawn_ = true;
            std::fprintf(stderr, "\r%s: %3d%%", name_.c_str(), percent);
            std::fflush(stderr);
        }
    }

private:
    bool enabled_;
    std::string name_;
    int lastPercent_ = -1;
    bool drawn_ = false;
};

enum class Outcome { Transformed, FinishedEarlierRun, Failed, Interrupted };

// Outside transformFiles(), whose objects are gone when an error that leaves it is told.
std::string gFileInHand;

class FileInHand {
public:
    explicit FileInHand(const std::string& name) { gFileInHand = name; }
    // Kept when an error leaves with the outcome untold.
    ~FileInHand()
    {
        if (std::uncaught_exceptions() == 0) {
            gFileInHand.clear();
        }
    }
    FileInHand(const FileInHand&) = delete;
    FileInHand& operator=(const FileInHand&) = delete;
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

// What a run that returned says.
Outcome tellDone(const rewrite::TransformResult& result, const fs::path& file, const Options& options)
{
    if (result.finishedEarlierRun) {
        // Said even with --quiet: what was asked for was not done.
        const rewrite::RunKind earlier = *result.finishedEarlierRun;
        complain(messages::quoted(file) + ": finished " + messages::runName(earlier, messages::RunForm::TheEarlier) +
                 " that was cut off; the file is now " + messages::runName(earlier, messages::RunForm::Done) +
                 " as that run would have left it; run again to transform it once more");
        return Outcome::FinishedEarlierRun;
    }
    if (!options.quiet) {
        std::cout << messages::pathText(file) << ": transformed" << std::endl;
    }
    return Outcome::Transformed;
}

// The engine's options for a run on `file`, drawing `progress` and telling its notices.
rewrite::TransformOptions runOptions(const Options& options, ProgressLine& progress)
{
    rewrite::TransformOptions transformOptions;
    transformOptions.progress = [&progress](std::uint64_t done, std::uint64_t total) { progress.update(done, total); };
    transformOptions.stop = &StopSignals::request;
    transformOptions.resumeFromJournal = options.resumeFromJournal;
    // Said even with --quiet: they change what the run does or what a crash would cost.
    transformOptions.notice = [&progress](const rewrite::Notice& notice) {
        progress.clear();
        complain(noticeLine(notice));
    };
    return transformOptions;
}

Outcome transformOne(const fs::path& file, const std::string& key, const Options& options)
{
    const std::string name = messages::pathText(file);
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (!fs::is_regular_file(status)) {
        complain(messages::quoted(file) + ": " + (fs::exists(status) ? "not a regular file" : "no such file") +
                 "; skipped");
        return Outcome::Failed;
    }
    const std::uint64_t size = fs::file_size(file, ec);
    ProgressLine progress(!options.quiet && !ec && size >= kProgressThreshold && platform::isTerminal(platform::StandardStream::Error), name);
    const rewrite::TransformOptions transformOptions = runOptions(options, progress);

    const FileInHand inHand(name);
    std::string working = key;   // the transform scrambles its password in place
    rewrite::TransformResult result;
    try {
        result = rewrite::TransformFile(file, working, transformOptions);
    } catch (const rewrite::FileTransformError& e) {
        cipher::wipeSecret(working);
        progress.clear();
        if (e.cause() == rewrite::FileTransformError::Cause::EarlierPutBackFinished && e.fileState() == State::Unchanged) {
            // Only an earlier run's put-back was finished: the file is whole again, as before that
            // run, and what was asked for is still to do.
            complain(failureLine(e));
            return Outcome::FinishedEarlierRun;
        }
        if (e.cause() != rewrite::FileTransformError::Cause::Stopped) {
            complain(failureLine(e) + writeElsewhereAdvice(e, file));
            return Outcome::Failed;
        }
        tellStopped(e, messages::quoted(file));
        return Outcome::Interrupted;
    } catch (...) {
        // Not an outcome the transform knows: its file may be partly transformed. Said with
        // fixed texts, which need no memory.
        cipher::wipeSecret(working);
        progress.clear();
        std::fprintf(stderr, "brindlemox-cli: \"%s\": stopped by an error (%s); the file may be partly transformed\n",
                     name.c_str(), platform::caughtErrorText());
        return Outcome::Failed;
    }
    cipher::wipeSecret(working);
    progress.clear();
    return tellDone(result, file, options);
}

} // namespace

int transformFiles(const Options& options)
{
    std::optional<std::string> key = readKey({options.passwordFromStdin, true, "; no file was touched"});
    if (!key) {
        return kExitUsage;
    }
    // From here a stop request puts the file in hand back and ends the run.
    const StopSignals stopSignals;
    bool allDone = true;
    bool onlyFinished = false;
    bool interrupted = false;
    std::vector<std::pair<platform::FileIdentity, fs::path>> seen;
    for (std::size_t i = 0; i < options.files.size() && !interrupted; ++i) {
        const fs::path& file = options.files[i];
        if (StopSignals::request() != rewrite::StopRequest::None) {
            interrupted = true;
            break;
        }
        // The same file again, through the same name or another: a second pass would undo the
        // first.
        if (const auto identity = platform::identityOf(file)) {
            const auto earlier = std::find_if(seen.begin(), seen.end(),
                                              [&](const auto& s) { return s.first == *identity; });
            if (earlier != seen.end()) {
                complain(messages::quoted(file) + " is the same file as " + messages::quoted(earlier->second) +
                         ", already named; it was transformed once");
                continue;
            }
            seen.emplace_back(*identity, file);
        }
        const Outcome outcome = transformOne(file, *key, options);
        allDone = allDone && outcome != Outcome::Failed;
        onlyFinished = onlyFinished || outcome == Outcome::FinishedEarlierRun;
        interrupted = outcome == Outcome::Interrupted;
    }
    cipher::wipeSecret(*key);
    if (interrupted || StopSignals::request() != rewrite::StopRequest::None) {
        // Files finished before the request stay transformed; each said so as it finished.
        complain(interrupted ? "interrupted; no further file was touched" : "interrupted after the last file was done");
        return StopSignals::exitStatus();
    }
    return !allDone ? kExitFailed : onlyFinished ? kExitFinishedEarlierRun : kExitOk;
}

const std::string& fileInHand()
{
    return gFileInHand;
}

} // namespace cli
