#include "platform/StateFolder.h"

#include "platform/FileAccess.h"
#include "platform/posix/Ownership.h"
#include "platform/posix/SystemErrors.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

using posix::retryInterrupted;
using posix::throwErrno;

// The user's home folder, which must be there: a home that does not exist (HOME=/nonexistent, as
// system accounts have it) is no place to make one.
std::filesystem::path homeFolder()
{
    std::filesystem::path home;
    if (const char* set = std::getenv("HOME"); set && set[0] == '/') {
        home = set;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
        home = entry->pw_dir;
    } else {
        throw FileError("there is no home folder to keep the state in");
    }
    struct stat st {};
    if (::stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw FileError("the home folder " + posix::quotedPath(home) + " does not exist");
    }
    return home;
}

// Whoever may write to a folder above `folder` could put another folder in its place: `first`
// (the folder just above it, or the deepest one of its parents that exists) and every folder
// above that must be the user's or root's, and writable by no one else unless it is sticky (then
// others cannot move or remove what is not theirs). Both as named and with links resolved, so
// that neither a link nor its target can be swapped. Throws FileError.
void checkFoldersAbove(const std::filesystem::path& first, const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> above;
    for (auto p = first; !p.empty(); p = p.parent_path()) {
        above.push_back(p);
        if (p == p.parent_path()) {
            break;
        }
    }
    std::error_code ec;
    for (auto p = std::filesystem::canonical(first, ec); !ec && !p.empty(); p = p.parent_path()) {
        above.push_back(p);
        if (p == p.parent_path()) {
            break;
        }
    }
    for (const auto& p : above) {
        struct stat up {};
        // A link on the way is as good as its owner, who may point it elsewhere at any time.
        if (::lstat(p.c_str(), &up) != 0) {
            throwErrno(errno);
        }
        if (S_ISLNK(up.st_mode) && up.st_uid != ::geteuid() && up.st_uid != 0) {
            throw FileError::unsafeError(posix::quotedPath(p) + " is a link that belongs to another user (uid " +
                                         std::to_string(up.st_uid) + "), who could point it elsewhere");
        }
        if (::stat(p.c_str(), &up) != 0) {
            throwErrno(errno);
        }
        std::string why = posix::whyNotPrivate(up, p, true);
        if (!why.empty() && (up.st_mode & S_ISVTX) && (up.st_uid == ::geteuid() || up.st_uid == 0)) {
            why.clear();   // sticky: others may add their own entries, not touch ours
        }
        if (!why.empty()) {
            throw FileError::unsafeError(why + ", and so could put another folder in place of " +
                                         posix::quotedPath(folder));
        }
    }
}

} // namespace

std::filesystem::path stateFolder()
{
    // The XDG base directory rule: a relative XDG_STATE_HOME is invalid and ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
        return std::filesystem::path(state) / "brindlemox";
    }
    return homeFolder() / ".local" / "state" / "brindlemox";
}

void createPrivateFolder(const std::filesystem::path& given)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(given, ec).lexically_normal();
    if (ec) {
        throw FileError(ec.message());
    }
    // The folders to make, from the deepest one that exists down.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path existing = folder;
    struct stat st {};
    while (::stat(existing.c_str(), &st) != 0) {
        if (errno != ENOENT || existing == existing.parent_path()) {
            throwErrno(errno);
        }
        missing.push_back(existing);
        existing = existing.parent_path();
    }
    if (!S_ISDIR(st.st_mode)) {
        throwErrno(ENOTDIR);
    }
    if (missing.empty()) {
        return;
    }
    // Nothing is made where another user could put a folder of theirs in its place: such a
    // folder is refused once made, and would only be left behind.
    checkFoldersAbove(existing, folder);
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        if (::mkdir(made->c_str(), 0700) != 0 && errno != EEXIST) {
            throwErrno(errno);
        }
    }
    if (::stat(folder.c_str(), &st) != 0) {
        throwErrno(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        throwErrno(ENOTDIR);
    }
}

namespace {

// The folder as checkPrivateFolder names it: absolute, and checked itself. Throws FileError.
std::filesystem::path checkedItself(const std::filesystem::path& given)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(given, ec).lexically_normal();
    if (ec) {
        throw FileError(ec.message());
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        throwErrno(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        throw FileError::unsafeError(posix::quotedPath(folder) + " is a symbolic link");
    }
    if (!S_ISDIR(st.st_mode)) {
        throwErrno(ENOTDIR);
    }
    if (const std::string why = posix::whyNotPrivate(st, folder, false); !why.empty()) {
        throw FileError::unsafeError(why);
    }
    return folder;
}

} // namespace

void checkPrivateFolder(const std::filesystem::path& given)
{
    const std::filesystem::path folder = checkedItself(given);
    checkFoldersAbove(folder.parent_path(), folder);
}

void checkPrivateFolderItself(const std::filesystem::path& folder)
{
    checkedItself(folder);
}

void syncFolder(const std::filesystem::path& folder)
{
    const int fd = retryInterrupted([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
        throwErrno(errno);
    }
    const int result = retryInterrupted([&] { return ::fsync(fd); });
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; their creations are as durable as they get.
    if (result != 0 && error != EINVAL && error != EROFS) {
        throwErrno(error);
    }
}

} // namespace platform
