#include "rewrite/batch/FileStep.h"

#include "cipher/Password.h"
#include "platform/CaughtError.h"
#include "platform/StateFolder.h"

#include <system_error>

namespace rewrite::batch {

namespace {

namespace fs = std::filesystem;

FileOutcome outcomeOf(std::size_t index, const BatchFile& file)
{
    return {.index = index, .path = file.path, .output = file.output, .size = file.size};
}

// What an error of no known kind left of the file: the outcome says what stopped it.
void failedUnexpectedly(FileOutcome& outcome)
{
    outcome.kind = FileOutcome::Kind::Failed;
    try {
        outcome.unexpected = platform::caughtErrorText();
    } catch (...) {
    }
}

void rewriteInPlace(const BatchFile& file, const StepContext& context, std::string& working, FileOutcome& outcome)
{
    const BatchOptions& options = context.options;
    const TransformOptions transform{
        .kind = options.kind,
        .open = options.open,
        .progress = [&](std::uint64_t done, std::uint64_t) { context.progress(done); },
        .stop = context.stop,
        .batchBytes = options.batchBytes,
        .notice = context.notice,
        .journal = options.journal,
        .journalStore = context.journals,
        .journalWindowBytes = options.journalWindowBytes,
        .resumeFromJournal = options.resumeFromJournal,
    };
    using Cause = FileTransformError::Cause;
    try {
        const TransformResult result = TransformFile(file.path, working, transform);
        outcome.finishedEarlierRun = result.finishedEarlierRun;
        outcome.kind = result.finishedEarlierRun ? FileOutcome::Kind::FinishedEarlierRun : FileOutcome::Kind::Transformed;
    } catch (const FileTransformError& e) {
        outcome.error = e;
        if (e.cause() == Cause::Stopped) {
            outcome.kind = FileOutcome::Kind::Stopped;
        } else if (e.cause() == Cause::EarlierPutBackFinished && e.fileState() == FileTransformError::FileState::Unchanged) {
            outcome.kind = FileOutcome::Kind::FinishedEarlierRun;
            outcome.finishedEarlierRun = e.earlierRun();
        } else {
            outcome.kind = FileOutcome::Kind::Failed;
        }
    }
}

// Makes the folders from `top` (which exists) down to `folder`, each new one its owner's alone.
void makeFolders(const fs::path& top, const fs::path& folder)
{
    const fs::path below = folder.lexically_relative(top);
    if (below.empty() || below == "." || *below.begin() == "..") {
        return;
    }
    fs::path at = top;
    for (const fs::path& part : below) {
        at /= part;
        if (fs::create_directory(at)) {   // throws filesystem_error
            fs::permissions(at, fs::perms::owner_all, fs::perm_options::replace);
        }
    }
}

void writeInto(const BatchFile& file, const StepContext& context, std::string& working, FileOutcome& outcome)
{
    const BatchOptions& options = context.options;
    const TransformIntoOptions into{
        .replace = options.existing == ExistingResult::Replace,
        .progress = [&](std::uint64_t done, std::uint64_t) { context.progress(done); },
        .stop = [&] { return context.stop() != StopRequest::None; },
        .create = options.create,
        .peek = {.journalStore = context.journals, .batchBytes = options.batchBytes},
        .syncFolder = [&](const fs::path& folder) { context.folderFlushes.flush(folder); },
    };
    try {
        if (!options.resultsFolder.empty()) {
            try {
                makeFolders(options.resultsFolder, file.output.parent_path());
            } catch (const fs::filesystem_error& e) {
                throw TransformIntoError(file.path, file.output, TransformIntoError::Cause::Create, e.code().message());
            }
        }
        transformInto(file.path, file.output, working, into);
        outcome.kind = FileOutcome::Kind::Transformed;
    } catch (const TransformIntoError& e) {
        outcome.intoError = e;
        outcome.kind = e.cause() == TransformIntoError::Cause::Stopped ? FileOutcome::Kind::Stopped
                                                                       : FileOutcome::Kind::Failed;
    }
}

} // namespace

void FolderFlushes::flush(const fs::path& folder)
{
    std::shared_ptr<journal::SharedFlush> shared;
    {
        const std::lock_guard hold(lock_);
        Entry& entry = folders_[folder];
        if (!entry.flush) {
            entry.flush = std::make_shared<journal::SharedFlush>([folder] { platform::syncFolder(folder); });
        }
        ++entry.users;
        shared = entry.flush;
    }
    const auto leave = [&] {
        const std::lock_guard hold(lock_);
        const auto at = folders_.find(folder);
        if (at != folders_.end() && --at->second.users == 0) {
            folders_.erase(at);
        }
    };
    try {
        shared->flush();
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

FileOutcome doFile(std::size_t index, const BatchFile& file, const StepContext& context)
{
    FileOutcome outcome = outcomeOf(index, file);
    if (file.stamp) {
        std::optional<FileStamp> now = stampOf(file.path);
        if (now != file.stamp) {
            outcome.kind = FileOutcome::Kind::ChangedSinceLook;
            outcome.now = now;
            return outcome;
        }
    }
    std::string working = context.password;   // a run scrambles its password in place
    try {
        if (file.output.empty()) {
            rewriteInPlace(file, context, working, outcome);
        } else {
            writeInto(file, context, working, outcome);
        }
    } catch (...) {
        failedUnexpectedly(outcome);
    }
    cipher::wipeSecret(working);
    return outcome;
}

} // namespace rewrite::batch
