#pragma once
// Raw, in-place access to one existing file: what the file transform needs of the operating system.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>

namespace platform {

// A failed file operation. what() is the operating system's own reason ("No such file or
// directory", "Access is denied."), without the file's name: callers add the context.
class FileError : public std::runtime_error {
public:
    // Where the system's refusal to open a file for a rewrite says more than its own text.
    enum class Refusal {
        None,
        // Writing was refused although the file is not read-only and its permissions let this
        // user change it: a guard of the system's keeps this program from changing it (on
        // Windows: Windows Security's Controlled folder access, or another security program).
        Guarded,
        // Another program has the file open and lets no one else write it meanwhile (on Windows:
        // a sharing violation, which cannot tell another program from another transform). Also
        // inUse().
        OpenElsewhere,
        // The name is a symbolic link (on Windows, a symbolic link or a junction: a reparse point
        // that names another file), which the open does not follow: a name that a walk found as a
        // file, or that a look read, is not to lead elsewhere by the time it is opened.
        Link,
    };

    explicit FileError(const std::string& reason, std::size_t bytesDone = 0)
        : std::runtime_error(reason), bytesDone_(bytesDone) {}

    // The open failed because another transform (or, on Windows, another writer) holds the file.
    static FileError inUseError(const std::string& reason)
    {
        FileError error(reason);
        error.inUse_ = true;
        return error;
    }
    // The open was refused as `refusal` says; `reason` is the system's own text.
    static FileError refusedError(Refusal refusal, const std::string& reason)
    {
        FileError error(reason);
        error.refusal_ = refusal;
        error.inUse_ = refusal == Refusal::OpenElsewhere;
        return error;
    }
    // What was found cannot be trusted: someone other than the user could have put it there or
    // changed it (see openPrivateForUpdate, checkPrivateFolder). The reason names the path and
    // says why.
    static FileError unsafeError(const std::string& reason)
    {
        FileError error(reason);
        error.unsafe_ = true;
        return error;
    }
    // For a failed write: how many bytes from the start of the data reached the file before it
    // failed. The rest did not.
    std::size_t bytesDone() const noexcept { return bytesDone_; }
    // Another transform holds the file (see openExistingForUpdate).
    bool inUse() const noexcept { return inUse_; }
    // The file or folder cannot be trusted (see unsafeError).
    bool unsafe() const noexcept { return unsafe_; }
    // What the refusal of an open was, where the system tells more (see Refusal).
    Refusal refusal() const noexcept { return refusal_; }

private:
    std::size_t bytesDone_;
    bool inUse_ = false;
    bool unsafe_ = false;
    Refusal refusal_ = Refusal::None;
};

// Which file an open file or a path is, whatever name reached it: device and inode on POSIX,
// volume serial number and file index on Windows.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// When a file was last read and last written, in the system's own units (nanoseconds since 1970 on
// POSIX, 100-ns ticks since 1601 on Windows), as FileFacts gives them.
struct FileTimes {
    std::int64_t accessed = 0;
    std::int64_t modified = 0;
};

// One file opened for reading and writing of raw bytes, its contents kept.
// Every member reports failure by throwing FileError.
class RandomAccessFile {
public:
    virtual ~RandomAccessFile() = default;

    // The file's length in bytes.
    virtual std::uint64_t size() = 0;

    // Reads up to buffer.size() bytes at `offset`, retrying until the buffer is full or the end of
    // the file is reached; returns the number of bytes read (less than asked only at the end).
    virtual std::size_t readAt(std::uint64_t offset, std::span<char> buffer) = 0;

    // Writes all of `data` at `offset`. On failure the FileError's bytesDone() says how many of
    // the first bytes reached the file.
    virtual void writeAt(std::uint64_t offset, std::span<const char> data) = 0;

    // Makes what was written durable: returns once the data is on the disk (fdatasync,
    // FlushFileBuffers).
    virtual void sync() = 0;

    // A hint that [offset, offset + length) is written and may go to the disk now, so that a later
    // sync() finds less to wait for. Never required for correctness; does nothing by default.
    virtual void startWriteBack(std::uint64_t offset, std::uint64_t length)
    {
        (void)offset;
        (void)length;
    }

    // Whether readAt may be called from a second thread while this one writes elsewhere in the
    // file. Only then does a run read ahead on a second thread.
    virtual bool readsFromAnyThread() const { return false; }

    // A hint that [offset, offset + length) will be read soon and may be read ahead now. Never
    // required for correctness; does nothing by default.
    virtual void startReadAhead(std::uint64_t offset, std::uint64_t length)
    {
        (void)offset;
        (void)length;
    }

    // The file's identity.
    virtual FileIdentity identity() = 0;

    // When the file was made, in the system's own units (nanoseconds on Linux, 100-nanosecond
    // ticks on Windows), or nothing where the file system keeps no such time. It tells apart two
    // files that had one identity one after the other: a file deleted, and a new one given its
    // inode. Throws FileError.
    virtual std::optional<std::uint64_t> birthTime() { return std::nullopt; }

    // Gives the file these times, as a copy that keeps another file's times does. Throws FileError.
    virtual void setTimes(const FileTimes& times) = 0;

    // Closes the file, reporting a failure the system only tells at close. Calling it again, or
    // destroying the object without it, is allowed; the destructor closes quietly.
    virtual void close() = 0;
};

// The opens of an existing file below follow no link at the name's last part: a name that is a
// symbolic link (on Windows, a symbolic link or a junction) is refused with Refusal::Link, so that
// a link put in the place of a file between a look at it and its open never takes the run to the
// file the link names. A named link that is to be followed is resolved by its caller first (the
// folders on the way to the name are followed as ever).

// Opens an existing regular file for reading and writing without creating or truncating it, and
// holds an exclusive lock on it until it is closed, so a second opener (through any other name,
// from this process or another) fails with inUse(). Throws FileError when the file does not
// exist, is a link, is not a regular file, cannot be opened or is in use; on Windows its
// refusal() says when a guard refused a file this user may change, or another program has it
// open.
std::unique_ptr<RandomAccessFile> openExistingForUpdate(const std::filesystem::path& path);

// Opens an existing regular file for reading only, without a lock: a transform may hold the file
// meanwhile, and this open stands in no transform's way. writeAt and sync fail on it. Throws
// FileError when the file does not exist, is a link, is not a regular file or cannot be opened.
std::unique_ptr<RandomAccessFile> openExistingForReading(const std::filesystem::path& path);

// Opens an existing regular file for reading only, holding a shared lock until it is closed: a
// look at a file's bytes that must see them as one whole run left them. It fails with inUse()
// while a transform holds the file (openExistingForUpdate), and a transform that starts while it
// is open fails with inUse() in turn; other readers share it. writeAt and sync fail on it. Throws
// FileError when the file does not exist, is a link, is not a regular file, cannot be opened or is
// in use.
std::unique_ptr<RandomAccessFile> openExistingForSharedReading(const std::filesystem::path& path);

// Creates a new regular file that only its owner may read and write (mode 0600 on POSIX), opened
// and locked as openExistingForUpdate does; it can be renamed while it is open, and stays locked
// under its new name. Throws FileError when it exists already (a link included, which is not
// followed) or cannot be made.
std::unique_ptr<RandomAccessFile> createNewForUpdate(const std::filesystem::path& path);

// Opens an existing file of the program's own (a crash journal) as openExistingForUpdate does,
// trusting only what the user alone could have made: a link is not followed, a FIFO or a device is
// refused without being opened, and the file must belong to the user, be writable by no one else
// (on Windows: no access entry lets another account write it) and have no other name (a hard
// link). Throws FileError, with unsafe() when one of these does not hold.
std::unique_ptr<RandomAccessFile> openPrivateForUpdate(const std::filesystem::path& path);

// Whether the name `path` is itself a link (not followed): a symbolic link, or on Windows a reparse
// point that stands for another name (a symbolic link, a junction). False when it cannot be looked
// at. Never throws.
bool isLink(const std::filesystem::path& path) noexcept;

// The identity of the file at `path` (links followed), or nothing when it cannot be found.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

// What a walk over many files needs of one, taken in one look at it (links followed).
struct FileFacts {
    FileIdentity identity;
    bool regular = false;   // a regular file (not a folder, a device, a FIFO, ...)
    std::uint64_t size = 0;
    // The last write time, in the system's own units (nanoseconds since 1970 on POSIX, 100-ns
    // ticks since 1601 on Windows): only ever compared with another taken the same way.
    std::int64_t modified = 0;
    // How many names the file has (more than one: it has hard links).
    std::uint64_t links = 1;
    // The last read time, in the same units as `modified`.
    std::int64_t accessed = 0;
};

// The facts of the file at `path` (links followed), or nothing when it cannot be looked at (then
// `error`, when given, holds the system's reason).
std::optional<FileFacts> factsOf(const std::filesystem::path& path, std::error_code* error = nullptr);

// Gives the file `from` the name `to`, in one step, unless `to` exists already (a link included,
// which is not followed): then nothing is renamed and the call returns false. Both names must be
// on one file system. Not durable until the folder is synced (platform::syncFolder). Throws
// FileError for any other failure. A file open through createNewForUpdate may be renamed.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// While one lives, exceeding the file-size limit (RLIMIT_FSIZE) is an ordinary write error
// (EFBIG) instead of a signal that ends the process. Nothing to do on Windows.
class FileSizeLimitIsAnError {
public:
    FileSizeLimitIsAnError();
    ~FileSizeLimitIsAnError();
    FileSizeLimitIsAnError(const FileSizeLimitIsAnError&) = delete;
    FileSizeLimitIsAnError& operator=(const FileSizeLimitIsAnError&) = delete;
};

// Whether a file opened with openPrivateForUpdate may be renamed while it is open (not on Windows,
// where it is opened without leave to be deleted or renamed meanwhile).
bool privateFilesRenameWhileOpen() noexcept;

// The form of a name under which the system takes two names for one: the name itself, or on
// Windows the name with its letters in one case, where names that differ in case only are one.
std::filesystem::path::string_type sameNameKey(const std::filesystem::path& name);

// How the file transform opens files; tests put a fault-injecting opener here.
using FileOpener = std::function<std::unique_ptr<RandomAccessFile>(const std::filesystem::path&)>;

} // namespace platform
