/*
 * Rewrites one file in place under a password and turns every way the run can end into a thrown
 * FileTransformError whose Facts name the cause, file state and run kinds, with summary giving
 * what() a log line. TransformFile first checks and scrambles the password, then opens and locks
 * the file, refusing it if it is not the expected one. It then builds a RunContext with its
 * Layout, and asks Recovery for a cut-off run's journal at the place journalPlaceOf finds. It
 * either finishes that run or runs a Pass from the start, and last closes the file.
 */
#include "rewrite/TransformFile.h"

#include "cipher/FileKeyStream.h"
#include "rewrite/Layout.h"
#include "rewrite/Pass.h"
#include "rewrite/Recovery.h"
#include "rewrite/RunContext.h"
#include "rewrite/RunJournal.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace rewrite {

namespace {

using State = FileTransformError::FileState;
using Cause = FileTransformError::Cause;

// A summary for logs: the facts, not a sentence for a person.
std::string summary(const std::filesystem::path& fileName, const FileTransformError::Facts& facts)
{
    // The UTF-8 bytes of the name are copied as they are, so the log line does not depend on the
    // locale's narrow encoding.
    const std::u8string name = fileName.u8string();
    std::string text = "file transform of " + std::string(name.begin(), name.end()) + " failed: cause " +
                       std::to_string(static_cast<int>(facts.cause)) + ", detail " +
                       std::to_string(static_cast<int>(facts.detail)) + ", file state " +
                       std::to_string(static_cast<int>(facts.state)) + ", transformed up to " +
                       std::to_string(facts.transformedUpTo);
    if (!facts.systemReason.empty()) {
        text += ": " + facts.systemReason;
    }
    return text;
}

// The refusal of a run whose name no longer leads to the file expected: nothing read or written.
[[noreturn]] void refuseReplaced(const std::filesystem::path& fileName, const TransformOptions& options,
                                 std::string systemReason)
{
    FileTransformError::Facts facts;
    facts.cause = Cause::Replaced;
    facts.kind = options.kind;
    facts.systemReason = std::move(systemReason);
    throw FileTransformError(fileName, std::move(facts));
}

// The file, opened and locked for the run, and its length. A file other than the one expected
// is refused before anything of it is read.
std::unique_ptr<platform::RandomAccessFile> openForRun(const std::filesystem::path& fileName,
                                                       const TransformOptions& options, std::uint64_t& length)
{
    try {
        auto file = options.open(fileName);
        // The identity is checked before size() or any read, so a file swapped in under the name
        // is refused untouched.
        if (options.expected && file->identity() != *options.expected) {
            refuseReplaced(fileName, options, {});
        }
        length = file->size();
        return file;
    } catch (const platform::FileError& e) {
        // A link is called Replaced only when an expected identity was given; without one it falls
        // through and is reported as Open.
        if (options.expected && e.refusal() == platform::FileError::Refusal::Link) {
            refuseReplaced(fileName, options, e.what());   // a link where the file was
        }
        FileTransformError::Facts facts;
        // The cause comes from inUse() alone, while the detail is taken from the refusal, so
        // Guarded or OpenElsewhere can go with either cause.
        facts.cause = e.inUse() ? Cause::InUse : Cause::Open;
        switch (e.refusal()) {
        case platform::FileError::Refusal::Guarded:
            facts.detail = FileTransformError::Detail::Guarded;
            break;
        case platform::FileError::Refusal::OpenElsewhere:
            facts.detail = FileTransformError::Detail::OpenElsewhere;
            break;
        case platform::FileError::Refusal::Link:
        case platform::FileError::Refusal::None:
            break;
        }
        facts.kind = options.kind;
        facts.systemReason = e.what();
        throw FileTransformError(fileName, std::move(facts));
    }
}

} // namespace

FileTransformError::FileTransformError(std::filesystem::path fileName, Facts facts)
    : std::runtime_error(summary(fileName, facts)), fileName_(std::move(fileName)), facts_(std::move(facts))
{
}

TransformResult TransformFile(const std::filesystem::path& fileName, std::string& password,
                              const TransformOptions& options)
{
    cipher::checkFileKey(password, "TransformFile");
    cipher::scramblePassword(password);

    // A file-size limit met during the run is a write error to put back from, not the end of
    // the process.
    const platform::FileSizeLimitIsAnError sizeLimitIsAnError;

    std::uint64_t length = 0;
    const std::unique_ptr<platform::RandomAccessFile> file = openForRun(fileName, options, length);
    // The key stream is sized from the length just read, so it covers exactly the bytes the run
    // will rewrite.
    const cipher::FileKeyStream keys(password, length);
    TransformResult result;
    {
        RunContext run{fileName, *file, keys, options,
                       Layout(length, keys.chunk(), options.batchBytes, options.journalWindowBytes)};
        JournalPlace place = journalPlaceOf(run);
        Recovery recovery(run);
        std::optional<PendingRun> pending = recovery.findPending(place);
        if (pending) {
            // The layout takes the cut-off run's window size, so its journal windows are read as
            // that run laid them out.
            run.layout = run.layout.withWindowChunks(pending->header.windowChunks);   // the cut-off run's windows
        } else if (options.scope == RunScope::EarlierRunOnly) {
            FileTransformError::Facts facts;
            facts.cause = Cause::NothingToResume;
            facts.kind = options.kind;
            throw FileTransformError(fileName, std::move(facts));
        }
        RunJournal journal(run, std::move(place));
        Pass pass(run, journal);
        if (pending) {
            // The kind is read before the pending run is moved into complete().
            const RunKind earlier = pending->header.kind;
            recovery.complete(std::move(*pending), journal, pass, password);
            result.finishedEarlierRun = earlier;
        } else {
            pass.runFromStart(password);
        }
    }

    try {
        file->close();
    } catch (const platform::FileError& e) {
        FileTransformError::Facts facts;
        facts.cause = Cause::Flush;
        // Every byte went through the pass, but the close could not confirm what reached the disk,
        // hence Unknown with the whole length as transformed.
        facts.state = State::Unknown;
        facts.transformedUpTo = length;
        facts.kind = options.kind;
        facts.earlierRun = result.finishedEarlierRun;
        facts.systemReason = e.what();
        throw FileTransformError(fileName, std::move(facts));
    }
    return result;
}

} // namespace rewrite
