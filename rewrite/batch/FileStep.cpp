/*
 * Does one batch file's step and turns what happened into a FileOutcome. doFile checks the file
 * against its stamp first. It then rewrites the file in place through TransformFile when it has no
 * new name or no password, and otherwise copies it or writes its result into the new name with
 * transformInto. The option builders capture the StepContext by reference for progress, stop and
 * folder syncs, so the context must outlive each call. Known errors become outcome kinds; a name
 * that led elsewhere at the open becomes ChangedSinceLook. FolderFlushes lets concurrent callers
 * for one folder share one SharedFlush, and forgets it when its last user leaves.
 */
#include "rewrite/batch/FileStep.h"

#include "cipher/Password.h"
#include "platform/CaughtError.h"
#include "platform/StateFolder.h"

#include <stdexcept>
#include <system_error>

namespace rewrite::batch {

namespace {

namespace fs = std::filesystem;

FileOutcome outcomeOf(std::size_t index, const BatchFile& file)
{
    // Only the file's own facts are set; the kind and errors keep their defaults until the step
    // decides them.
    return {.index = index, .path = file.path, .output = file.output, .size = file.size};
}

// The name led to another file, or a link, at the open: nothing of it was read or written.
void replacedSinceLook(const BatchFile& file, FileOutcome& outcome)
{
    outcome.kind = FileOutcome::Kind::ChangedSinceLook;
    // Clears any error already recorded, so a changed file carries only its fresh stamp.
    outcome.error.reset();
    outcome.intoError.reset();
    outcome.now = stampOf(file.path);
    if (!outcome.now) {
        // (A link in its place is no file to the stamp: told as changed, not gone.)
        outcome.now = FileStamp{};
    }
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

// The file a name must lead to at its open: the look's, else the walk's.
std::optional<platform::FileIdentity> expectedOf(const BatchFile& file)
{
    // With no stamp, the walk's identity is used, which may itself be empty.
    return file.stamp ? std::optional<platform::FileIdentity>(file.stamp->identity) : file.identity;
}

TransformOptions transformOptions(const BatchFile& file, const StepContext& context, RunScope scope)
{
    const BatchOptions& options = context.options;
    return {
        .kind = options.kind,
        .open = options.open,
        .expected = expectedOf(file),
        .progress = [&](std::uint64_t done, std::uint64_t) { context.progress(done); },
        .stop = context.stop,
        .batchBytes = options.batchBytes,
        .notice = context.notice,
        .journal = options.journal,
        .journalStore = context.journals,
        .journalWindowBytes = options.journalWindowBytes,
        .resumeFromJournal = options.resumeFromJournal,
        .scope = scope,
    };
}

// What one run in place came to.
void rewriteWith(const BatchFile& file, std::size_t password, const TransformOptions& transform,
                 const StepContext& context, FileOutcome& outcome)
{
    using Cause = FileTransformError::Cause;
    // at() throws for an index with no password; that is not a FileTransformError, so it passes to
    // doFile and ends as `unexpected`.
    std::string working = context.passwords.at(password);   // a run scrambles its password in place
    struct Wipe {
        std::string& bytes;
        // The destructor wipes the copy whether the run returns or throws.
        ~Wipe() { cipher::wipeSecret(bytes); }
    } const wipe{working};
    try {
        const TransformResult result = TransformFile(file.path, working, transform);
        // The password's index is recorded only when that password did the run.
        outcome.password = password;
        outcome.finishedEarlierRun = result.finishedEarlierRun;
        outcome.kind = result.finishedEarlierRun ? FileOutcome::Kind::FinishedEarlierRun : FileOutcome::Kind::Transformed;
    } catch (const FileTransformError& e) {
        outcome.error = e;
        if (e.cause() == Cause::Stopped) {
            outcome.kind = FileOutcome::Kind::Stopped;
        } else if (e.cause() == Cause::Replaced) {
            replacedSinceLook(file, outcome);
        } else if (e.cause() == Cause::EarlierPutBackFinished && e.fileState() == FileTransformError::FileState::Unchanged) {
            outcome.kind = FileOutcome::Kind::FinishedEarlierRun;
            outcome.finishedEarlierRun = e.earlierRun();
            outcome.password = password;
        } else {
            outcome.kind = FileOutcome::Kind::Failed;
        }
    }
}

void rewriteInPlace(const BatchFile& file, const StepContext& context, FileOutcome& outcome)
{
    if (file.password) {
        // A file with its own password gets a single run, as asked.
        rewriteWith(file, *file.password, transformOptions(file, context, RunScope::AsAsked), context, outcome);
        return;
    }
    // A cut-off run's file: each password in turn until the one that run had finishes it; any
    // other is refused with nothing changed.
    const TransformOptions earlierOnly = transformOptions(file, context, RunScope::EarlierRunOnly);
    for (std::size_t password = 0; password < context.passwords.size(); ++password) {
        // Each try starts from a fresh outcome with the same file facts, so a refused password
        // leaves no error behind.
        outcome = FileOutcome{.index = outcome.index, .path = outcome.path, .output = outcome.output, .size = outcome.size};
        rewriteWith(file, password, earlierOnly, context, outcome);
        // Tries go on only while the run says the earlier run used another password; if every
        // password says so, the last refusal is the outcome.
        const bool another = outcome.error && outcome.error->cause() == FileTransformError::Cause::EarlierRunOtherPassword;
        if (!another) {
            break;
        }
    }
    if (outcome.error && outcome.error->cause() == FileTransformError::Cause::NothingToResume) {
        // The cut-off run's journal is gone since the look: the file is not what was looked at.
        outcome.kind = FileOutcome::Kind::ChangedSinceLook;
        outcome.now = stampOf(file.path);
        outcome.error.reset();
    }
}

// Makes the folders from `top` (which exists) down to `folder`, each new one its owner's alone.
void makeFolders(const fs::path& top, const fs::path& folder)
{
    // A folder that is not below `top` is left alone: nothing is made.
    const fs::path below = folder.lexically_relative(top);
    if (below.empty() || below == "." || *below.begin() == "..") {
        return;
    }
    fs::path at = top;
    for (const fs::path& part : below) {
        at /= part;
        // Only folders this call creates get owner-only permissions; existing ones are untouched.
        if (fs::create_directory(at)) {   // throws filesystem_error
            fs::permissions(at, fs::perms::owner_all, fs::perm_options::replace);
        }
    }
}

TransformIntoOptions intoOptions(const BatchFile& file, const StepContext& context)
{
    const BatchOptions& options = context.options;
    return {
        .replace = file.existing.value_or(options.existing) == ExistingResult::Replace,
        .progress = [&](std::uint64_t done, std::uint64_t) { context.progress(done); },
        .stop = [&] { return context.stop() != StopRequest::None; },
        .create = options.create,
        .peek = {.open = options.read,
                 .expected = expectedOf(file),
                 .journalStore = context.journals,
                 .batchBytes = options.batchBytes},
        .syncFolder = [&](const fs::path& folder) { context.folderFlushes.flush(folder); },
    };
}

void writeInto(const BatchFile& file, const StepContext& context, FileOutcome& outcome)
{
    const BatchOptions& options = context.options;
    try {
        if (!options.resultsFolder.empty()) {
            try {
                // With no results folder set, the result's folder must already exist.
                makeFolders(options.resultsFolder, file.output.parent_path());
            } catch (const fs::filesystem_error& e) {
                throw TransformIntoError(file.path, file.output, TransformIntoError::Cause::Create, e.code().message());
            }
        }
        if (file.step == Step::Copy) {
            // A copy uses no password; the outcome keeps the file's reason.
            copyInto(file.path, file.output, intoOptions(file, context));
            outcome.kind = FileOutcome::Kind::Copied;
            outcome.reason = file.reason;
            return;
        }
        // doFile sends a file here only when it has a password, so the dereference has a value.
        std::string working = context.passwords.at(*file.password);   // scrambled by the call
        struct Wipe {
            std::string& bytes;
            ~Wipe() { cipher::wipeSecret(bytes); }
        } const wipe{working};
        transformInto(file.path, file.output, working, intoOptions(file, context));
        outcome.kind = FileOutcome::Kind::Transformed;
        outcome.password = file.password;
    } catch (const TransformIntoError& e) {
        // The source led to another file at its open: this is told as a change, and the into-error
        // is dropped.
        if (e.cause() == TransformIntoError::Cause::Source && e.source()->cause() == PeekError::Cause::Replaced) {
            replacedSinceLook(file, outcome);
            return;
        }
        outcome.intoError = e;
        // Only a stop becomes Stopped; every other cause is Failed with intoError kept.
        outcome.kind = e.cause() == TransformIntoError::Cause::Stopped ? FileOutcome::Kind::Stopped
                                                                       : FileOutcome::Kind::Failed;
    }
}

} // namespace

void FolderFlushes::flush(const fs::path& folder)
{
    std::shared_ptr<journal::SharedFlush> shared;
    {
        // The map is touched only under the lock, and the flush itself runs outside it.
        const std::lock_guard hold(lock_);
        Entry& entry = folders_[folder];
        // One SharedFlush per folder while it has users; a caller that arrives meanwhile joins it.
        if (!entry.flush) {
            entry.flush = std::make_shared<journal::SharedFlush>([folder] { platform::syncFolder(folder); });
        }
        ++entry.users;
        shared = entry.flush;
    }
    const auto leave = [&] {
        const std::lock_guard hold(lock_);
        const auto at = folders_.find(folder);
        // The last user to leave erases the entry, so the next caller gets a new flush, begun
        // after its name was given.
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
    // Files with no stamp skip this check.
    if (file.stamp) {
        std::optional<FileStamp> now = stampOf(file.path);
        // A vanished file gives an empty `now`; nothing is opened.
        if (now != file.stamp) {
            outcome.kind = FileOutcome::Kind::ChangedSinceLook;
            outcome.now = now;
            return outcome;
        }
    }
    try {
        if (file.step == Step::Copy && file.output.empty()) {
            // Caught just below, so such a file ends as Failed with `unexpected`.
            throw std::invalid_argument("a copy with no new file's name");
        }
        // A cut-off run is finished where it was: in the file itself, whatever the destination.
        if (file.output.empty() || !file.password) {
            rewriteInPlace(file, context, outcome);
        } else {
            writeInto(file, context, outcome);
        }
    } catch (...) {
        // doFile never throws for a file's fate: anything else lands here as Failed.
        failedUnexpectedly(outcome);
    }
    return outcome;
}

} // namespace rewrite::batch
