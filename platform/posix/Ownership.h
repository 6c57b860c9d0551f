#pragma once
// Whether a file or folder is the user's own: what the crash journal's folder and files are
// checked for. Internal to platform/.

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace platform::posix {

// The reason, naming `path`, why what `st` describes is not the user's alone (it belongs to
// another user, or someone but its owner may write to it: others, or its group when that is not a
// group of the owner's own - named as the owner, with no other member, the user private group
// that many systems give every user), or empty when it is. `alsoRoot`: root may own it too.
std::string whyNotPrivate(const struct stat& st, const std::filesystem::path& path, bool alsoRoot);

// `path` in double quotes, for reasons.
std::string quotedPath(const std::filesystem::path& path);

} // namespace platform::posix
