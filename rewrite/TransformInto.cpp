#include "rewrite/TransformInto.h"

#include "cipher/FileKeyStream.h"
#include "platform/StateFolder.h"

#include <limits>
#include <system_error>

namespace rewrite {

namespace {

namespace fs = std::filesystem;
using Cause = TransformIntoError::Cause;

std::string text(const fs::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::string summary(const fs::path& fileName, const fs::path& outputName, Cause cause, const std::string& reason)
{
    std::string said = "result of " + text(fileName) + " into " + text(outputName) + " not made: cause " +
                       std::to_string(static_cast<int>(cause));
    if (!reason.empty()) {
        said += ": " + reason;
    }
    return said;
}

fs::path folderOf(const fs::path& path)
{
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// A failed write, a stop or a failed flush inside the sink: carried out of the look as it is.
struct Stop {
    Cause cause;
    std::string reason;
};

// The temporary file, removed unless it was given its name.
class Temporary {
public:
    explicit Temporary(fs::path path) : path_(std::move(path)) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() { discard(); }

    void keep() { kept_ = true; }
    void discard() noexcept
    {
        if (kept_) {
            return;
        }
        kept_ = true;
        if (file) {
            try {
                file->close();
            } catch (...) {
            }
        }
        std::error_code ec;
        fs::remove(path_, ec);
    }

    std::unique_ptr<platform::RandomAccessFile> file;

private:
    fs::path path_;
    bool kept_ = false;
};

[[noreturn]] void refuse(const fs::path& fileName, const fs::path& outputName, Cause cause, std::string reason)
{
    throw TransformIntoError(fileName, outputName, cause, std::move(reason));
}

// What `status` (of a name, its link not followed) says has that name.
TransformIntoError::Taken takenBy(const fs::file_status& status)
{
    using Taken = TransformIntoError::Taken;
    switch (status.type()) {
    case fs::file_type::regular: return Taken::RegularFile;
    case fs::file_type::directory: return Taken::Folder;
    case fs::file_type::symlink: return Taken::Link;
    case fs::file_type::block:
    case fs::file_type::character: return Taken::Device;
    case fs::file_type::fifo: return Taken::Fifo;
    default: return Taken::Other;
    }
}

// Windows' junctions are no symbolic links to the standard library, which follows them: the
// system says what the name is.
TransformIntoError::Taken takenAt(const fs::path& name, const fs::file_status& status)
{
    if (platform::isLink(name)) {
        return TransformIntoError::Taken::Link;
    }
    return takenBy(status);
}

} // namespace

TransformIntoError::TransformIntoError(fs::path fileName, fs::path outputName, Cause cause, std::string systemReason,
                                       std::optional<PeekError> source)
    : std::runtime_error(summary(fileName, outputName, cause, source ? source->what() : systemReason)),
      fileName_(std::move(fileName)), outputName_(std::move(outputName)), cause_(cause),
      systemReason_(std::move(systemReason)), source_(std::move(source))
{
}

TransformIntoError::TransformIntoError(fs::path fileName, fs::path outputName, Taken taken)
    : std::runtime_error(summary(fileName, outputName, Cause::OutputExists,
                                 "taken by " + std::to_string(static_cast<int>(taken)))),
      fileName_(std::move(fileName)), outputName_(std::move(outputName)), cause_(Cause::OutputExists), taken_(taken)
{
}

fs::path temporaryNameFor(const fs::path& outputName)
{
    fs::path name = outputName.filename();
    return folderOf(outputName) / (fs::path(".") += name += fs::path(".brindlemox-part"));
}

namespace {

// What one call works with: its names, its options, and the original's identity (to know it under
// any other name).
struct Call {
    const fs::path& fileName;
    const fs::path& outputName;
    const TransformIntoOptions& options;
    std::optional<platform::FileIdentity> source;

    [[noreturn]] void fail(Cause cause, std::string reason = {}) const
    {
        refuse(fileName, outputName, cause, std::move(reason));
    }
    [[noreturn]] void taken(TransformIntoError::Taken by) const { throw TransformIntoError(fileName, outputName, by); }
};

// The new file's name is free, or a regular file that may be replaced, and not the original's.
void checkOutputName(const Call& call)
{
    const fs::path& outputName = call.outputName;
    if (outputName.filename().empty() || outputName.filename() == "." || outputName.filename() == "..") {
        call.taken(TransformIntoError::Taken::Folder);
    }
    std::error_code ec;
    const fs::file_status existing = fs::symlink_status(outputName, ec);
    if (!fs::exists(existing)) {
        return;
    }
    if (call.source && platform::identityOf(outputName) == call.source) {
        call.fail(Cause::OutputIsSource);
    }
    const TransformIntoError::Taken by = takenAt(outputName, existing);
    if (!call.options.replace || by != TransformIntoError::Taken::RegularFile) {
        call.taken(by);
    }
}

// What a killed call left under `temporary`: removed, unless a call is writing it now (it holds it
// locked), or unless it is, against all odds, the original itself.
void clearWhatAKilledCallLeft(const Call& call, const fs::path& temporary)
{
    std::error_code ec;
    const fs::file_status stray = fs::symlink_status(temporary, ec);
    if (!fs::exists(stray)) {
        return;
    }
    if (call.source && platform::identityOf(temporary) == call.source) {
        call.fail(Cause::Create, "the temporary name " + text(temporary) + " is the original's");
    }
    if (fs::is_regular_file(stray)) {
        try {
            platform::openExistingForUpdate(temporary)->close();
        } catch (const platform::FileError& e) {
            if (e.inUse()) {
                call.fail(Cause::OutputInUse);
            }
        }
    }
    if (!fs::is_directory(stray)) {
        fs::remove(temporary, ec);
    }
}

// The whole result written into `part` and flushed; returns the original's length. What was
// written is removed when it fails.
std::uint64_t writeResult(const Call& call, Temporary& part, std::string& password, const PeekOptions& peek)
{
    // A file-size limit met during the writes is a write error, not the end of the process.
    const platform::FileSizeLimitIsAnError sizeLimitIsAnError;
    const TransformIntoOptions& options = call.options;
    std::uint64_t written = 0;
    try {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(call.fileName, ec);
        const std::uint64_t total = ec ? 0 : size;
        const std::uint64_t length = peekFile(
            call.fileName, password, std::numeric_limits<std::uint64_t>::max(),
            [&](std::span<const char> after) {
                if (options.stop && options.stop()) {
                    throw Stop{Cause::Stopped, {}};
                }
                try {
                    part.file->writeAt(written, after);
                } catch (const platform::FileError& e) {
                    throw Stop{Cause::Write, e.what()};
                }
                written += after.size();
                if (options.progress) {
                    options.progress(written, total);
                }
            },
            peek);
        part.file->sync();
        return length;
    } catch (const PeekError& e) {
        part.discard();
        throw TransformIntoError(call.fileName, call.outputName, Cause::Source, {}, e);
    } catch (const Stop& stop) {
        part.discard();
        call.fail(stop.cause, stop.reason);
    } catch (const platform::FileError& e) {
        part.discard();
        call.fail(Cause::Flush, e.what());
    }
}

// Gives the whole result in `part` the new file's name, then flushes its folder.
void giveItsName(const Call& call, Temporary& part, const fs::path& temporary)
{
    const fs::path& outputName = call.outputName;
    // Commit point: until the rename, nothing is under the new file's name; after it, the whole
    // result is. The temporary file stays open (and locked) through it.
    try {
        if (call.options.replace) {
            if (call.source && platform::identityOf(outputName) == call.source) {
                part.discard();
                call.fail(Cause::OutputIsSource);
            }
            fs::rename(temporary, outputName);
        } else if (!platform::renameWithoutReplacing(temporary, outputName)) {
            part.discard();
            std::error_code ec;
            call.taken(takenAt(outputName, fs::symlink_status(outputName, ec)));
        }
    } catch (const platform::FileError& e) {
        part.discard();
        call.fail(Cause::Rename, e.what());
    } catch (const fs::filesystem_error& e) {
        part.discard();
        call.fail(Cause::Rename, e.code().message());
    }
    part.keep();
    try {
        part.file->close();
        platform::syncFolder(folderOf(outputName));
    } catch (const platform::FileError& e) {
        call.fail(Cause::FolderFlush, e.what());
    }
}

} // namespace

std::uint64_t transformInto(const fs::path& fileName, const fs::path& outputName, std::string& password,
                            const TransformIntoOptions& options)
{
    if (password.empty()) {
        throw std::invalid_argument("transformInto: the password is empty");
    }
    if (password.size() > cipher::kLongestChunk) {
        throw std::invalid_argument("transformInto: the password is longer than 4096 bytes");
    }
    // The original's identity: the peek then reads that very file (or the one the caller
    // expects), and one put in its place meanwhile is refused, not read.
    PeekOptions peek = options.peek;
    if (!peek.expected) {
        peek.expected = platform::identityOf(fileName);
    }
    const Call call{.fileName = fileName, .outputName = outputName, .options = options, .source = peek.expected};
    checkOutputName(call);
    const fs::path temporary = temporaryNameFor(outputName);
    clearWhatAKilledCallLeft(call, temporary);

    Temporary part(temporary);
    try {
        part.file = options.create(temporary);
    } catch (const platform::FileError& e) {
        part.keep();   // not ours to remove: it was never made by this call
        call.fail(e.inUse() ? Cause::OutputInUse : Cause::Create, e.inUse() ? std::string() : e.what());
    }
    const std::uint64_t length = writeResult(call, part, password, peek);
    giveItsName(call, part, temporary);
    return length;
}

} // namespace rewrite
