#pragma once
// The per-user folder where the program keeps what must outlive one run (the crash journals),
// never beside the user's files.

#include <filesystem>

namespace platform {

// $XDG_STATE_HOME/brindlemox, or ~/.local/state/brindlemox when XDG_STATE_HOME is unset or not an
// absolute path (POSIX); %LOCALAPPDATA%\Brindlemox (Windows). Only names the folder; it may not
// exist yet. Throws FileError when there is no home folder to put it in.
std::filesystem::path stateFolder();

// Creates `folder` and any missing parents, each new one readable by its owner alone (0700 on
// POSIX; on Windows the per-user parent's permissions are inherited). An existing folder is
// left as it is. Throws FileError.
void createPrivateFolder(const std::filesystem::path& folder);

// Makes the creation and removal of files in `folder` durable (fsync of the folder on POSIX;
// nothing to do on Windows, where the file system's own log covers it). Throws FileError.
void syncFolder(const std::filesystem::path& folder);

} // namespace platform
