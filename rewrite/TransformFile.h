#pragma once
// The rewrite of one file in place with a password: the contract that the dialogs and the
// command-line tool code against, and how a run that does not complete says what became of the
// file.

#include "platform/FileAccess.h"
#include "rewrite/journal/JournalFailure.h"
#include "rewrite/Layout.h"
#include "rewrite/Notice.h"
#include "rewrite/RunKind.h"
#include "rewrite/journal/Verdict.h"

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

// A file transform that failed after it had the file's name and a valid password. It holds the
// facts of what happened: the cause (and, where a cause has more than one form, which), the state
// the file is in, the offsets and ranges that state needs, the earlier run's kind, the verdict on
// a journal it refused, and the system's reason as the system gave it. The front ends word them
// (messages/); what() is a technical summary, for logs.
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
        InUse,     // another transform, or a peek still reading it, holds the file (systemReason says which)
        Read,      // a read failed
        Write,     // a write failed (a full disk, a file-size limit, an I/O error); with
                   // Facts::journalNotWritten, a write of the crash journal's
        Resized,   // another program made the file shorter or longer during the run (lengths())
        Flush,     // the data could not be confirmed on the disk
        Stopped,   // the caller asked the run to stop
        // An earlier run on this file was cut off (a kill, a crash, a power cut) and its journal
        // says so, but this password is not that run's: nothing was changed, and only that run's
        // password can finish it.
        EarlierRunOtherPassword,
        // A crash journal stands in the way, and verdict() says how (rewrite/journal/Verdict.h): the file no
        // longer matches it (Stale), it names the file's path only (OnPathOnly: if it is the same
        // file, TransformOptions::resumeFromJournal finishes that run), it cannot be read or trusted
        // (Unreadable, Untrusted), another run holds it (InProgress), it is pending but cannot be
        // written now (Pending with Verdict::readOnly), its run changed nothing but it cannot be
        // removed (ChangedNothing, with Detail::JournalNotRemoved), or the state folder cannot be
        // looked into (FolderUnreadable). Nothing was changed.
        JournalRefused,
        // TransformOptions::resumeFromJournal or RunScope::EarlierRunOnly was asked for, but no
        // journal of a cut-off run names this file: nothing was changed.
        NothingToResume,
        // An earlier run was finished, but its crash had torn the lostRanges() (see FileState).
        LostInCrash,
        // An earlier run had been stopped and was putting the file back when it was cut off; this
        // run finished that put-back and did nothing more: the file is as it was before (with
        // FileState::UnchangedExceptLost, apart from the lostRanges()).
        EarlierPutBackFinished,
        // The name no longer leads to the file the caller expected (TransformOptions::expected):
        // another file, or a link, was put in its place since it was looked at. Nothing was read
        // or written.
        Replaced,
    };

    // Where a cause has more than one form, which one.
    enum class Detail {
        None,
        EndedEarly,          // Read: the file ended before its length, with no error of the system
        WhileJudging,        // Read: while the journal of a cut-off run was weighed against the file
        WhileRepairing,      // Write: while a cut-off run's window was brought back in line; the
                             // journal is kept for a later run with the same password
        JournalLeftBehind,   // Write: the journal could not be made, nor removed (journalFailure());
                             // nothing was written, and the journal must be cleared
        NothingConfirms,     // EarlierRunOtherPassword: nor does anything left of the file confirm
                             // this password
        JournalNotRemoved,   // JournalRefused: the cut-off run changed nothing, but its journal
                             // cannot be removed (journalFailure())
        JournalKeptForPutBack,   // with PartlyTransformed: the put-back ended there (a second
                                 // request to stop, or a read or write that failed), and the
                                 // journal is kept, so that the next run with the same password
                                 // finishes the put-back
        JournalKeptToFinish,     // with PartlyTransformed: the put-back ended there and the
                                 // journal could not be turned to go back; it is kept as it was,
                                 // so that the next run with the same password finishes the run
        Guarded,             // Open: writing was refused although the file is not read-only and
                             // its permissions allow it: a guard of the system (on Windows,
                             // Controlled folder access) keeps this program from changing it
        OpenElsewhere,       // InUse: another program has the file open and lets no one else
                             // write it meanwhile (on Windows, which cannot tell it from another
                             // transform)
    };

    // The facts of a failure.
    struct Facts {
        Cause cause = Cause::Open;
        Detail detail = Detail::None;
        FileState state = FileState::Unchanged;
        std::uint64_t transformedUpTo = 0;
        std::vector<ByteRange> lost;
        // What the run the state is about was asked to do: this run's, or, with `earlierRun`, that
        // earlier run's.
        RunKind kind = RunKind::Transform;
        std::optional<RunKind> earlierRun;
        std::string systemReason;   // as the system gave it; empty when it gave none
        // Resized: the file's length when the run began, and when it was found changed.
        std::uint64_t lengthBefore = 0;
        std::uint64_t lengthNow = 0;
        // JournalRefused, EarlierRunOtherPassword, and Read while a journal was judged: the verdict
        // on the journal.
        std::optional<journal::Verdict> verdict;
        journal::JournalFailure journalFailure;   // JournalLeftBehind, JournalNotRemoved, journalNotWritten
        // Write: a record of the crash journal could not be written (journalFailure), and the run
        // stopped there rather than go on without it: nothing more of the file went forward, and
        // its put-back went only as far as the journal as it stood could describe (the state and
        // the detail say how far that was, and whether the journal is kept).
        bool journalNotWritten = false;
    };

    FileTransformError(std::filesystem::path fileName, Facts facts);

    const std::filesystem::path& fileName() const noexcept { return fileName_; }
    const Facts& facts() const noexcept { return facts_; }
    Cause cause() const noexcept { return facts_.cause; }
    Detail detail() const noexcept { return facts_.detail; }
    FileState fileState() const noexcept { return facts_.state; }
    std::uint64_t transformedUpTo() const noexcept { return facts_.transformedUpTo; }
    // The byte ranges a crash tore (ascending, apart); empty unless an earlier run's crash did.
    const std::vector<ByteRange>& lostRanges() const noexcept { return facts_.lost; }
    // What this run was asked to do.
    RunKind kind() const noexcept { return facts_.kind; }
    // What the earlier, cut-off run that the error names was asked to do (encode, decode or, from
    // the command-line tool, transform); empty when the error is about this run alone. Set for
    // EarlierRunOtherPassword, LostInCrash, EarlierPutBackFinished, a journal that does not match,
    // and any failure or stop while an earlier run was finished.
    std::optional<RunKind> earlierRun() const noexcept { return facts_.earlierRun; }
    // The system's reason, as it gave it ("No space left on device"); empty when it gave none.
    const std::string& systemReason() const noexcept { return facts_.systemReason; }
    const std::optional<journal::Verdict>& verdict() const noexcept { return facts_.verdict; }

private:
    std::filesystem::path fileName_;
    Facts facts_;
};

// What the caller wants of a run in progress; asked between batches of the file pass and of the
// put-back.
enum class StopRequest {
    None,      // go on
    PutBack,   // stop, put the file back as it was, then fail with Cause::Stopped
    Abandon,   // stop at once, even in the middle of a put-back; the error says how far it got,
               // and the journal is kept for the next run to finish the put-back
               // (Detail::JournalKeptForPutBack)
};

// What a run does: what it was asked, or only what an earlier, cut-off run on the file left to do.
enum class RunScope {
    AsAsked,          // finish a cut-off run where there is one, else rewrite the file as asked
    EarlierRunOnly,   // finish a cut-off run; where there is none, change nothing (NothingToResume)
};

struct TransformOptions {
    // What the person asked for; recorded in the journal so that a later run names this one
    // right ("partly encoded") should it be cut off, and told in every error of this run.
    RunKind kind = RunKind::Transform;
    // How the file is opened; the default opens it on the real file system, and refuses a name
    // that is a link (platform::FileError::Refusal::Link: Cause::Open).
    platform::FileOpener open = platform::openExistingForUpdate;
    // The file the name is to lead to, as a walk or a look found it: right after the open, before
    // anything is read or written, a file of another identity (or a link in its place) is refused
    // with Cause::Replaced. Empty: whatever file the name leads to is taken.
    std::optional<platform::FileIdentity> expected{};
    // Called after each run of bytes is written back, with the bytes done so far and the total.
    // Called on the thread that runs the transform.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Polled on the thread that runs the transform; must be cheap and safe to call from it
    // (read an atomic or a signal flag). Empty: the run is never stopped.
    std::function<StopRequest()> stop;
    // Bytes per read and write, rounded down to whole chunks (at least one); 0 for the default
    // of about 1 MiB. Tests use small batches to reach many batch boundaries on small files.
    std::size_t batchBytes = 0;

    // What the person is to be told before or during the run: that an earlier, cut-off run on the
    // file is being finished, or what the crash journal cannot do. Called on the thread that runs
    // the transform. Empty: not told.
    std::function<void(const Notice&)> notice;
    // Whether this run keeps a crash journal. Off only to measure what the journal costs; a
    // pending journal of an earlier run is still honoured.
    bool journal = true;
    // Where the journals live; empty for the per-user state folder (platform::stateFolder()).
    std::shared_ptr<journal::JournalStore> journalStore;
    // Bytes per journal window, rounded down to whole batches (at least one); 0 for the default
    // of about 32 MiB. Tests use small windows to reach many window boundaries on small files.
    std::size_t journalWindowBytes = 0;
    // Finish the cut-off run whose journal names this file's path, although the file's identity
    // has changed since (a refusal on Verdict::Kind::OnPathOnly): for the person who knows
    // it is the same file. Allowed only where the file's length and every part of it that the
    // journal can check match it; the journal is then taken as the file's own, with every check
    // and outcome of that (the call only finishes that run). Fails with NothingToResume when no
    // such journal (nor one of the file's own) is there.
    bool resumeFromJournal = false;
    // For a file whose look could not be had because an earlier run was cut off: with several
    // passwords to try, a run with one that is not that run's must change nothing, whatever
    // became of the journal since the look.
    RunScope scope = RunScope::AsAsked;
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
// A crash journal (see rewrite/journal/Journal.h) lets the next call with the same password finish a run
// that was cut off: that call then only finishes it (telling options.notice first) and returns
// with TransformResult::finishedEarlierRun set (also when that run had rewritten every byte but
// was cut off before its end was recorded), or fails with one of the causes above that name an
// earlier run. A journal whose run was cut off before it changed a byte, or whose run had ended
// (only its removal did not last), is removed with a notice, and the call runs as asked.
TransformResult TransformFile(const std::filesystem::path& fileName, std::string& password,
                              const TransformOptions& options = {});

} // namespace rewrite
