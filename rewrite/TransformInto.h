#pragma once
// What a run with a password would make of a file, written into a new file: the original keeps
// its bytes, its times and its journal state. For a file that cannot be rewritten in place (a CD,
// a read-only share, no write permission), and for a first try that risks nothing.
//
// The new file appears whole or not at all, with the original's modification and access times, as a
// copy that keeps times has them. It is written under a temporary name in its own folder
// (temporaryNameFor), flushed, and only then given its name; the folder is flushed after. A failed
// or stopped call removes the temporary file. One that is killed leaves it behind, and the next
// call for the same new file removes it before it starts (unless a run still writes it).
//
// The original is read as the peek reads it (rewrite/Peek.h): under a shared lock, so that it is
// seen as one whole run left it, and refused where a cut-off run's journal says its bytes are not.

#include "platform/FileAccess.h"
#include "rewrite/Peek.h"
#include "rewrite/journal/Verdict.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace rewrite {

// A result that was not made. The original is unchanged whatever the cause, and nothing is left
// under the new file's name, except where outputLeft() says otherwise.
class TransformIntoError : public std::runtime_error {
public:
    enum class Cause {
        // The original could not be looked at as the peek looks (source() holds the peek's facts).
        Source,
        OutputExists,     // the new file's name is taken (taken() says by what): by a regular
                          // file, and no replacing was asked for; or by anything else, which
                          // is never replaced
        OutputIsSource,   // the new file's name is the original's own, or another name of it
        OutputInUse,      // another call is writing the same new file (its temporary file is locked)
        Create,           // the temporary file could not be made (the folder is missing, read-only,
                          // not a folder, not writable, the name too long, names a folder, ...)
        Write,            // a write failed (a full disk, a file-size limit, an I/O error)
        Flush,            // the new file's bytes (or its times) could not be confirmed on the disk
        Rename,           // the temporary file could not be given the new file's name
        FolderFlush,      // the new file has its name and its bytes are flushed, but the folder
                          // could not be flushed: the name may not outlast a power cut
        Stopped,          // the caller asked the call to stop
    };

    // With Cause::OutputExists: what has the new file's name.
    enum class Taken {
        RegularFile,   // replaced only where replacing is asked for
        // Never replaced, whatever is asked:
        Folder,
        Link,     // a symbolic link (on Windows, also a junction), never followed either
        Device,   // a character or block device
        Fifo,     // a named pipe
        Other,    // a socket, or anything else that is not a regular file
    };

    TransformIntoError(std::filesystem::path fileName, std::filesystem::path outputName, Cause cause,
                       std::string systemReason = {}, std::optional<PeekError> source = std::nullopt);
    // Cause::OutputExists, the name taken by `taken`.
    TransformIntoError(std::filesystem::path fileName, std::filesystem::path outputName, Taken taken);

    const std::filesystem::path& fileName() const noexcept { return fileName_; }
    const std::filesystem::path& outputName() const noexcept { return outputName_; }
    Cause cause() const noexcept { return cause_; }
    const std::string& systemReason() const noexcept { return systemReason_; }
    // With Cause::Source: why the original could not be read.
    const std::optional<PeekError>& source() const noexcept { return source_; }
    // Whether a file is left under the new file's name (only with FolderFlush).
    bool outputLeft() const noexcept { return cause_ == Cause::FolderFlush; }
    // With Cause::OutputExists: what has the new file's name.
    Taken taken() const noexcept { return taken_; }

private:
    std::filesystem::path fileName_;
    std::filesystem::path outputName_;
    Cause cause_;
    std::string systemReason_;
    std::optional<PeekError> source_;
    Taken taken_ = Taken::RegularFile;
};

struct TransformIntoOptions {
    // Replace a regular file under the new file's name (never the original, nor another name of it).
    bool replace = false;
    // Called after each run of bytes is written, with the bytes done so far and the total.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Polled between batches; true stops the call, which then removes what it wrote.
    std::function<bool()> stop;
    // How the temporary file is made; tests put a fault-injecting maker here.
    platform::FileOpener create = platform::createNewForUpdate;
    // How the original is opened, which file it is to be (peek.expected: a walk's or a look's) and
    // where the journals live, as for a peek. Without peek.expected, the original is the file its
    // name leads to when the call begins: one put in its place later is refused all the same
    // (PeekError::Cause::Replaced).
    PeekOptions peek;
    // Makes the new file's name durable by flushing its folder; calls that write into one folder
    // at once may share one flush (a batch does). Throws platform::FileError.
    std::function<void(const std::filesystem::path& folder)> syncFolder;
};

// The name the new file is written under until it is whole: a hidden name beside it, the same for
// every call for that new file, so that a call finds what a killed one left.
std::filesystem::path temporaryNameFor(const std::filesystem::path& outputName);

// Writes what TransformFile(fileName, password) would make of the file into the new file
// `outputName`, changing nothing of `fileName`, and returns the length written. `password` is left
// scrambled: callers hand over a copy they never reuse. Throws std::invalid_argument for an empty
// password or one longer than 4096 bytes (nothing opened or made), and TransformIntoError.
std::uint64_t transformInto(const std::filesystem::path& fileName, const std::filesystem::path& outputName,
                            std::string& password, const TransformIntoOptions& options = {});

// Copies the file `fileName` as it is into the new file `outputName`, as transformInto writes a
// result: whole or not at all, with the original's times, read as a look reads it (a file whose
// cut-off run left it partly rewritten is refused). Throws TransformIntoError.
std::uint64_t copyInto(const std::filesystem::path& fileName, const std::filesystem::path& outputName,
                       const TransformIntoOptions& options = {});

} // namespace rewrite
