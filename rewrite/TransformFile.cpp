#include "rewrite/TransformFile.h"

#include "cipher/FileKeyStream.h"
#include "rewrite/Layout.h"
#include "rewrite/Notices.h"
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

std::string describe(const std::filesystem::path& fileName, const std::string& reason, State state,
                     std::uint64_t transformedUpTo, Cause cause, const std::vector<ByteRange>& lost, RunKind kind,
                     std::optional<RunKind> earlierRun)
{
    std::string text = notices::quoted(fileName) + ' ' + reason;
    switch (cause) {
    case Cause::EarlierRunOtherPassword:
    case Cause::JournalMismatch:
    case Cause::JournalUnreadable:
    case Cause::JournalOfThisPath:
    case Cause::NothingToResume:
        return text;   // the reason says it all: nothing was changed
    default:
        break;
    }
    const std::string torn = lost.empty() ? std::string()
                                          : describeLostRanges(lost) + ", which a crash tore and which are lost";
    // The state of the file against what it was before the run that the error is about.
    const std::string done = doneWord(earlierRun.value_or(kind));
    const std::string before =
        earlierRun ? " as it was before " + earlierRunName(*earlierRun, true) + " that was cut off" : " unchanged";
    // After another program cut the file, what is left of it is all there is to speak of.
    const char* const subject = cause == Cause::Resized ? "; what remains of the file is"
                                                        : "; the file is";
    switch (state) {
    case State::Unchanged:
        text += subject + before;
        break;
    case State::PartlyTransformed:
        text += subject;
        text += " partly " + done + ", up to byte offset " + std::to_string(transformedUpTo);
        if (!torn.empty()) {
            text += "; " + torn;
        }
        break;
    case State::Unknown:
        text += "; the file may be partly " + done;
        break;
    case State::TransformedExceptLost:
        text += subject;
        text += " " + done + ", except " + torn;
        break;
    case State::UnchangedExceptLost:
        text += subject;
        text += (earlierRun ? before : std::string(" as it was before")) + ", except " + torn;
        break;
    }
    return text;
}

void checkPassword(const std::string& password)
{
    if (password.empty()) {
        throw std::invalid_argument("TransformFile: the password is empty");
    }
    if (password.size() > cipher::kLongestChunk) {
        throw std::invalid_argument("TransformFile: the password is longer than 4096 bytes");
    }
}

// The file, opened and locked for the run, and its length.
std::unique_ptr<platform::RandomAccessFile> openForRun(const std::filesystem::path& fileName,
                                                       const TransformOptions& options, std::uint64_t& length)
{
    try {
        auto file = options.open(fileName);
        length = file->size();
        return file;
    } catch (const platform::FileError& e) {
        if (e.inUse()) {
            throw FileTransformError(fileName, "is " + std::string(e.what()), State::Unchanged, 0, Cause::InUse, {},
                                     options.kind);
        }
        throw FileTransformError(fileName, "cannot be opened: " + std::string(e.what()), State::Unchanged, 0,
                                 Cause::Open, {}, options.kind);
    }
}

} // namespace

std::string describeLostRanges(const std::vector<ByteRange>& lost)
{
    std::string text;
    for (const ByteRange& range : lost) {
        text += text.empty() ? "bytes " : ", ";
        text += std::to_string(range.begin) + " to " + std::to_string(range.end - 1);
    }
    return text;
}

FileTransformError::FileTransformError(std::filesystem::path fileName, std::string reason,
                                       FileState state, std::uint64_t transformedUpTo, Cause cause,
                                       std::vector<ByteRange> lost, RunKind kind, std::optional<RunKind> earlierRun)
    : std::runtime_error(describe(fileName, reason, state, transformedUpTo, cause, lost, kind, earlierRun)),
      fileName_(std::move(fileName)), reason_(std::move(reason)), state_(state),
      transformedUpTo_(transformedUpTo), cause_(cause), lost_(std::move(lost)), earlierRun_(earlierRun)
{
}

TransformResult TransformFile(const std::filesystem::path& fileName, std::string& password,
                              const TransformOptions& options)
{
    checkPassword(password);
    cipher::scramblePassword(password);

    // A file-size limit met during the run is a write error to put back from, not the end of
    // the process.
    const platform::FileSizeLimitIsAnError sizeLimitIsAnError;

    std::uint64_t length = 0;
    const std::unique_ptr<platform::RandomAccessFile> file = openForRun(fileName, options, length);
    const cipher::FileKeyStream keys(password, length);
    TransformResult result;
    {
        RunContext run{fileName, *file, keys, options,
                       Layout(length, keys.chunk(), options.batchBytes, options.journalWindowBytes)};
        JournalPlace place = journalPlaceOf(fileName, *file, length, options);
        Recovery recovery(run);
        std::optional<PendingRun> pending = recovery.findPending(place);
        if (pending) {
            run.layout = run.layout.withWindowChunks(pending->header.windowChunks);   // the cut-off run's windows
        }
        RunJournal journal(run, std::move(place));
        Pass pass(run, journal);
        if (pending) {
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
        throw FileTransformError(fileName, "could not be confirmed on the disk: " + std::string(e.what()),
                                 State::Unknown, length, Cause::Flush, {}, options.kind, result.finishedEarlierRun);
    }
    return result;
}

} // namespace rewrite
