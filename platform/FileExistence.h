#pragma once
// The existence test of the transform dialogs and of the system-information lookup.

#include <filesystem>

namespace platform {

// True only when `path` names an existing ordinary file: the name is taken literally (never as a
// wildcard pattern), directories do not pass, and neither do hidden or system entries.
// On Windows "hidden" and "system" are the file attributes. Elsewhere a name whose last component
// starts with "." counts as hidden and anything that is not a regular file (device, FIFO, socket)
// as system; a symbolic link is judged by its target. Never throws: a name that cannot be
// examined does not pass.
bool ordinaryFileExists(const std::filesystem::path& path) noexcept;

} // namespace platform
