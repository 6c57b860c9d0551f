#pragma once
// The rewrite of one file in place with a password: the contract that the dialogs and
// brindlemox-cli code against, and how a run that does not complete says what became of the file.

#include "platform/FileAccess.h"
#include "rewrite/Layout.h"
#include "rewrite/RunKind.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rewrite {

namespace journal {
class JournalStore;
}

// A file transform that failed after it had the file's name and a valid password. what() is one
// line naming the file, the system's reason and what became of the file.
//
// Where the error names an earlier, cut-off run (earlierRun() is set: this call found that run's
// journal, and refused it, finished it or was finishing it), the file's state is told against the
// file as it was before that earlier run: Unchanged then means as it was before that run began.
class FileTransformError : public std::runtime_error {
public:
    enum class FileState {
        Unchanged,           // nothing was written, or everything written was put back
        PartlyTransformed,   // bytes [0, transformedUpTo()) are transformed, the rest are not
        Unknown,             // the system could not confirm what reached the disk
        // A crash of an earlier run tore the lostRanges(): they hold neither their old nor their
        // new bytes and nothing can tell which of their bytes is which. The rest of the file is
        TransformedExceptLost,   // transformed
        UnchangedExceptLost,     // as it was before the earlier run
    };

    // What stopped the run.
    enum class Cause {
        Open,      // the file could not be opened (missing, a folder, access denied, ...)
        InUse,     // another transform holds the file
        Read,      // a read failed
        Write,     // a write failed (a full disk, a file-size limit, an I/O error)
        Resized,   // another program made the file shorter or longer during the run
        Flush,     // the data could not be confirmed on the disk
        Stopped,   // the caller asked the run to stop
        // An earlier run on this file was cut off (a kill, a crash, a power cut) and its journal
        // says so, but this password is not that run's: nothing was changed, and only that run's
        // password can finish it.
        EarlierRunOtherPassword,
        // A journal of a cut-off run names this file, but the file no longer matches it (replaced,
        // restored from a backup or changed since, or the journal was made for another file):
        // nothing was changed. brindlemox-cli --forget-interrupted clears such a journal.
        JournalMismatch,
        // The file's journal (the one its identity names) is there but cannot be read: damaged,
        // cut short, or not a journal at all. Nothing was changed: without it nobody can tell
        // how far a cut-off run had got. brindlemox-cli --forget-interrupted clears it.
        JournalUnreadable,
        // The file has no journal of its own, but the journal of a cut-off run names its path
        // while it was another file to the system (moved to another disk and back, restored from
        // a backup, its disk mounted again): nothing was changed. If it is the same file,
        // TransformOptions::resumeFromJournal finishes that run; if not, brindlemox-cli
        // --forget-interrupted clears the journal.
        JournalOfThisPath,
        // TransformOptions::resumeFromJournal was asked for, but no journal of a cut-off run names
        // this file: nothing was changed.
        NothingToResume,
        // An earlier run was finished, but its crash had torn the lostRanges() (see FileState).
        LostInCrash,
        // An earlier run had been stopped and was putting the file back when it was cut off; this
        // run finished that put-back and did nothing more: the file is as it was before (with
        // FileState::UnchangedExceptLost, apart from the lostRanges()).
        EarlierPutBackFinished,
    };

    // `kind` is what the run that the state is about was asked to do: this run's, or, with
    // `earlierRun`, that earlier run's.
    FileTransformError(std::filesystem::path fileName, std::string reason, FileState state,
                       std::uint64_t transformedUpTo, Cause cause, std::vector<ByteRange> lost = {},
                       RunKind kind = RunKind::Transform, std::optional<RunKind> earlierRun = std::nullopt);

    const std::filesystem::path& fileName() const noexcept { return fileName_; }
    // Why, in a few words that follow "FILE": "cannot be written: No space left on device".
    const std::string& reason() const noexcept { return reason_; }
    FileState fileState() const noexcept { return state_; }
    std::uint64_t transformedUpTo() const noexcept { return transformedUpTo_; }
    Cause cause() const noexcept { return cause_; }
    // The byte ranges a crash tore (ascending, apart); empty unless an earlier run's crash did.
    const std::vector<ByteRange>& lostRanges() const noexcept { return lost_; }
    // What the earlier, cut-off run that the error names was asked to do (encode, decode or, from
    // brindlemox-cli or a journal of the first format, transform); empty when the error is about
    // this run alone. Set for EarlierRunOtherPassword, LostInCrash, EarlierPutBackFinished, a
    // journal that does not match, and any failure or stop while an earlier run was finished.
    std::optional<RunKind> earlierRun() const noexcept { return earlierRun_; }

private:
    std::filesystem::path fileName_;
    std::string reason_;
    FileState state_;
    std::uint64_t transformedUpTo_;
    Cause cause_;
    std::vector<ByteRange> lost_;
    std::optional<RunKind> earlierRun_;
};

// Byte ranges as every message names them: "bytes 10 to 19, 4096 to 4099" (the last byte of each
// range included).
std::string describeLostRanges(const std::vector<ByteRange>& lost);

// What the caller wants of a run in progress; asked between batches of the file pass and of the
// put-back.
enum class StopRequest {
    None,      // go on
    PutBack,   // stop, put the file back as it was, then fail with Cause::Stopped
    Abandon,   // stop at once, even in the middle of a put-back; the error says how far it got
};

struct TransformOptions {
    // What the person asked for; recorded in the journal so that a later run names this one
    // right ("partly encoded") should it be cut off, and used for the words of what() here.
    RunKind kind = RunKind::Transform;
    // How the file is opened; the default opens it on the real file system.
    platform::FileOpener open = platform::openExistingForUpdate;
    // Called after each run of bytes is written back, with the bytes done so far and the total.
    // Called on the thread that runs the transform.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Polled on the thread that runs the transform; must be cheap and safe to call from it
    // (read an atomic or a signal flag). Empty: the run is never stopped.
    std::function<StopRequest()> stop;
    // Bytes per read and write, rounded down to whole chunks (at least one); 0 for the default
    // of about 1 MiB. Tests use small batches to reach many batch boundaries on small files.
    std::size_t batchBytes = 0;

    // One line for the person, before or during the run: that an earlier, cut-off run on the file
    // is being finished, or that no crash journal can be kept. Called on the thread that runs the
    // transform. Empty: not told.
    std::function<void(const std::string&)> notice;
    // Whether this run keeps a crash journal. Off only to measure what the journal costs; a
    // pending journal of an earlier run is still honoured.
    bool journal = true;
    // Where the journals live; empty for the per-user state folder (platform::stateFolder()).
    std::shared_ptr<journal::JournalStore> journalStore;
    // Bytes per journal window, rounded down to whole batches (at least one); 0 for the default
    // of about 32 MiB. Tests use small windows to reach many window boundaries on small files.
    std::size_t journalWindowBytes = 0;
    // Finish the cut-off run whose journal names this file's path, although the file's identity
    // has changed since (FileTransformError::Cause::JournalOfThisPath): for the person who knows
    // it is the same file. Allowed only where the file's length and every part of it that the
    // journal can check match it; the journal is then taken as the file's own, with every check
    // and outcome of that (the call only finishes that run). Fails with NothingToResume when no
    // such journal (nor one of the file's own) is there.
    bool resumeFromJournal = false;
};

// What a call that returns did.
struct TransformResult {
    // Set when the call only finished an earlier run on the file that had been cut off (by a
    // kill, a crash or a power cut), and did nothing of its own: the file is now as that run
    // would have left it, rewritten once by it (encoded after an earlier encode, decoded after an
    // earlier decode), and what the caller asked for is still to do: a further call does it.
    // Empty when the call rewrote the file as it asked.
    std::optional<RunKind> finishedEarlierRun;
};

// Rewrites the existing file `fileName` in place, every byte combined with the key stream drawn
// from `password`; the same call with the same password restores it. The file keeps its name and
// length. `password` is left scrambled and advanced: callers hand over a copy they never reuse.
// Throws std::invalid_argument for an empty password or one longer than 4096 bytes (nothing
// opened), and FileTransformError when the run does not complete: the error tells what became
// of the file. Success means the bytes are on the disk (flushed).
// The file is locked for the run: a second transform of the same file, through any name, fails
// with Cause::InUse and leaves it as it is.
// A crash journal (see rewrite/Journal.h) lets the next call with the same password finish a run
// that was cut off: that call then only finishes it (telling options.notice first) and returns
// with TransformResult::finishedEarlierRun set (also when that run had rewritten every byte but
// was cut off before its end was recorded), or fails with one of the causes above that name an
// earlier run. A journal whose run was cut off before it changed a byte is removed, and the call
// runs as asked.
TransformResult TransformFile(const std::filesystem::path& fileName, std::string& password,
                              const TransformOptions& options = {});

} // namespace rewrite
