#include "platform/FileAccess.h"

#include "platform/posix/Ownership.h"
#include "platform/posix/SystemErrors.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::retryInterrupted;
using posix::throwErrno;

FileIdentity identityFrom(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// An exclusive lock on the whole file, held by this open file description until it is closed.
// Open-file-description locks conflict between two opens of the same file even within one
// process, and are not dropped when some other descriptor of the file is closed.
void lockExclusively(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;   // to the end, however long the file grows
    if (retryInterrupted([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); }) == 0) {
        return;
    }
    if (errno == EAGAIN || errno == EACCES) {
        // Only a look holds a shared lock (lockShared): a peek still reading the file, its reader
        // stalled, say.
        struct flock held = lock;
        if (::fcntl(fd, F_OFD_GETLK, &held) == 0 && held.l_type == F_RDLCK) {
            throw FileError::inUseError("held by a peek at it that is still reading it");
        }
        throw FileError::inUseError("in use by another transform");
    }
    // A file system without such locks: a whole-file flock does the same job there.
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return;
        }
        if (errno == EWOULDBLOCK) {
            throw FileError::inUseError("in use by another transform");
        }
    }
    throwErrno(errno);
}

// A shared lock on the whole file, held by this open file description until it is closed: it
// keeps out the exclusive lock of a transform (lockExclusively), and is kept out by it.
void lockShared(int fd)
{
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (retryInterrupted([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); }) == 0) {
        return;
    }
    if (errno == EAGAIN || errno == EACCES) {
        throw FileError::inUseError("in use by another transform");
    }
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            return;
        }
        if (errno == EWOULDBLOCK) {
            throw FileError::inUseError("in use by another transform");
        }
    }
    throwErrno(errno);
}

class PosixFile final : public RandomAccessFile {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    std::uint64_t size() override
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            throwErrno(errno);
        }
        return static_cast<std::uint64_t>(st.st_size);
    }

    std::size_t readAt(std::uint64_t offset, std::span<char> buffer) override
    {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = retryInterrupted([&] {
                return ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
            });
            if (n < 0) {
                throwErrno(errno);
            }
            if (n == 0) {
                break;   // end of file
            }
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

    void writeAt(std::uint64_t offset, std::span<const char> data) override
    {
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = retryInterrupted([&] {
                return ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
            });
            if (n < 0) {
                throwErrno(errno, done);
            }
            if (n == 0) {
                throwErrno(EIO, done);
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void sync() override
    {
        if (retryInterrupted([&] { return ::fdatasync(fd_); }) != 0) {
            throwErrno(errno);
        }
    }

    void startWriteBack(std::uint64_t offset, std::uint64_t length) override
    {
#ifdef __linux__
        // Starts the writing without waiting for it; a failure only means sync() does it all.
        (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                                SYNC_FILE_RANGE_WRITE);
#else
        (void)offset;
        (void)length;
#endif
    }

    void startReadAhead(std::uint64_t offset, std::uint64_t length) override
    {
        (void)::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
    }

    // Reads name their offset (pread, ReadFile with an offset) and share no file position.
    bool readsFromAnyThread() const override { return true; }

    int descriptor() const noexcept { return fd_; }

    FileIdentity identity() override
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            throwErrno(errno);
        }
        return identityFrom(st);
    }

    std::optional<std::uint64_t> birthTime() override
    {
#ifdef STATX_BTIME
        struct statx stx {};
        if (::statx(fd_, "", AT_EMPTY_PATH, STATX_BTIME, &stx) != 0) {
            if (errno == ENOSYS) {
                return std::nullopt;   // a kernel without statx
            }
            throwErrno(errno);
        }
        if ((stx.stx_mask & STATX_BTIME) == 0) {
            return std::nullopt;   // the file system keeps none
        }
        return static_cast<std::uint64_t>(stx.stx_btime.tv_sec) * 1000000000u + stx.stx_btime.tv_nsec;
#else
        return std::nullopt;
#endif
    }

    void setTimes(const FileTimes& times) override
    {
        const auto timeOf = [](std::int64_t ns) {
            return timespec{.tv_sec = static_cast<time_t>(ns / 1'000'000'000), .tv_nsec = static_cast<long>(ns % 1'000'000'000)};
        };
        const timespec both[2] = {timeOf(times.accessed), timeOf(times.modified)};
        if (::futimens(fd_, both) != 0) {
            throwErrno(errno);
        }
    }

    void close() override
    {
        if (fd_ < 0) {
            return;
        }
        const int fd = fd_;
        fd_ = -1;
        // After close() the descriptor is gone whatever it returns, EINTR included.
        if (::close(fd) != 0 && errno != EINTR) {
            throwErrno(errno);
        }
    }

private:
    int fd_;
};

// Opens an existing regular file with `access` (O_RDONLY or O_RDWR), never creating or truncating
// it, nor following a link at the name's last part (O_NOFOLLOW). O_NONBLOCK keeps the open of a
// FIFO or device from hanging; such files are refused.
std::unique_ptr<PosixFile> openExisting(const std::filesystem::path& path, int access)
{
    const int fd = retryInterrupted(
        [&] { return ::open(path.c_str(), access | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
    if (fd < 0) {
        const int error = errno;
        // ELOOP is also a loop of links among the folders on the way: only a link at the name
        // itself is the refusal of a link.
        struct stat named {};
        if (error == ELOOP && ::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
            throw FileError::refusedError(FileError::Refusal::Link, "Is a symbolic link, which is not followed");
        }
        throwErrno(error);
    }
    auto file = std::make_unique<PosixFile>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throwErrno(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw FileError("Not a regular file");
    }
    // Back to ordinary blocking reads and writes for the regular file.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throwErrno(errno);
    }
    return file;
}

} // namespace

std::unique_ptr<RandomAccessFile> openExistingForUpdate(const std::filesystem::path& path)
{
    auto file = openExisting(path, O_RDWR);
    lockExclusively(file->descriptor());
    return file;
}

std::unique_ptr<RandomAccessFile> openExistingForReading(const std::filesystem::path& path)
{
    return openExisting(path, O_RDONLY);
}

std::unique_ptr<RandomAccessFile> openExistingForSharedReading(const std::filesystem::path& path)
{
    auto file = openExisting(path, O_RDONLY);
    lockShared(file->descriptor());
    return file;
}

std::unique_ptr<RandomAccessFile> createNewForUpdate(const std::filesystem::path& path)
{
    const int fd = retryInterrupted(
        [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600); });
    if (fd < 0) {
        throwErrno(errno);
    }
    auto file = std::make_unique<PosixFile>(fd);
    lockExclusively(fd);
    return file;
}

std::unique_ptr<RandomAccessFile> openPrivateForUpdate(const std::filesystem::path& path)
{
    // What the name is, before anything is opened: a FIFO or a device is never opened at all.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        throwErrno(errno);
    }
    const auto refuse = [&](const std::string& why) { throw FileError::unsafeError(posix::quotedPath(path) + why); };
    if (S_ISLNK(named.st_mode)) {
        refuse(" is a symbolic link");
    }
    if (!S_ISREG(named.st_mode)) {
        refuse(S_ISFIFO(named.st_mode) ? " is a FIFO, not a regular file" : " is not a regular file");
    }
    // Another user's file (one a run with sudo left, say) may not even open: what is wrong with it
    // is that it is not the user's, not that it cannot be read.
    if (const std::string why = posix::whyNotPrivate(named, path, false); !why.empty()) {
        throw FileError::unsafeError(why);
    }
    if (named.st_nlink != 1) {
        refuse(" has more than one name (hard links)");
    }
    const int fd = retryInterrupted(
        [&] { return ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0) {
        if (errno == ELOOP) {
            refuse(" is a symbolic link");
        }
        throwErrno(errno);
    }
    auto file = std::make_unique<PosixFile>(fd);
    // What was opened, which may have been put in the name's place meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throwErrno(errno);
    }
    if (!S_ISREG(st.st_mode) || st.st_dev != named.st_dev || st.st_ino != named.st_ino) {
        refuse(" was replaced while it was opened");
    }
    if (const std::string why = posix::whyNotPrivate(st, path, false); !why.empty()) {
        throw FileError::unsafeError(why);
    }
    if (st.st_nlink != 1) {
        refuse(" has more than one name (hard links)");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throwErrno(errno);
    }
    lockExclusively(fd);
    return file;
}

bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        throwErrno(errno);
    }
    // A file system without the flag (some network and FUSE file systems): a second name, made
    // only where there is none, then the first one removed. No moment without the file.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) != 0) {
            const int error = errno;
            ::unlink(to.c_str());
            throwErrno(error);
        }
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
        throwErrno(errno);
    }
    // Nor hard links (FAT, exFAT): a look first, then the rename. Only another program making the
    // name in between could be replaced.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throwErrno(errno);
    }
    return true;
}

bool isLink(const std::filesystem::path& path) noexcept
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<FileIdentity> identityOf(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return identityFrom(st);
}

std::optional<FileFacts> factsOf(const std::filesystem::path& path, std::error_code* error)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (error) {
            *error = std::error_code(errno, std::generic_category());
        }
        return std::nullopt;
    }
    return FileFacts{
        .identity = identityFrom(st),
        .regular = S_ISREG(st.st_mode),
        .size = static_cast<std::uint64_t>(st.st_size),
        .modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
        .links = static_cast<std::uint64_t>(st.st_nlink),
        .accessed = static_cast<std::int64_t>(st.st_atim.tv_sec) * 1'000'000'000 + st.st_atim.tv_nsec,
    };
}

namespace {
// Guards may overlap (runs on several threads); the last one out puts the first disposition back.
std::mutex gFileSizeGuardLock;
int gFileSizeGuards = 0;
struct sigaction gSavedFileSizeAction {};
} // namespace

FileSizeLimitIsAnError::FileSizeLimitIsAnError()
{
    const std::lock_guard<std::mutex> hold(gFileSizeGuardLock);
    if (gFileSizeGuards++ == 0) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &gSavedFileSizeAction);
    }
}

FileSizeLimitIsAnError::~FileSizeLimitIsAnError()
{
    const std::lock_guard<std::mutex> hold(gFileSizeGuardLock);
    if (--gFileSizeGuards == 0) {
        ::sigaction(SIGXFSZ, &gSavedFileSizeAction, nullptr);
    }
}

bool privateFilesRenameWhileOpen() noexcept
{
    return true;
}

std::filesystem::path::string_type sameNameKey(const std::filesystem::path& name)
{
    return name.lexically_normal().native();
}

} // namespace platform
