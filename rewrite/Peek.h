#pragma once
// A look at what a run with a password would make of a file, changing nothing: the first bytes of
// its result, or stretches of it anywhere in the file (its end, a few samples across it), computed
// in memory from the same bytes of the file. The key stream depends on the file's
// whole length (its chunk length), so those are exactly the first bytes a whole run would leave.
//
// A look writes nothing, keeps no journal and leaves the file's bytes and modification time as
// they were. It holds a shared lock on the file while it reads (platform::openExistingForSharedReading),
// so it sees the bytes as one whole run left them: a run in progress refuses the look, and a run
// that starts during the look is refused as in use. A file whose journal says an earlier run was
// cut off part way holds bytes that are not one whole run's: the look refuses it too.

#include "platform/FileAccess.h"
#include "rewrite/journal/Verdict.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace rewrite {

namespace journal {
class JournalStore;
}

// A look that could not be had. It holds the facts; the front ends word them. Nothing was changed.
class PeekError : public std::runtime_error {
public:
    enum class Cause {
        Open,      // the file could not be opened (missing, a folder, access denied, ...)
        InUse,     // a run holds the file, or its journal (verdict() then says so): its bytes are changing
        Read,      // a read failed (systemReason()), or the file ended early (no reason)
        Resized,   // another program made the file shorter or longer during the look
        // The file has a journal that a run would act on before anything else, or refuse it for
        // (verdict(): a cut-off run pending, a journal that no longer matches, is damaged, cannot
        // be trusted or names its path only): its bytes may not be one whole run's.
        Journal,
        // The name no longer leads to the file the caller expected (PeekOptions::expected): another
        // file, or a link, was put in its place. Nothing was read.
        Replaced,
    };

    PeekError(std::filesystem::path fileName, Cause cause, std::string systemReason = {},
              std::optional<journal::Verdict> verdict = std::nullopt);

    const std::filesystem::path& fileName() const noexcept { return fileName_; }
    Cause cause() const noexcept { return cause_; }
    // As the system gave it; empty when it gave none.
    const std::string& systemReason() const noexcept { return systemReason_; }
    const std::optional<journal::Verdict>& verdict() const noexcept { return verdict_; }

private:
    std::filesystem::path fileName_;
    Cause cause_;
    std::string systemReason_;
    std::optional<journal::Verdict> verdict_;
};

struct PeekOptions {
    // How the file is opened; the default takes the shared lock, and refuses a name that is a link
    // (platform::FileError::Refusal::Link: Cause::Open).
    platform::FileOpener open = platform::openExistingForSharedReading;
    // The file the name is to lead to, as a walk or an earlier look found it: right after the open,
    // before anything is read, a file of another identity (or a link in its place) is refused with
    // Cause::Replaced. Empty: whatever file the name leads to is taken.
    std::optional<platform::FileIdentity> expected{};
    // Where the journals live; empty for the per-user state folder (platform::stateFolder()).
    std::shared_ptr<journal::JournalStore> journalStore;
    // Bytes per read, rounded down to whole chunks (at least one); 0 for the default of about 1 MiB.
    std::size_t batchBytes = 0;
};

// A file's first bytes, as they are and as a run with the password would leave them.
struct FirstBytes {
    std::uint64_t fileLength = 0;
    platform::FileIdentity identity;   // of the file that was looked at (PeekOptions::expected)
    std::string now;     // the file's first bytes: as many as asked for, or the whole file
    std::string after;   // the same bytes as the run would leave them
};

// Hands `sink` the first `count` bytes of what TransformFile(fileName, password) would make of the
// file (the whole of it when it is shorter), in order, a batch at a time, and returns the file's
// length. `password` is left scrambled: callers hand over a copy they never reuse. The file stays
// locked (shared) until the call returns, so a slow sink stands in the way of a run that long.
// Throws std::invalid_argument for an empty password or one longer than 4096 bytes (nothing
// opened), PeekError when the look cannot be had, and what `sink` throws.
std::uint64_t peekFile(const std::filesystem::path& fileName, std::string& password, std::uint64_t count,
                       const std::function<void(std::span<const char> after)>& sink, const PeekOptions& options = {});

// Hands `sink` the whole file as it is, in order, a batch at a time, read as a look reads (under a
// shared lock, and refused where a cut-off run's journal says its bytes are not one whole run's),
// and returns its length. Throws PeekError, and what `sink` throws.
std::uint64_t readAsItIs(const std::filesystem::path& fileName, const std::function<void(std::span<const char> bytes)>& sink,
                         const PeekOptions& options = {});

// The first `count` bytes of the file (or all of it), as they are and as the run would leave them.
// Throws as peekFile does.
FirstBytes peekFirstBytes(const std::filesystem::path& fileName, std::string& password, std::size_t count,
                          const PeekOptions& options = {});

// A stretch of a file to look at: `count` bytes from `offset`, cut at the file's end.
struct PeekRange {
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
};

// A stretch of the file as it is and as the run would leave it.
struct PeekedRange {
    std::uint64_t offset = 0;
    std::string now;
    std::string after;
};

struct PeekedRanges {
    std::uint64_t fileLength = 0;
    // Of the file that was looked at: what a run that rests on this look expects to open
    // (TransformOptions::expected).
    platform::FileIdentity identity{};
    std::vector<PeekedRange> ranges{};   // one for each stretch asked for, in the same order
};

// The stretches that `plan` names, given the file's length, as they are and as the run would leave
// them: all read in one look, under one lock, so that they are of one and the same file. A stretch
// that starts at or past the end is empty. Throws as peekFile does.
PeekedRanges peekRanges(const std::filesystem::path& fileName, std::string& password,
                        const std::function<std::vector<PeekRange>(std::uint64_t fileLength)>& plan,
                        const PeekOptions& options = {});

// The stretches that `plan` names, as they are, read in one look as peekRanges() reads them, so that
// what a run with each of several passwords would make of them is had without reading the file
// again: each stretch is read from a longest chunk before it, where the key of any password's
// chunk starts.
class PeekedBytes {
public:
    std::uint64_t fileLength() const noexcept { return length_; }
    // The file that was read (PeekedRanges::identity).
    const platform::FileIdentity& identity() const noexcept { return identity_; }
    // What a run with `password` would leave of the stretches, as peekRanges() gives them.
    // `password` is left scrambled. Throws std::invalid_argument for a password no file can be
    // transformed with.
    PeekedRanges as(std::string& password) const;

private:
    friend PeekedBytes peekBytes(const std::filesystem::path& fileName,
                                 const std::function<std::vector<PeekRange>(std::uint64_t fileLength)>& plan,
                                 const PeekOptions& options);
    std::uint64_t length_ = 0;
    platform::FileIdentity identity_;
    std::vector<PeekRange> ranges_;     // cut at the file's end
    std::vector<std::uint64_t> from_;   // where the bytes read for each stretch start
    std::vector<std::string> bytes_;
};

// Reads the stretches `plan` names, with the checks and the lock of a look. Throws as peekFile does.
PeekedBytes peekBytes(const std::filesystem::path& fileName,
                      const std::function<std::vector<PeekRange>(std::uint64_t fileLength)>& plan,
                      const PeekOptions& options = {});

} // namespace rewrite
