#include "platform/StateFolder.h"

#include "tests/support/Environment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

// Restores one environment variable when the test ends.
class SavedVariable {
public:
    explicit SavedVariable(std::string name) : name_(std::move(name))
    {
        if (const char* value = std::getenv(name_.c_str())) {
            value_ = value;
        }
    }
    ~SavedVariable()
    {
        if (value_) {
            testsupport::setEnvironment(name_, *value_);
        } else {
            testsupport::clearEnvironment(name_);
        }
    }

private:
    std::string name_;
    std::optional<std::string> value_;
};

TEST(StateFolderPosix, FollowsTheXdgRuleAndIsMadePrivate)
{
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
        EXPECT_EQ(platform::stateFolder(), dir.path() / ".local" / "state" / "brindlemox");
    }
    testsupport::setEnvironment("XDG_STATE_HOME", (dir.path() / "xdg").string());
    EXPECT_EQ(platform::stateFolder(), dir.path() / "xdg" / "brindlemox");

    // Every folder it makes is its owner's alone; it makes missing parents too.
    const auto folder = dir.path() / "a" / "b" / "brindlemox";
    platform::createPrivateFolder(folder);
    platform::createPrivateFolder(folder);   // again: already there
    for (const auto& made : {dir.path() / "a", dir.path() / "a" / "b", folder}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    platform::syncFolder(folder);
}

} // namespace
