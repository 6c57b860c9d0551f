#pragma once
// The existence test of the transform dialogs and of the system-information lookup.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// What a name leads to, as far as the existence test is concerned.
enum class EntryKind {
    Nothing,       // nothing of that name (or a name that cannot name anything)
    OrdinaryFile,  // an existing, visible, ordinary file: the only kind that passes
    Folder,
    Hidden,        // an ordinary file that is hidden
    System,        // an ordinary file that is a system file (Windows' system attribute)
    Special,       // a device, a FIFO, a socket: not a file of data at all
    Unknown,       // something is in the way of looking (no access to the folder, a drive not ready)
};

// What `path` names. The name is taken literally (never as a wildcard pattern).
// On Windows "hidden" and "system" are the file attributes. Elsewhere a name whose last component
// starts with "." counts as hidden, and a device, FIFO or socket is Special; a symbolic link is
// judged by its target (a dangling link leads to Nothing), but hidden by its own name. A folder is
// a Folder whether hidden or not; a Special or System entry is that even when hidden. Never throws.
EntryKind entryKind(const std::filesystem::path& path) noexcept;

// True only when `path` names an existing ordinary file: directories do not pass, and neither do
// hidden, system or special entries, nor a name that cannot be examined.
inline bool ordinaryFileExists(const std::filesystem::path& path) noexcept
{
    return entryKind(path) == EntryKind::OrdinaryFile;
}

// Why this program may not write to the existing file or folder `path` in place, or nothing when
// it may (as far as can be told without opening it): "read-only file system", "no write
// permission", or on Windows "read-only attribute" (for a file). Never throws.
std::optional<std::string> whyNotWritable(const std::filesystem::path& path) noexcept;

} // namespace platform
