#include "platform/StateFolder.h"

#include "platform/FileAccess.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void throwErrno(int error)
{
    const std::error_code code(error, std::system_category());
    throw FileError(code.message(), code);
}

std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
        return entry->pw_dir;
    }
    throw FileError("there is no home folder to keep the state in",
                    std::make_error_code(std::errc::no_such_file_or_directory));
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

void createPrivateFolder(const std::filesystem::path& folder)
{
    std::filesystem::path made;
    for (const auto& part : folder.lexically_normal()) {
        made /= part;
        if (part.empty() || part == "/") {
            continue;
        }
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            throwErrno(errno);
        }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        throwErrno(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        throwErrno(ENOTDIR);
    }
}

void syncFolder(const std::filesystem::path& folder)
{
    int fd = -1;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throwErrno(errno);
    }
    int result = -1;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; their creations are as durable as they get.
    if (result != 0 && error != EINVAL && error != EROFS) {
        throwErrno(error);
    }
}

} // namespace platform
