#pragma once
// The per-user folder where the program keeps what must outlive one run (the crash journals),
// never beside the user's files.

#include <filesystem>

namespace platform {

// $XDG_STATE_HOME/brindlemox, or ~/.local/state/brindlemox when XDG_STATE_HOME is unset or not an
// absolute path (POSIX); %LOCALAPPDATA%\Brindlemox (Windows). Only names the folder; it may not
// exist yet. Throws FileError when there is no home folder to put it in, or when the home folder
// does not exist (HOME=/nonexistent): nothing is ever made in its place.
std::filesystem::path stateFolder();

// Creates `folder` and any missing parents, each new one readable by its owner alone (0700 on
// POSIX; on Windows the per-user parent's permissions are inherited). An existing folder is
// left as it is. On POSIX nothing is made below a folder that fails checkPrivateFolder's rule for
// the folders above (FileError with unsafe()): what is made there would only be refused and left
// behind. Throws FileError.
void createPrivateFolder(const std::filesystem::path& folder);

// Checks that `folder` is the user's own, as ssh checks its folder: a folder, not a link, that
// belongs to the user and that no one else may write to, below folders that no one else could use
// to put another folder in its place. POSIX: the folder is owned by the user and not writable by
// group or others (a group of the user's own - named as the user, with no other member - counts
// as the user); every folder above it, as named and with links resolved, belongs to the user or
// to root and is writable by no one else unless it is sticky (as /tmp is). Windows: the folder is
// no link (reparse point), belongs to the user (or to the Administrators or SYSTEM), and no
// access entry lets another account write to it. Throws FileError with unsafe(), whose reason
// names the path and says why, or a plain FileError when the folder cannot be looked at.
void checkPrivateFolder(const std::filesystem::path& folder);

// checkPrivateFolder's rule for `folder` itself, not for the folders above it: for one whose
// folders above passed it already. What makes them pass (they belong to the user or to root, and
// no one else may write to them) only the user or root can undo. On Windows, where no folder
// above is checked, the same as checkPrivateFolder. Throws as checkPrivateFolder does.
void checkPrivateFolderItself(const std::filesystem::path& folder);

// Makes the creation and removal of files in `folder` durable (fsync of the folder on POSIX;
// nothing to do on Windows, where the file system's own log covers it). Throws FileError.
void syncFolder(const std::filesystem::path& folder);

} // namespace platform
