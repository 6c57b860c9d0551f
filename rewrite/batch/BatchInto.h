#pragma once
// Many files at once, each result into a new file: the files of a walk (rewrite/batch/Batch.h), each
// given the name of its result below a folder, the names checked together before anything is
// written, and the files done one after another by transformInto(), which leaves every original
// as it was. Facts out, as for a run in place: the front ends word them.
//
//   resultNamesInto() the files -> the name of each one's result below the folder, or why not
//   runBatchInto()    the files and their names -> one IntoOutcome each, told as each ends

#include "rewrite/batch/Batch.h"
#include "rewrite/TransformInto.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rewrite::batch {

// Where the results of `files` go below `folder`, or why they cannot all go there.
struct ResultNames {
    enum class Refusal {
        None,
        NoName,       // `file` has no name of its own to give its result ("..", "/")
        Clash,        // `file` and `other` would both go to `name`
        IsAFileToDo,  // `name`, the result of `file`, is `other`, a file to do (or another name of it)
    };
    Refusal refusal = Refusal::None;
    std::filesystem::path file;
    std::filesystem::path other;
    std::filesystem::path name;
    // Refusal::None: the result's name of each file, in the order of `files`.
    std::vector<std::filesystem::path> names;
};

// A file named goes to `folder` under its own name; a file found below a folder named goes there
// under its path relative to that folder (`named` as given to walkNamed). Two results on one name
// (on Windows, names that differ in case only) are refused, as is a result whose name is already
// that of one of `files`: writing it would replace a file before its turn. Changes nothing.
ResultNames resultNamesInto(const std::vector<BatchFile>& files, const std::vector<std::filesystem::path>& named,
                            const std::filesystem::path& folder);

// What became of one file.
struct IntoOutcome {
    enum class Kind {
        Written,            // its result is whole under `output`, flushed; the file is unchanged
        Failed,             // no result: `error` says why (without it, `unexpected`); nothing is
                            // left under `output` unless error->outputLeft()
        Stopped,            // a request to stop came while it was written: nothing is left under
                            // `output`, and its temporary file is removed
        ChangedSinceLook,   // at its turn it was not the file looked at (`now`; empty when gone)
        NotReached,         // a request to stop came before its turn
    };
    Kind kind = Kind::Written;
    std::size_t index = 0;
    std::filesystem::path path;
    std::filesystem::path output;
    std::uint64_t size = 0;
    std::optional<TransformIntoError> error;
    std::string unexpected;
    std::optional<FileStamp> now;
};

struct IntoCounts {
    std::size_t written = 0;
    std::size_t failed = 0;
    std::size_t stopped = 0;
    std::size_t changedSinceLook = 0;
    std::size_t notReached = 0;
    bool stopRequested = false;
};

struct BatchIntoOptions {
    // Replace a regular file under a result's name (never one of the files to do).
    bool replace = false;
    // The folder that takes the results: the folders between it and a result are made as needed.
    // Empty: none is made (a result's folder must exist).
    std::filesystem::path folder;
    // Polled between files and while a file is written; true writes no further file.
    std::function<bool()> stop;
    // Told each file's outcome, in the order of the list; every file is told once.
    std::function<void(const IntoOutcome&)> fileDone;
    // Told how far the batch has got, after each file and as a file's bytes are written.
    std::function<void(const BatchProgress&)> progress;
    // Passed to each file's transformInto (tests put a fault-injecting maker here).
    platform::FileOpener create = platform::createNewForUpdate;
    PeekOptions peek;
};

// Writes the result of each of `files` with `password` (only read) into `outputs` (one each, as
// resultNamesInto gave them), one file after another on the calling thread. A result's folders
// below `options.folder` are made as needed at its turn, readable by their owner alone like the
// results themselves (a result of a decode is the plain file). Throws
// std::invalid_argument for a password transformInto refuses, or when the lists differ in length,
// before anything is written.
IntoCounts runBatchInto(const std::vector<BatchFile>& files, const std::vector<std::filesystem::path>& outputs,
                        const std::string& password, const BatchIntoOptions& options);

} // namespace rewrite::batch
