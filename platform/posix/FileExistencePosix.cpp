#include "platform/FileExistence.h"

#include <sys/stat.h>

namespace platform {

bool ordinaryFileExists(const std::filesystem::path& path) noexcept
{
    try {
        const std::string& name = path.native();
        // An empty name names nothing, and a NUL would cut the name short at the system call,
        // so that a shorter name than the one given would be looked up.
        if (name.empty() || name.find('\0') != std::string::npos) {
            return false;
        }
        // Hidden: the entry's own name starts with a dot ("." and ".." included). The name as
        // given counts, not that of a link's target.
        const std::string last = path.filename().native();
        if (!last.empty() && last.front() == '.') {
            return false;
        }
        // stat follows symbolic links, so a link is judged by its target; a dangling link fails.
        // Directories, devices, FIFOs and sockets are not ordinary files.
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) {
            return false;
        }
        return S_ISREG(st.st_mode);
    } catch (...) {
        return false;
    }
}

} // namespace platform
