#pragma once
// Whether a file or folder is the user's own: what the crash journal's folder and files are
// checked for. Internal to platform/.

#include <windows.h>

#include <filesystem>
#include <string>

namespace platform::win32 {

// The reason, naming `path`, why the object with `owner` and access list `dacl` is not the
// user's alone, or empty when it is. Trusted as owners and writers: the user the process runs
// as, the Administrators and SYSTEM (who may do anything anyway), and the entries that stand for
// the owner (CREATOR OWNER, OWNER RIGHTS). Entries that only pass on to what is made inside are
// not this object's. Another owner, no access list at all, or an entry that lets another account
// write, delete, or change the access list or the owner, is a reason.
std::string whyNotPrivate(PSID owner, PACL dacl, const std::filesystem::path& path);

// Throws FileError with unsafe() when the file or folder `path` - open as `handle`, or looked up by
// its path when `handle` is null - is not the user's alone (see whyNotPrivate), and a plain
// FileError when its owner and access list cannot be read.
void requirePrivate(HANDLE handle, const std::filesystem::path& path);

// `path` in double quotes, in UTF-8, for reasons.
std::string quotedPath(const std::filesystem::path& path);

} // namespace platform::win32
