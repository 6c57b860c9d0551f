#pragma once
// The passes of one run over the user's file. The forward pass rewrites it batch by batch, from a
// window boundary to its end, entering each window only once the journal's record of it is on the
// disk. The put-back undoes that from where a run stopped, last batch first, so that at every
// moment the transformed bytes are one run from the start of the file. How a run ends (done, put
// back, partly transformed up to an exact offset, or unknown) is decided in one place, end().

#include "rewrite/Layout.h"
#include "rewrite/RunContext.h"
#include "rewrite/TransformFile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rewrite {

class RunJournal;

// Why the forward pass stopped before the end of the file, and how far it had got: [0, done) is
// rewritten, and of the batch at `done` the first `landed` bytes reached the file (their
// transformed form is still in the pass's buffer). `lengthNow` is the file's length then.
struct Interruption {
    FileTransformError::Cause cause;
    FileTransformError::Detail detail = FileTransformError::Detail::None;
    std::string systemReason;
    std::uint64_t done = 0;
    std::size_t landed = 0;
    std::uint64_t lengthNow = 0;
    // Set when it was the journal's record that could not be written (cause Write).
    std::optional<journal::JournalFailure> journalFailure = std::nullopt;
};

// How a run ends.
struct Ending {
    enum class Kind {
        Transformed,   // every byte rewritten and on the disk
        Stopped,       // stopped part way: what was rewritten goes back, as far as it can
        Unknown,       // the disk cannot confirm what reached it: the journal stays for a later run
    };
    Kind kind = Kind::Transformed;
    Interruption interruption;   // Stopped: why and where; Unknown: why, and `done` to report
};

class Pass {
public:
    Pass(const RunContext& run, RunJournal& journal);

    // A new run: its journal, then the forward pass from the start. `key` is the key of the file
    // pass and leaves advanced to the end.
    void runFromStart(std::string& key);
    // The forward pass from `from` (a window boundary), `key` being the key at `from`; then the
    // run ends.
    void runFrom(std::string& key, std::uint64_t from);

    // The one place where a run ends: returns when the file is wholly transformed and on the
    // disk, and otherwise throws the FileTransformError that says what became of it.
    void end(const Ending& ending);

    // This run carries on an earlier, cut-off run of `earlier`: how it ends is told against the
    // file as it was before that run, and names it.
    void onBehalfOf(RunKind earlier) noexcept { earlier_ = earlier; }

    // The interruption of a file whose length another program changed, as its length is now.
    Interruption resized(std::uint64_t done, std::size_t landed);

private:
    struct PutBack;

    std::optional<Interruption> forward(std::string& key, std::uint64_t from);
    std::optional<Interruption> enterWindow(std::uint64_t offset);
    std::optional<Interruption> rewriteBatch(ByteRange batch, std::string& key);
    std::optional<Interruption> lengthChanged(std::uint64_t done, std::size_t landed);
    Interruption resizedTo(std::uint64_t lengthNow, std::uint64_t done, std::size_t landed) const;
    Interruption stopped(std::uint64_t done) const;
    Interruption journalNotWritten(std::uint64_t done) const;
    // The interruption at `done` when the system failed with `e`.
    Interruption failed(FileTransformError::Cause cause, const platform::FileError& e, std::uint64_t done,
                        std::size_t landed = 0) const;
    // The error that says what became of the file, stopped for `why`.
    FileTransformError failure(const Interruption& why, FileTransformError::FileState state,
                               std::uint64_t transformedUpTo) const;
    StopRequest stopRequest() const;

    PutBack putBack(const Interruption& interruption);
    // Whether a stop at the file's end was followed by a put-back that put nothing back: the file
    // is then wholly transformed.
    bool nothingPutBack(const Interruption& why, const PutBack& back) const;
    void putBackBatch(ByteRange batch, std::uint64_t& transformedUpTo);
    void enterWindowBack(std::uint64_t start);
    void writeBack(std::uint64_t start, std::span<const char> original, std::span<const char> transformed,
                   std::uint64_t& transformedUpTo);

    const RunContext& run_;
    RunJournal& journal_;
    std::vector<char> buffer_;   // one batch
    std::optional<RunKind> earlier_;
};

} // namespace rewrite
