#pragma once

#include "platform/FileAccess.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace cipher {

namespace journal {
class JournalStore;
}

// Bytes [begin, end) of a file.
struct ByteRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Byte ranges as every message names them: "bytes 10 to 19, 4096 to 4099" (the last byte of each
// range included).
std::string describeLostRanges(const std::vector<ByteRange>& lost);

// A file transform that failed after it had the file's name and a valid password. what() is one
// line naming the file, the system's reason and what became of the file.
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
        // restored from a backup or changed since): nothing was changed. brindlemox-cli
        // --forget-interrupted clears such a journal.
        JournalMismatch,
        // An earlier run was finished, but its crash had torn the lostRanges() (see FileState).
        LostInCrash,
        // An earlier run had been stopped and was putting the file back when it was cut off; this
        // run finished that put-back and did nothing more: the file is as it was before (with
        // FileState::UnchangedExceptLost, apart from the lostRanges()).
        EarlierPutBackFinished,
    };

    FileTransformError(std::filesystem::path fileName, std::string reason, FileState state,
                       std::uint64_t transformedUpTo, Cause cause, std::vector<ByteRange> lost = {});

    const std::filesystem::path& fileName() const noexcept { return fileName_; }
    // Why, in a few words that follow "FILE": "cannot be written: No space left on device".
    const std::string& reason() const noexcept { return reason_; }
    FileState fileState() const noexcept { return state_; }
    std::uint64_t transformedUpTo() const noexcept { return transformedUpTo_; }
    Cause cause() const noexcept { return cause_; }
    // The byte ranges a crash tore (ascending, apart); empty unless an earlier run's crash did.
    const std::vector<ByteRange>& lostRanges() const noexcept { return lost_; }

private:
    std::filesystem::path fileName_;
    std::string reason_;
    FileState state_;
    std::uint64_t transformedUpTo_;
    Cause cause_;
    std::vector<ByteRange> lost_;
};

// What the caller wants of a run in progress; asked between batches of the file pass and of the
// put-back.
enum class StopRequest {
    None,      // go on
    PutBack,   // stop, put the file back as it was, then fail with Cause::Stopped
    Abandon,   // stop at once, even in the middle of a put-back; the error says how far it got
};

struct TransformOptions {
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
};

// Rewrites the existing file `fileName` in place, every byte combined with the key stream drawn
// from `password`; the same call with the same password restores it. The file keeps its name and
// length. `password` is left scrambled and advanced: callers hand over a copy they never reuse.
// Throws std::invalid_argument for an empty password or one longer than 4096 bytes (nothing
// opened), and FileTransformError when the run does not complete: the error tells what became
// of the file. Success means the bytes are on the disk (flushed).
// The file is locked for the run: a second transform of the same file, through any name, fails
// with Cause::InUse and leaves it as it is.
// A crash journal (see cipher/Journal.h) lets the next call with the same password finish a run
// that was cut off: that call then only finishes it (telling options.notice first) and returns
// as the cut-off run would have, or fails with one of the causes above that name an earlier run.
void TransformFile(const std::filesystem::path& fileName, std::string& password,
                   const TransformOptions& options = {});

} // namespace cipher
