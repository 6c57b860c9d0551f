#include "platform/FileExistence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

EntryKind entryKind(const std::filesystem::path& path) noexcept
{
    try {
        const std::string& name = path.native();
        // An empty name names nothing, and a NUL would cut the name short at the system call,
        // so that a shorter name than the one given would be looked up.
        if (name.empty() || name.find('\0') != std::string::npos) {
            return EntryKind::Nothing;
        }
        // stat follows symbolic links, so a link is judged by its target; a dangling link leads
        // to nothing.
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) {
            // Only these say that nothing is there; anything else (no access to a folder on the
            // way, an I/O error) leaves it open.
            const int error = errno;
            return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP
                       ? EntryKind::Nothing
                       : EntryKind::Unknown;
        }
        if (S_ISDIR(st.st_mode)) {
            return EntryKind::Folder;
        }
        if (!S_ISREG(st.st_mode)) {
            return EntryKind::Special;
        }
        // Hidden: the entry's own name starts with a dot. The name as given counts, not that of
        // a link's target.
        const std::string last = path.filename().native();
        if (!last.empty() && last.front() == '.') {
            return EntryKind::Hidden;
        }
        return EntryKind::OrdinaryFile;
    } catch (...) {
        return EntryKind::Unknown;
    }
}

std::optional<std::string> whyNotWritable(const std::filesystem::path& path) noexcept
{
    try {
        // As the process's own user (root ignores the permission bits, but not a read-only mount).
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) {
            return std::nullopt;
        }
        if (errno == EROFS) {
            return std::string("read-only file system");
        }
        if (errno == EACCES || errno == EPERM) {
            return std::string("no write permission");
        }
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace platform
