#include "platform/posix/Ownership.h"

#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform::posix {

namespace {

std::string modeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The user `uid`'s name and primary group, through the reentrant lookup (a run may check its
// folder off the window thread).
bool userEntry(uid_t uid, std::string& name, gid_t& group)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return false;
    }
    name = found->pw_name;
    group = found->pw_gid;
    return true;
}

// Whether group `gid` is `uid`'s own: its primary group, named as the user, with no other member.
bool isOwnGroup(gid_t gid, uid_t uid)
{
    std::string user;
    gid_t primary = 0;
    if (!userEntry(uid, user, primary) || primary != gid) {
        return false;
    }
    std::vector<char> buffer(65536);
    group entry {};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || user != found->gr_name) {
        return false;
    }
    for (char** member = found->gr_mem; member && *member; ++member) {
        if (user != *member) {
            return false;
        }
    }
    return true;
}

// Whether someone but the owner may write to what `st` describes.
bool othersMayWrite(const struct stat& st)
{
    if (st.st_mode & S_IWOTH) {
        return true;
    }
    return (st.st_mode & S_IWGRP) && !isOwnGroup(st.st_gid, st.st_uid);
}

} // namespace

std::string whyNotPrivate(const struct stat& st, const std::filesystem::path& path, bool alsoRoot)
{
    if (st.st_uid != ::geteuid() && !(alsoRoot && st.st_uid == 0)) {
        return quotedPath(path) + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    }
    if (othersMayWrite(st)) {
        return quotedPath(path) + " can be written by other users (mode " + modeText(st.st_mode) + ")";
    }
    return {};
}

std::string quotedPath(const std::filesystem::path& path)
{
    // Built piece by piece: GCC 12 warns wrongly (-Wrestrict) on "\"" + text + "\"".
    std::string quoted = "\"";
    quoted += path.string();
    quoted += '"';
    return quoted;
}

} // namespace platform::posix
