#pragma once
// Many files at once: the run of the files a walk found (rewrite/batch/Walk.h), whatever becomes
// of each one's result. Every file has its own lock, flush and outcome; the run takes the files
// as it goes, several in flight, and tells each outcome in the order the files came, so that
// memory stays flat in the number of files. Only the step for one file varies:
//
//   - in place: the file is rewritten with its own journal, as TransformFile does;
//   - into a new file: what the rewrite would make of it is written under the name the file
//     carries (BatchFile::output), as transformInto does, the file itself left as it was.
//
// Facts out, words at the edge: nothing here is worded for a person. The command-line tool and
// the window for many files word what they are told (messages/BatchMessages.h).
//
//   runBatch()       the files -> one FileOutcome each, told as each ends, and the counts
//   mostlyDoubtful() the looks -> whether to stop before touching anything

#include "platform/FileAccess.h"
#include "rewrite/Notice.h"
#include "rewrite/RunKind.h"
#include "rewrite/TransformFile.h"
#include "rewrite/TransformInto.h"
#include "rewrite/batch/Walk.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rewrite::batch {

// Whether the looks say that most files would be scrambled: more doubtful files than files that
// look right. Then the password is probably wrong (or the direction is), and a run stops before
// touching anything unless told to go on. False for no files.
bool mostlyDoubtful(std::size_t doubtful, std::size_t looked);

// What a run into new files does with a regular file already under a result's name.
enum class ExistingResult {
    Refuse,    // the file fails (TransformIntoError::Cause::OutputExists), the name is left alone
    Replace,   // the result replaces it (never one of the files to do, nor another name of one)
};

// What the run does with a file.
enum class Step {
    Transform,   // rewritten in place, or its result written under `output`
    Copy,        // copied as it is under `output`: a file not to transform, in a run that makes a
                 // whole copy of a tree (the front end says why in `reason`)
    Leave,       // not touched, but told in its place (FileOutcome::Kind::PassedOver) with `reason`
};

// One file to do, as the walk found it, and where its result goes.
struct BatchFile {
    std::filesystem::path path{};
    // What the file was when it was looked at. Set: a file that is no longer that (replaced,
    // changed, gone) at its turn is not touched (FileOutcome::Kind::ChangedSinceLook). Empty: not
    // checked.
    std::optional<FileStamp> stamp{};
    // Its size, for the progress in bytes (the stamp's, when the stamp is set).
    std::uint64_t size = 0;
    // The file its name must lead to when it is opened, as the walk found it (the stamp's, when
    // the stamp is set): a link, or another file, put in its place since is not touched
    // (FileOutcome::Kind::ChangedSinceLook). Empty: whatever file the name leads to.
    std::optional<platform::FileIdentity> identity{};
    // Where its result goes: empty to rewrite the file in place; otherwise the new file's name,
    // and the file itself is left as it was.
    std::filesystem::path output{};
    Step step = Step::Transform;
    // Which of the run's passwords transforms it. Empty: the file's look could not be had because
    // an earlier run on it was cut off; its run finishes that run with the password that run had,
    // each one tried in turn (one that is not that run's changes nothing), and does nothing else.
    std::optional<std::size_t> password = 0;
    // Step::Copy and Step::Leave: the front end's own code for why it is not transformed.
    int reason = 0;
    // Into a new file: what is done with a regular file already under `output`. Empty: what the
    // run does for every file (BatchOptions::existing). Set where the front end asked about each
    // result that was there, so that one that appears meanwhile is not replaced unasked.
    std::optional<ExistingResult> existing{};
};

// The files of a walk, each with the stamp it was found with, rewritten in place.
std::vector<BatchFile> filesOf(const Walk& walk);

// What became of one file.
struct FileOutcome {
    enum class Kind {
        Transformed,          // rewritten as asked and on the disk (flushed); or, with `output`,
                              // its result is whole under that name, flushed, and the file unchanged
        FinishedEarlierRun,   // in place only: only an earlier, cut-off run on the file was
                              // finished (its kind: `finishedEarlierRun`; when that run was
                              // putting the file back, `error` holds the facts, with
                              // Cause::EarlierPutBackFinished); what was asked is still to do
        Failed,               // the run did not complete: `error` (in place) or `intoError` (into
                              // a new file) tells what became of the file; without either,
                              // `unexpected` says what stopped it (an error of no known kind:
                              // platform::caughtErrorText()), and a file rewritten in place may be
                              // partly transformed
        Stopped,              // a request to stop ended its run: `error` (Cause::Stopped) says how
                              // the file was left (put back, or where a second request ended the
                              // put-back); into a new file, `intoError` (Cause::Stopped): nothing
                              // is left under `output`
        ChangedSinceLook,     // at its turn it was not the file looked at (`now` is what it is
                              // now; empty when it is gone): not touched
        NotReached,           // a request to stop came before its turn: not touched
        PassedOver,           // given with Step::Leave (`reason`): not touched
        Copied,               // given with Step::Copy (`reason`): copied as it is, whole, under
                              // `output`, flushed; the file unchanged
    };
    Kind kind = Kind::Transformed;
    // The index of the file in the order it was given to the run.
    std::size_t index = 0;
    std::filesystem::path path{};
    // Where its result went, or was to go: empty for a rewrite in place.
    std::filesystem::path output{};
    std::uint64_t size = 0;
    std::optional<RunKind> finishedEarlierRun{};
    std::optional<FileTransformError> error{};
    std::optional<TransformIntoError> intoError{};
    std::string unexpected{};
    std::optional<FileStamp> now{};   // ChangedSinceLook
    // Transformed, FinishedEarlierRun: which of the run's passwords did it.
    std::optional<std::size_t> password{};
    int reason = 0;                   // PassedOver, Copied: BatchFile::reason
};

// How far a batch has got.
struct BatchProgress {
    std::size_t filesDone = 0;   // files whose outcome has been told
    std::size_t filesTotal = 0;
    std::uint64_t bytesDone = 0;   // of the files told, and of those in flight so far
    std::uint64_t bytesTotal = 0;
};

// How many of each outcome a batch had.
struct BatchCounts {
    std::size_t transformed = 0;
    std::size_t finishedEarlierRun = 0;
    std::size_t failed = 0;
    std::size_t stopped = 0;
    std::size_t changedSinceLook = 0;
    std::size_t notReached = 0;
    std::size_t passedOver = 0;
    std::size_t copied = 0;
    // Whether a request to stop came (then no file was started after it).
    bool stopRequested = false;

    // Counts `outcome` under its kind.
    void count(const FileOutcome& outcome);
};


struct BatchOptions {
    // What the person asked for, recorded in each file's journal (TransformOptions::kind).
    RunKind kind = RunKind::Transform;
    // How many files are done at once, so that their flushes overlap; 0 for the default. 1 runs
    // them strictly one after the other, on the calling thread. A file is started only while
    // fewer than a few times this many ended files wait to be told.
    std::size_t inFlight = 0;
    // Polled between files and by each run in flight (TransformOptions::stop); must be cheap and
    // safe to call from any thread. A request other than None starts no further file; the runs in
    // flight are asked to stop with it (PutBack: each puts its file back; into a new file, each
    // removes what it wrote). What a callback below throws stops the batch the same way, and
    // leaves runBatch() once the runs in flight have ended.
    std::function<StopRequest()> stop{};
    // Told each file's outcome once it has ended, in the order the files came (a file that ends
    // before one given ahead of it waits for it to be told), one call at a time (never two at
    // once), on one of the batch's threads. Every file given is told exactly once, NotReached ones
    // included, before runBatch() returns.
    std::function<void(const FileOutcome&)> fileDone{};
    // Told how far the batch has got, one call at a time with fileDone, on one of the batch's
    // threads; after each file, and as the bytes of a file in flight are written.
    std::function<void(const BatchProgress&)> progress{};
    // A file's notice (TransformOptions::notice), one call at a time with fileDone.
    std::function<void(const Notice&)> notice{};

    // In place, passed to each file's run (TransformOptions); `batchBytes` also to the reads of a
    // run into a new file.
    platform::FileOpener open = platform::openExistingForUpdate;
    std::shared_ptr<journal::JournalStore> journalStore{};
    bool journal = true;
    bool resumeFromJournal = false;
    std::size_t batchBytes = 0;
    std::size_t journalWindowBytes = 0;

    // Into new files. The folder below which the results go: the folders between it and a result
    // are made at its turn, as needed, readable by their owner alone like the results themselves
    // (a result of a decode is the plain file). Empty: none is made (a result's folder must exist).
    std::filesystem::path resultsFolder{};
    ExistingResult existing = ExistingResult::Refuse;
    // How each result's temporary file is made (TransformIntoOptions::create), and how the file
    // is opened to be read for it (TransformIntoOptions::peek).
    platform::FileOpener create = platform::createNewForUpdate;
    platform::FileOpener read = platform::openExistingForSharedReading;
};

// Where a run takes its files from, one at a time, in the order they are done and told. Called on
// the thread that called runBatch() only, one call at a time, and never again once it returned
// nothing. It is asked for a file only shortly before one is free to take it, so that what it
// finds out about the file (a look) is fresh at the file's turn.
class FileSource {
public:
    virtual ~FileSource() = default;
    // The next file, or nothing when none is left.
    virtual std::optional<BatchFile> next() = 0;
    // Once a stop has come: the next file, which will not be reached (told NotReached, so
    // nothing need be found out about it), or nothing when none is left. By default next().
    virtual std::optional<BatchFile> nextNotReached() { return next(); }
};

// How many files and bytes a run expects, for its progress (the totals grow if more come, and are
// set to what came once the source is done).
struct BatchTotals {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
};

// Does each file that `source` gives with its one of `passwords` (only read here: each file's run
// gets its own copy, wiped after), in place or into its new file as the file says, each with its own lock,
// flush and outcome. Files are started in the order given, at most a few times
// BatchOptions::inFlight taken and not yet told; one that fails does not stop the others. A file
// is told done only once its run has returned, so its bytes are on the disk. Every file the source
// gives is told once; after a stop, the rest of the source's files are taken (nextNotReached) and
// told NotReached. Throws std::invalid_argument for no password, or one no file can be transformed
// with, before any file is taken; a file that names a password that is not there fails.
BatchCounts runBatch(FileSource& source, const BatchTotals& expected, const std::vector<std::string>& passwords,
                     const BatchOptions& options);

// The same over a list.
BatchCounts runBatch(const std::vector<BatchFile>& files, const std::vector<std::string>& passwords,
                     const BatchOptions& options);

} // namespace rewrite::batch
