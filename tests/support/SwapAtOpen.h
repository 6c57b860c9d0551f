#pragma once
// An open that finds something else in the file's place: as it begins, the name is given to a
// symbolic link to another file, or to another regular file, and only then opened as `open` opens
// it. It stands for the race a walk or a look cannot see: the file swapped between the moment it
// was looked at and its open. No Qt; the Windows build uses it too (where no link can be made, the
// link's tests skip).

#include "platform/FileAccess.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace testsupport {

enum class SwapTo {
    Link,        // a symbolic link to `other`
    OtherFile,   // a copy of `other`, renamed over the name
};

// Whether this system lets a test make a symbolic link (Wine does not, nor Windows without the
// privilege): tested once, in `folder`.
inline bool symbolicLinksCanBeMade(const std::filesystem::path& folder)
{
    std::error_code ec;
    const std::filesystem::path probe = folder / "link-probe";
    std::filesystem::create_symlink(folder / "nowhere", probe, ec);
    std::filesystem::remove(probe);
    return !ec;
}

// `open`, after the name was given to `to`. Each call swaps again (the file in its place is taken
// away first).
inline platform::FileOpener swapAtOpen(std::filesystem::path other, SwapTo to, platform::FileOpener open)
{
    return [other = std::move(other), to, open = std::move(open)](const std::filesystem::path& path) {
        if (to == SwapTo::Link) {
            std::filesystem::remove(path);
            std::filesystem::create_symlink(std::filesystem::absolute(other), path);
        } else {
            std::filesystem::path copy = path;
            copy += ".swapped-in";
            std::filesystem::copy_file(other, copy, std::filesystem::copy_options::overwrite_existing);
            std::filesystem::rename(copy, path);
        }
        return open(path);
    };
}

} // namespace testsupport
