#include "platform/FileAccess.h"

#include "platform/win32/Ownership.h"
#include "platform/win32/SystemErrors.h"
#include "platform/win32/WindowsText.h"

#include <windows.h>

#include <algorithm>
#include <optional>

namespace platform {

namespace {

using win32::throwWindowsError;

FileIdentity identityFrom(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        throwWindowsError(GetLastError());
    }
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Whether the creation times the system reports are the files' own. Wine reports a file's last
// change as its creation time (it moves with every write), which would make every file rewritten
// since look like a new one: under Wine there is none to go on.
bool creationTimesKept()
{
    static const bool kept = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
    }();
    return kept;
}

// ReadFile and WriteFile take at most a DWORD's worth of bytes per call.
constexpr std::size_t kMaxIo = 1u << 30;

OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

class WindowsFile final : public RandomAccessFile {
public:
    explicit WindowsFile(HANDLE handle) : handle_(handle) {}
    ~WindowsFile() override
    {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    WindowsFile(const WindowsFile&) = delete;
    WindowsFile& operator=(const WindowsFile&) = delete;

    std::uint64_t size() override
    {
        LARGE_INTEGER length{};
        if (!GetFileSizeEx(handle_, &length)) {
            throwWindowsError(GetLastError());
        }
        return static_cast<std::uint64_t>(length.QuadPart);
    }

    std::size_t readAt(std::uint64_t offset, std::span<char> buffer) override
    {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const DWORD ask = static_cast<DWORD>(std::min(buffer.size() - done, kMaxIo));
            OVERLAPPED position = at(offset + done);
            DWORD got = 0;
            if (!ReadFile(handle_, buffer.data() + done, ask, &got, &position)) {
                const DWORD error = GetLastError();
                if (error == ERROR_HANDLE_EOF) {
                    break;   // an offset at or past the end of the file
                }
                throwWindowsError(error);
            }
            if (got == 0) {
                break;   // end of file
            }
            done += got;
        }
        return done;
    }

    void writeAt(std::uint64_t offset, std::span<const char> data) override
    {
        std::size_t done = 0;
        while (done < data.size()) {
            const DWORD give = static_cast<DWORD>(std::min(data.size() - done, kMaxIo));
            OVERLAPPED position = at(offset + done);
            DWORD put = 0;
            if (!WriteFile(handle_, data.data() + done, give, &put, &position)) {
                throwWindowsError(GetLastError(), done + put);
            }
            if (put == 0) {
                throwWindowsError(ERROR_WRITE_FAULT, done);
            }
            done += put;
        }
    }

    void sync() override
    {
        if (!FlushFileBuffers(handle_)) {
            throwWindowsError(GetLastError());
        }
    }

    // Reads name their offset (pread, ReadFile with an offset) and share no file position.
    bool readsFromAnyThread() const override { return true; }

    FileIdentity identity() override { return identityFrom(handle_); }

    HANDLE handle() const noexcept { return handle_; }

    // The creation time, which NTFS, FAT and exFAT keep from the file's making on (a rename or a
    // write leaves it as it is).
    std::optional<std::uint64_t> birthTime() override
    {
        if (!creationTimesKept()) {
            return std::nullopt;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle_, &info)) {
            throwWindowsError(GetLastError());
        }
        const std::uint64_t created =
            (static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) | info.ftCreationTime.dwLowDateTime;
        if (created == 0) {
            return std::nullopt;   // a file system that keeps none
        }
        return created;
    }

    void setTimes(const FileTimes& times) override
    {
        const auto timeOf = [](std::int64_t ticks) {
            const auto value = static_cast<std::uint64_t>(ticks);
            return FILETIME{.dwLowDateTime = static_cast<DWORD>(value), .dwHighDateTime = static_cast<DWORD>(value >> 32)};
        };
        const FILETIME accessed = timeOf(times.accessed);
        const FILETIME modified = timeOf(times.modified);
        if (!SetFileTime(handle_, nullptr, &accessed, &modified)) {
            throwWindowsError(GetLastError());
        }
    }

    void close() override
    {
        if (handle_ == INVALID_HANDLE_VALUE) {
            return;
        }
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(handle)) {
            throwWindowsError(GetLastError());
        }
    }

private:
    HANDLE handle_;
};

std::unique_ptr<WindowsFile> openHandle(const std::filesystem::path& path, DWORD access, DWORD share, DWORD flags)
{
    const HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw win32::openError(GetLastError(), path, access);
    }
    auto file = std::make_unique<WindowsFile>(handle);
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        throw FileError("Not a regular file");
    }
    return file;
}

// The reparse tag of the open file, or nothing when it is no reparse point.
std::optional<DWORD> reparseTagOf(HANDLE handle)
{
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
        throwWindowsError(GetLastError());
    }
    if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return std::nullopt;
    }
    return info.ReparseTag;
}

// Opens the existing file `path` with `access`, letting others do what `share` allows meanwhile;
// a file that another holds in a way the share mode refuses is in use, and a writable file that
// a guard keeps from this program says so (win32::openError). Devices (NUL, CON, COM1, ...) open
// like files; only files on a disk are taken.
//
// The name is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT): a reparse point that stands for
// another name (a symbolic link, a junction: a name surrogate) is refused, never followed. Any other
// reparse point is the file itself with its data kept elsewhere (a cloud file's placeholder, a
// deduplicated file): it is opened again for its data, and must be the same file then.
std::unique_ptr<WindowsFile> openExistingOnDisk(const std::filesystem::path& path, DWORD access, DWORD share,
                                                DWORD flags)
{
    auto file = openHandle(path, access, share, flags | FILE_FLAG_OPEN_REPARSE_POINT);
    const std::optional<DWORD> tag = reparseTagOf(file->handle());
    if (!tag) {
        return file;
    }
    if (IsReparseTagNameSurrogate(*tag)) {
        throw FileError::refusedError(FileError::Refusal::Link, "Is a link (a reparse point), which is not followed");
    }
    const FileIdentity identity = file->identity();
    file->close();   // its share mode would refuse the second open
    auto data = openHandle(path, access, share, flags);
    if (data->identity() != identity) {
        throw FileError("Was replaced while it was opened");
    }
    return data;
}

} // namespace

std::unique_ptr<RandomAccessFile> openExistingForUpdate(const std::filesystem::path& path)
{
    // OPEN_EXISTING: a missing file is an error and the contents are kept. Others may read the
    // file meanwhile but not write it, so no second writer (a second transform above all)
    // interleaves with the rewrite: the share mode is the lock. A rewrite reads the file from
    // start to end: the system's cache reads further ahead for it (Windows has no hint for a
    // range, as posix_fadvise gives one).
    auto file = openExistingOnDisk(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    // A file marked read-only is not to be rewritten, whoever asks: Windows refuses to open it for
    // writing, but an account that may write anything (an administrator under Wine) is let
    // through. Refused here as Windows refuses it, so that every caller meets one refusal (and
    // whyNotWritable says why).
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file->handle(), &info)) {
        throwWindowsError(GetLastError());
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        throwWindowsError(ERROR_ACCESS_DENIED);
    }
    return file;
}

std::unique_ptr<RandomAccessFile> openExistingForReading(const std::filesystem::path& path)
{
    // Every sharing allowed: a transform that holds the file for writing keeps on writing it,
    // and one that starts meanwhile is not refused.
    return openExistingOnDisk(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              FILE_ATTRIBUTE_NORMAL);
}

std::unique_ptr<RandomAccessFile> openExistingForSharedReading(const std::filesystem::path& path)
{
    // Others may read the file meanwhile (and rename it), but no one may write it: the share
    // mode is the lock, as it is for a transform, which asks to write and so is refused while
    // this is open, and refuses this while it holds the file.
    return openExistingOnDisk(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL);
}

std::unique_ptr<RandomAccessFile> createNewForUpdate(const std::filesystem::path& path)
{
    // CREATE_NEW: fails when the file exists. A second opener may read it but not write it, as
    // with openExistingForUpdate; it may be renamed while it is open (FILE_SHARE_DELETE), so that
    // the lock lasts from the file's making through its move to its name. Its permissions come
    // from the (per-user) folder.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throwWindowsError(GetLastError());
    }
    return std::make_unique<WindowsFile>(handle);
}

std::unique_ptr<RandomAccessFile> openPrivateForUpdate(const std::filesystem::path& path)
{
    const auto refuse = [&](const std::string& why) { throw FileError::unsafeError(win32::quotedPath(path) + why); };
    // What the name is, before anything is opened: a link (reparse point) or a folder is not.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        throwWindowsError(GetLastError());
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        refuse(" is a link (a reparse point)");
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        refuse(" is a folder, not a regular file");
    }
    // The same sharing as openExistingForUpdate, the lock of a run; a link put in its place
    // meanwhile is opened as itself, not followed.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            throw FileError::inUseError("in use by another transform or program");
        }
        throwWindowsError(error);
    }
    auto file = std::make_unique<WindowsFile>(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        throwWindowsError(GetLastError());
    }
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        refuse(" was replaced while it was opened");
    }
    if (info.nNumberOfLinks != 1) {
        refuse(" has more than one name (hard links)");
    }
    win32::requirePrivate(handle, path);
    return file;
}

bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails where `to` exists.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return false;
    }
    throwWindowsError(error);
}

bool isLink(const std::filesystem::path& path) noexcept
{
    // The name itself, with no access asked and every sharing allowed.
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    FILE_ATTRIBUTE_TAG_INFO info{};
    const bool link = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info) &&
                      (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(info.ReparseTag);
    CloseHandle(handle);
    return link;
}

std::optional<FileIdentity> identityOf(const std::filesystem::path& path)
{
    // No access asked and every sharing allowed: this never stands in another opener's way.
    const HANDLE handle = CreateFileW(path.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<FileIdentity> identity;
    try {
        identity = identityFrom(handle);
    } catch (const FileError&) {
    }
    CloseHandle(handle);
    return identity;
}

std::optional<FileFacts> factsOf(const std::filesystem::path& path, std::error_code* error)
{
    // No access asked and every sharing allowed: this never stands in another opener's way.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error) {
            *error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
        }
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = GetFileInformationByHandle(handle, &info) != 0;
    const DWORD failure = got ? 0 : GetLastError();
    const DWORD type = got ? GetFileType(handle) : FILE_TYPE_UNKNOWN;
    CloseHandle(handle);
    if (!got) {
        if (error) {
            *error = std::error_code(static_cast<int>(failure), std::system_category());
        }
        return std::nullopt;
    }
    return FileFacts{
        .identity = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
        .regular = type == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0,
        .size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
        .modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                              info.ftLastWriteTime.dwLowDateTime),
        .links = info.nNumberOfLinks,
        .accessed = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastAccessTime.dwHighDateTime) << 32) |
                                              info.ftLastAccessTime.dwLowDateTime),
    };
}

// Windows has no file-size signal.
FileSizeLimitIsAnError::FileSizeLimitIsAnError() = default;
FileSizeLimitIsAnError::~FileSizeLimitIsAnError() = default;

bool privateFilesRenameWhileOpen() noexcept
{
    return false;
}

std::filesystem::path::string_type sameNameKey(const std::filesystem::path& name)
{
    // As the file system compares names: each character mapped to upper case by the system's
    // own table.
    std::wstring key = name.lexically_normal().native();
    if (!key.empty()) {
        ::CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    }
    return key;
}

} // namespace platform
