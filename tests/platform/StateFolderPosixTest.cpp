/*
 * Tests where the per-user state folder is placed (from XDG_STATE_HOME and HOME), that
 * createPrivateFolder makes it and its missing parents with owner-only mode, and which shapes of
 * the folder and the folders above it checkPrivateFolder accepts or refuses. A refusal is a
 * FileError whose unsafe() reports true and whose message names the folder that failed and why.
 * The test looks for the expected reason as a substring of that message. SavedVariable puts the
 * environment back after each test, and each case in the second test gets a fresh temporary
 * folder.
 */
#include "platform/StateFolder.h"

#include "platform/FileAccess.h"

#include "tests/support/Environment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::SavedVariable;

TEST(StateFolderPosix, FollowsTheXdgRuleAndIsMadePrivate)
{
    // Both variables are saved before the test sets or clears them, and each is put back when its
    // SavedVariable goes.
    const SavedVariable state("XDG_STATE_HOME");
    const SavedVariable home("HOME");
    testsupport::TempDir dir;
    testsupport::setEnvironment("HOME", dir.path().string());

    // Unset, empty or relative: ignored, as the XDG rule says.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/state"}) {
        if (value) {
            testsupport::setEnvironment("XDG_STATE_HOME", value);
        } else {
            testsupport::clearEnvironment("XDG_STATE_HOME");
        }
        // In all three cases the folder falls back to HOME/.local/state/brindlemox, with HOME
        // pointing at the temporary folder.
        EXPECT_EQ(platform::stateFolder(), dir.path() / ".local" / "state" / "brindlemox");
    }
    testsupport::setEnvironment("XDG_STATE_HOME", (dir.path() / "xdg").string());
    // An absolute XDG_STATE_HOME is used as given, with brindlemox appended.
    EXPECT_EQ(platform::stateFolder(), dir.path() / "xdg" / "brindlemox");

    // Every folder it makes is its owner's alone; it makes missing parents too.
    const auto folder = dir.path() / "a" / "b" / "brindlemox";
    platform::createPrivateFolder(folder);
    // The second call shows that a folder already there is no error.
    platform::createPrivateFolder(folder);   // again: already there
    for (const auto& made : {dir.path() / "a", dir.path() / "a" / "b", folder}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        // Only the permission bits are compared, and they hold for the parents made along the way
        // as well as the last folder.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    platform::syncFolder(folder);
}

} // namespace

namespace {

constexpr uid_t kOtherUser = 12345;

void setMode(const std::filesystem::path& path, mode_t mode)
{
    // An ASSERT inside a void helper leaves only this helper, so the calling case goes on after a
    // failed chmod.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void giveTo(const std::filesystem::path& path, uid_t user, gid_t group)
{
    // lchown changes the link itself rather than what it points to, which the link cases rely on.
    ASSERT_EQ(::lchown(path.c_str(), user, group), 0) << path;
}

// The folder ("top/state/brindlemox" in a fresh temporary folder) and the folders above it, and
// whether each shape is trusted: ssh's rule for its own folder. Cases that make another user's
// files need root.
TEST(StateFolderPosix, OnlyAFolderNoOneElseCouldWriteOrReplaceIsTrusted)
{
    namespace fs = std::filesystem;
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        bool needsRoot;
        std::function<void(const fs::path& top, const fs::path& folder)> shape;
        // This reason is matched as a substring of the FileError's text; an empty reason means
        // checkPrivateFolder must return without throwing.
        const char* unsafeBecause;   // empty: trusted
    } cases[] = {
        {"0700 below 0755 folders", false, [](const fs::path&, const fs::path&) {}, ""},
        {"0755: others may read", false, [](const fs::path&, const fs::path& f) { setMode(f, 0755); }, ""},
        {"0707", false, [](const fs::path&, const fs::path& f) { setMode(f, 0707); },
         "brindlemox\" can be written by other users (mode 0707)"},
        {"0770 with the user's own group", false,
         [](const fs::path&, const fs::path& f) {
             // Handing the folder to one's own user and group needs no root, so this case runs for
             // every user; write access for the user's own group is accepted.
             ASSERT_EQ(::chown(f.c_str(), ::geteuid(), ::getegid()), 0);
             setMode(f, 0770);
         },
         ""},
        {"0770 with another group", true,
         [](const fs::path&, const fs::path& f) {
             giveTo(f, ::geteuid(), kOtherUser);
             setMode(f, 0770);
         },
         "brindlemox\" can be written by other users (mode 0770)"},
        {"another user's", true, [](const fs::path&, const fs::path& f) { giveTo(f, kOtherUser, kOtherUser); },
         "brindlemox\" belongs to another user (uid 12345)"},
        {"a link to a folder of the user's", false,
         [](const fs::path& top, const fs::path& f) {
             // The folder is moved aside and a link to it is put in its place: it still belongs to
             // the user, yet it is refused for being a link.
             fs::rename(f, top / "real");
             fs::create_directory_symlink(top / "real", f);
         },
         "brindlemox\" is a symbolic link"},
        {"below a folder others may write to", false,
         [](const fs::path& top, const fs::path&) { setMode(top / "state", 0777); },
         "state\" can be written by other users (mode 0777), and so could put another folder in place of"},
        {"below a sticky folder others may write to (as /tmp)", false,
         [](const fs::path& top, const fs::path&) { setMode(top / "state", 01777); }, ""},
        {"below another user's folder", true,
         [](const fs::path& top, const fs::path&) { giveTo(top / "state", kOtherUser, kOtherUser); },
         "state\" belongs to another user (uid 12345), and so could put another folder in place of"},
        {"below a link to a safe folder", false,
         [](const fs::path& top, const fs::path&) {
             // Unlike the folder itself, a parent may be a link when it belongs to the user and
             // leads to an acceptable folder.
             fs::rename(top / "state", top / "moved");
             fs::create_directory_symlink(top / "moved", top / "state");
         },
         ""},
        {"below another user's link, in a sticky folder", true,
         [](const fs::path& top, const fs::path&) {
             // top is made sticky and writable by all, so the refusal comes only from the owner of
             // the link, not from the folder it sits in.
             setMode(top, 01777);
             fs::rename(top / "state", top / "moved");
             fs::create_directory_symlink(top / "moved", top / "state");
             giveTo(top / "state", kOtherUser, kOtherUser);
         },
         "state\" is a link that belongs to another user (uid 12345)"},
        {"below a link into a folder others may write to", false,
         [](const fs::path& top, const fs::path&) {
             // The link itself is acceptable, but its target sits in a folder writable by all, and
             // the reason names that folder.
             fs::create_directory(top / "open");
             setMode(top / "open", 0777);
             fs::rename(top / "state", top / "open" / "moved");
             fs::create_directory_symlink(top / "open" / "moved", top / "state");
         },
         "open\" can be written by other users (mode 0777)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {
            continue;   // chown needs root
        }
        testsupport::TempDir dir;
        const fs::path top = dir.path();
        const fs::path folder = top / "state" / "brindlemox";
        // Every case starts from the folders createPrivateFolder makes, with top fixed at 0755
        // before the case changes anything.
        platform::createPrivateFolder(folder);
        setMode(top, 0755);
        c.shape(top, folder);
        // Both outcomes are checked: a return must match an empty reason, and a throw must carry
        // the expected reason.
        try {
            platform::checkPrivateFolder(folder);
            EXPECT_STREQ(c.unsafeBecause, "") << "trusted";
        } catch (const platform::FileError& e) {
            EXPECT_TRUE(e.unsafe()) << e.what();
            EXPECT_NE(std::string(c.unsafeBecause), "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.unsafeBecause), std::string::npos) << e.what();
        }
    }
}

} // namespace
