#pragma once
// Many files at once: what was named (files, and with `recursive` the folders below), walked into
// a list of files in a fixed order with each file visited once; a look at each before any is
// touched (the look itself is the front end's, passed in); and the run, file by file (several in
// flight), each file with its own lock, journal, flush and outcome, as TransformFile gives them.
//
// Facts out, words at the edge: nothing here is worded for a person. The command-line tool and
// the window for many files word what they are told.
//
//   walkNamed()      what was named -> the files to do, and what is skipped (links, folders
//                    without `recursive`, the state folder, a second name of the same file, ...)
//   lookAtEach()     each file -> whether its rewrite looks right (the front end's look)
//   mostlyDoubtful() the looks -> whether to stop before touching anything
//   runBatch()       the files -> one FileOutcome each, told as each ends, and the counts
//
// Two forms of each step: over lists (walkNamed, filesOf, lookAtEach, runBatch over a vector),
// whose lists grow with the number of files, and streaming (WalkStream, runBatch over a
// FileSource), whose memory stays flat in the number of files: the walk holds one folder's names
// at a time and remembers only what can be met twice (folders, files named, files with more than
// one name); the run holds the files in flight and the ended ones waiting to be told. runBatch()
// keeps no outcomes: each is told through BatchOptions::fileDone and then forgotten, and only
// counts are returned.

#include "platform/FileAccess.h"
#include "rewrite/Notice.h"
#include "rewrite/RunKind.h"
#include "rewrite/TransformFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rewrite::batch {

// ---------------------------------------------------------------------------------------------
// Walking what was named

// What a file's entry was when it was found, to tell at its turn whether it is still that file
// (the look was of those bytes).
struct FileStamp {
    platform::FileIdentity identity;
    std::uint64_t size = 0;
    // The last write time in the system's own units (platform::FileFacts::modified).
    std::int64_t modified = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the regular file at `path` now (links followed), as the walk stamps what it finds;
// nothing when there is no regular file there.
std::optional<FileStamp> stampOf(const std::filesystem::path& path);

// One thing the walk found: a file to do, or something skipped, and why.
struct Found {
    enum class Kind {
        File,           // a regular file, to be done (`stamp` is set)
        Link,           // a symbolic link (named or below a folder): neither followed nor done
        Folder,         // a folder named without `recursive`: not walked into
        StateFolder,    // the per-user state folder where the journals are (or a folder inside
                        // it), named or met below a folder: never walked into
        NotRegular,     // not a regular file nor a folder (a FIFO, a device, a socket)
        Missing,        // named, but nothing is there (`systemReason`)
        Unreadable,     // a folder that cannot be looked into, or an entry that cannot be looked
                        // at (`systemReason`): whatever is below it is not reached
        SameFile,       // a second name of a file already in the list (named twice, a file inside
                        // a folder named too, a hard link): `sameAs` names the first
        ResultsFolder,  // the folder that takes the results of a run into new files (or a folder
                        // inside it), named or met below a folder: never walked into
    };
    Kind kind = Kind::File;
    std::filesystem::path path;
    // File: what it was when found.
    FileStamp stamp;
    // SameFile: the name the file was first found under.
    std::filesystem::path sameAs;
    // Missing, Unreadable: the system's reason, as it gave it.
    std::string systemReason;
};

struct WalkOptions {
    // A folder named stands for every regular file below it (links not followed).
    bool recursive = false;
    // A symbolic link named (not one met below a folder) is followed to what it names, as the
    // system would open it; otherwise it is listed as Kind::Link.
    bool followNamedLinks = false;
    // With a run into new files: the folder that takes the results, never walked into either (nor
    // anything below it), so that no result is taken for a file to do. Empty: none.
    std::filesystem::path resultsFolder{};
    // The folder never walked into; empty for the per-user state folder (platform::stateFolder()),
    // or none at all when there is no such folder.
    std::filesystem::path stateFolder;
};

// What the walk found, in order: the things named, in the order named; below a folder, its
// entries in the order of their names (byte order of the name, so a run's order is the same each
// time), a folder's files before the folders in it. Each file is listed as File once, at its first
// name; every other entry found is listed too with why it is skipped.
struct Walk {
    std::vector<Found> found;
    // How many of `found` are Kind::File, and their bytes.
    std::size_t files = 0;
    std::uint64_t bytes = 0;
};

// Walks `named`. Changes nothing, opens no file; never throws for what it finds (a name that is
// not there, a folder it may not read are entries of their own). Throws std::bad_alloc only.
Walk walkNamed(const std::vector<std::filesystem::path>& named, const WalkOptions& options = {});

// The same walk, one entry at a time, in the same order: what walkNamed() lists, without the
// list. Two walks of a tree that did not change in between yield the same entries.
class WalkStream {
public:
    WalkStream(std::vector<std::filesystem::path> named, WalkOptions options = {});
    ~WalkStream();
    WalkStream(WalkStream&&) noexcept;
    WalkStream& operator=(WalkStream&&) noexcept;
    // The next entry, or nothing once the walk is over.
    std::optional<Found> next();

private:
    class Walker;
    std::unique_ptr<Walker> walker_;
};

// ---------------------------------------------------------------------------------------------
// The look before the run

// The front end's look at one file: 0 when a rewrite with `password` looks right (or cannot be
// judged), otherwise its own code for why the rewrite looks wrong (look::Doubt as an int). Must
// change nothing. May be called from several threads at once.
using LookAtFile = std::function<int(const std::filesystem::path& file, const std::string& password)>;

// `look` at each of `files` (which may be a subset of a walk's), several at once (`inFlight`, 0
// for the default); returns the codes in the order of `files`. `password` is only read. The
// threads are the batch's own (std::thread), not Qt's: a look through Qt is best given 1, so that
// it runs on the calling thread alone (Qt keeps data for every thread that uses it, and a thread
// it did not start leaves that data behind when it ends).
std::vector<int> lookAtEach(const std::vector<std::filesystem::path>& files, const std::string& password,
                            const LookAtFile& look, std::size_t inFlight = 0);

// Whether the looks say that most files would be scrambled: more doubtful files than files that
// look right. Then the password is probably wrong (or the direction is), and a run stops before
// touching anything unless told to go on. False for no files.
bool mostlyDoubtful(const std::vector<int>& looks);
// The same from counts: `doubtful` of `looked` files look wrong.
bool mostlyDoubtful(std::size_t doubtful, std::size_t looked);

// ---------------------------------------------------------------------------------------------
// The run

// One file to do, as the walk found it.
struct BatchFile {
    std::filesystem::path path;
    // What the file was when it was looked at. Set: a file that is no longer that (replaced,
    // changed, gone) at its turn is not touched (FileOutcome::Kind::ChangedSinceLook). Empty: not
    // checked.
    std::optional<FileStamp> stamp;
    // Its size, for the progress in bytes (the stamp's, when the stamp is set).
    std::uint64_t size = 0;
    // Not 0: the file is not touched but told in its place (FileOutcome::Kind::PassedOver) with
    // this code, the front end's own (its look's doubt).
    int passOver = 0;
};

// The files of a walk, each with the stamp it was found with.
std::vector<BatchFile> filesOf(const Walk& walk);

// What became of one file.
struct FileOutcome {
    enum class Kind {
        Transformed,          // rewritten as asked, and on the disk (flushed)
        FinishedEarlierRun,   // only an earlier, cut-off run on the file was finished (its
                              // kind: `finishedEarlierRun`; when that run was putting the file
                              // back, `error` holds the facts, with
                              // Cause::EarlierPutBackFinished); what was asked is still to do
        Failed,               // the run did not complete: `error` tells what became of the file;
                              // without `error`, `unexpected` says what stopped it (an
                              // error of no known kind: platform::caughtErrorText()), and the
                              // file may be partly transformed
        Stopped,              // a request to stop ended its run: `error` (Cause::Stopped) says
                              // how it was left (put back, or where a second request ended the
                              // put-back)
        ChangedSinceLook,     // at its turn it was not the file looked at (`now` is what it is
                              // now; empty when it is gone): not touched
        NotReached,           // a request to stop came before its turn: not touched
        PassedOver,           // given with BatchFile::passOver (`passedOver`): not touched
    };
    Kind kind = Kind::Transformed;
    // The index of the file in runBatch()'s list (streaming: in the order the source gave it).
    std::size_t index = 0;
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::optional<RunKind> finishedEarlierRun;
    std::optional<FileTransformError> error;
    std::string unexpected;
    std::optional<FileStamp> now;   // ChangedSinceLook
    int passedOver = 0;             // PassedOver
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
    // Whether a request to stop came (then no file was started after it).
    bool stopRequested = false;
};

struct BatchOptions {
    // What the person asked for, recorded in each file's journal (TransformOptions::kind).
    RunKind kind = RunKind::Transform;
    // How many files are rewritten at once, so that their flushes overlap; 0 for the default.
    // 1 runs them strictly one after the other, on the calling thread. A file is started only
    // while fewer than a few times this many ended files wait to be told.
    std::size_t inFlight = 0;
    // Polled between files and by each run in flight (TransformOptions::stop); must be cheap and
    // safe to call from any thread. A request other than None starts no further file; the runs in
    // flight are asked to stop with it (PutBack: each puts its file back). What a callback below
    // throws stops the batch the same way (the runs in flight put their files back), and leaves
    // runBatch() once they have ended.
    std::function<StopRequest()> stop;
    // Told each file's outcome once it has ended, in the order of the list (a file that ends
    // before one listed ahead of it waits for it to be told), one call at a time (never two at
    // once), on one of the batch's threads. Every file of the list is told exactly once,
    // NotReached ones included, before runBatch() returns.
    std::function<void(const FileOutcome&)> fileDone;
    // Told how far the batch has got, one call at a time with fileDone, on one of the batch's
    // threads; after each file, and as the bytes of a file in flight are written.
    std::function<void(const BatchProgress&)> progress;
    // A file's notice (TransformOptions::notice), one call at a time with fileDone.
    std::function<void(const Notice&)> notice;
    // Passed to each file's run (TransformOptions).
    platform::FileOpener open = platform::openExistingForUpdate;
    std::shared_ptr<journal::JournalStore> journalStore;
    bool journal = true;
    bool resumeFromJournal = false;
    std::size_t batchBytes = 0;
    std::size_t journalWindowBytes = 0;
};

// Rewrites each of `files` in place with `password` (only read here: each file's run gets its own
// copy, wiped after), as TransformFile does, each file with its own lock, journal, flush and
// outcome. Files are started in the order given; one that fails does not stop the others. A file
// is told done only once its run has returned, so its bytes are on the disk. Throws
// std::invalid_argument for a password TransformFile refuses, before touching any file.
BatchCounts runBatch(const std::vector<BatchFile>& files, const std::string& password,
                     const BatchOptions& options);

// Where a streaming run takes its files from, one at a time, in the order they are done and told.
// Called on the thread that called runBatch() only, one call at a time, and never again once it
// returned nothing. It is asked for a file only shortly before one is free to take it, so that
// what it finds out about the file (a look) is fresh at the file's turn.
class FileSource {
public:
    virtual ~FileSource() = default;
    // The next file, or nothing when none is left.
    virtual std::optional<BatchFile> next() = 0;
    // Once a stop has come: the next file, which will not be reached (told NotReached, so
    // nothing need be found out about it), or nothing when none is left. By default next().
    virtual std::optional<BatchFile> nextNotReached() { return next(); }
};

// How many files and bytes a streaming run expects, for its progress (the totals grow if more
// come, and are set to what came once the source is done).
struct BatchTotals {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
};

// As runBatch() over a list, with the files taken from `source` as the run goes: at most a few
// times BatchOptions::inFlight files are taken and not yet told. Every file the source gives is
// told once; after a stop, the rest of the source's files are taken (nextNotReached) and told
// NotReached.
BatchCounts runBatch(FileSource& source, const BatchTotals& expected, const std::string& password,
                     const BatchOptions& options);

} // namespace rewrite::batch
