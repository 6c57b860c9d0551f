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
    Cause cause = Cause::Stopped;
    std::string reason{};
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

// Where the bytes of a new file come from: handed to `write` in order, a run at a time; the
// original's length is returned.
using Producer = std::function<std::uint64_t(const std::function<void(std::span<const char>)>& write)>;

// One new file made whole or not at all: its name checked, a killed call's leftovers cleared, the
// bytes written under the temporary name and flushed, the original's times given to it, then its
// name, then its folder flushed.
class NewFile {
public:
    // The original is the file `options.peek.expected` names, or the one its name leads to now:
    // the read takes that very file, and one put in its place meanwhile is refused, not read.
    NewFile(const fs::path& fileName, const fs::path& outputName, const TransformIntoOptions& options)
        : fileName_(fileName), outputName_(outputName), options_(options), peek_(options.peek)
    {
        if (!peek_.expected) {
            peek_.expected = platform::identityOf(fileName);
        }
        source_ = peek_.expected;
    }

    // How the original is read: as a look, of the file expected.
    const PeekOptions& peek() const { return peek_; }

    std::uint64_t make(const Producer& produce)
    {
        checkName();
        clearStray();
        create();
        const std::uint64_t length = fill(produce);
        commit();
        return length;
    }

private:
    [[noreturn]] void fail(Cause cause, std::string reason = {}) const
    {
        refuse(fileName_, outputName_, cause, std::move(reason));
    }
    [[noreturn]] void taken(TransformIntoError::Taken by) const { throw TransformIntoError(fileName_, outputName_, by); }

    // The new file's name is free, or a regular file that may be replaced, and not the original's.
    void checkName() const
    {
        const fs::path name = outputName_.filename();
        if (name.empty() || name == "." || name == "..") {
            taken(TransformIntoError::Taken::Folder);
        }
        std::error_code ec;
        const fs::file_status existing = fs::symlink_status(outputName_, ec);
        if (!fs::exists(existing)) {
            return;
        }
        if (source_ && platform::identityOf(outputName_) == source_) {
            fail(Cause::OutputIsSource);
        }
        const TransformIntoError::Taken by = takenAt(outputName_, existing);
        if (!options_.replace || by != TransformIntoError::Taken::RegularFile) {
            taken(by);
        }
    }

    // What a killed call left: removed, unless a call is writing it now (it holds it locked), or
    // unless it is, against all odds, the original itself.
    void clearStray() const
    {
        const fs::path temporary = temporaryNameFor(outputName_);
        std::error_code ec;
        const fs::file_status stray = fs::symlink_status(temporary, ec);
        if (!fs::exists(stray)) {
            return;
        }
        if (source_ && platform::identityOf(temporary) == source_) {
            fail(Cause::Create, "the temporary name " + text(temporary) + " is the original's");
        }
        if (fs::is_regular_file(stray)) {
            try {
                platform::openExistingForUpdate(temporary)->close();
            } catch (const platform::FileError& e) {
                if (e.inUse()) {
                    fail(Cause::OutputInUse);
                }
            }
        }
        if (!fs::is_directory(stray)) {
            fs::remove(temporary, ec);
        }
    }

    void create()
    {
        // From here what is under the temporary name is this call's, removed unless it is given its
        // name: not before, when it may be another call's.
        part_.emplace(temporaryNameFor(outputName_));
        try {
            part_->file = options_.create(temporaryNameFor(outputName_));
        } catch (const platform::FileError& e) {
            part_->keep();   // not ours to remove: it was never made by this call
            if (e.inUse()) {
                fail(Cause::OutputInUse);
            }
            fail(Cause::Create, e.what());
        }
    }

    std::uint64_t fill(const Producer& produce)
    {
        // A file-size limit met during the writes is a write error, not the end of the process.
        const platform::FileSizeLimitIsAnError sizeLimitIsAnError;
        std::uint64_t written = 0;
        try {
            const std::optional<platform::FileFacts> facts = platform::factsOf(fileName_);
            const std::uint64_t total = facts ? facts->size : 0;
            const std::uint64_t length = produce([&](std::span<const char> bytes) {
                if (options_.stop && options_.stop()) {
                    throw Stop{.cause = Cause::Stopped};
                }
                try {
                    part_->file->writeAt(written, bytes);
                } catch (const platform::FileError& e) {
                    throw Stop{.cause = Cause::Write, .reason = e.what()};
                }
                written += bytes.size();
                if (options_.progress) {
                    options_.progress(written, total);
                }
            });
            if (facts) {
                part_->file->setTimes({.accessed = facts->accessed, .modified = facts->modified});
            }
            part_->file->sync();
            return length;
        } catch (const PeekError& e) {
            part_->discard();
            throw TransformIntoError(fileName_, outputName_, Cause::Source, {}, e);
        } catch (const Stop& stop) {
            part_->discard();
            fail(stop.cause, stop.reason);
        } catch (const platform::FileError& e) {
            part_->discard();
            fail(Cause::Flush, e.what());
        }
    }

    // Commit point: until the rename, nothing is under the new file's name; after it, the whole
    // result is. The temporary file stays open (and locked) through it.
    void commit()
    {
        const fs::path temporary = temporaryNameFor(outputName_);
        try {
            if (options_.replace) {
                if (source_ && platform::identityOf(outputName_) == source_) {
                    part_->discard();
                    fail(Cause::OutputIsSource);
                }
                fs::rename(temporary, outputName_);
            } else if (!platform::renameWithoutReplacing(temporary, outputName_)) {
                part_->discard();
                std::error_code ec;
                taken(takenAt(outputName_, fs::symlink_status(outputName_, ec)));
            }
        } catch (const platform::FileError& e) {
            part_->discard();
            fail(Cause::Rename, e.what());
        } catch (const fs::filesystem_error& e) {
            part_->discard();
            fail(Cause::Rename, e.code().message());
        }
        part_->keep();
        // The result is whole under its name from here: a failure of the close tells of a file
        // flushed already, and only the folder's flush is left to confirm the name.
        try {
            part_->file->close();
        } catch (const platform::FileError&) {
        }
        try {
            const fs::path folder = folderOf(outputName_);
            options_.syncFolder ? options_.syncFolder(folder) : platform::syncFolder(folder);
        } catch (const platform::FileError& e) {
            fail(Cause::FolderFlush, e.what());
        }
    }

    const fs::path& fileName_;
    const fs::path& outputName_;
    const TransformIntoOptions& options_;
    PeekOptions peek_;
    std::optional<platform::FileIdentity> source_;   // to know the original under any other name
    std::optional<Temporary> part_;
};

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

std::uint64_t transformInto(const fs::path& fileName, const fs::path& outputName, std::string& password,
                            const TransformIntoOptions& options)
{
    cipher::checkFileKey(password, "transformInto");
    NewFile result(fileName, outputName, options);
    return result.make([&](const std::function<void(std::span<const char>)>& write) {
        return peekFile(fileName, password, std::numeric_limits<std::uint64_t>::max(), write, result.peek());
    });
}

std::uint64_t copyInto(const fs::path& fileName, const fs::path& outputName, const TransformIntoOptions& options)
{
    NewFile copy(fileName, outputName, options);
    return copy.make([&](const std::function<void(std::span<const char>)>& write) {
        return readAsItIs(fileName, write, copy.peek());
    });
}

} // namespace rewrite
