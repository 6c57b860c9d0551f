// Starting a program by the exact path of its file, with small scripts of our own.

#include "platform/ProgramStart.h"
#include "tests/platform/PosixProcessHelpers.h"

#include <gtest/gtest.h>

namespace {

using namespace posixtest;

// The blank in "my viewer" is the point: a path split at it, or passed through a shell, would run
// the recorder at "my" instead, and that recorder leaves "decoy ran".
TEST(ProgramStartPosix, StartsTheExactPathEvenWithABlankAndNotADecoy)
{
    TempDir dir;
    const fs::path viewer = dir.path() / "my viewer";
    const fs::path decoy = dir.path() / "my";   // where a path split at the blank would land
    writeRecorder(viewer, dir.path() / "viewer ran");
    writeRecorder(decoy, dir.path() / "decoy ran");

    platform::startProgram(viewer.string(), platform::kShowNormal);

    ASSERT_TRUE(waitForFile(dir.path() / "viewer ran"));
    // The recorder writes its argument count first, so a leading "0\n" shows that nothing was
    // passed after the exact path.
    EXPECT_EQ(readFile(dir.path() / "viewer ran").substr(0, 2), "0\n") << "no arguments";
    EXPECT_TRUE(waitForNoChildren()) << "the viewer ended but was never reaped";
    EXPECT_FALSE(fs::exists(dir.path() / "decoy ran"));
}

TEST(ProgramStartPosix, StartingTwiceStartsTwo)
{
    TempDir dir;
    const fs::path program = dir.path() / "count";
    // Each run creates a file named "ran." followed by its own process id ($$), so two runs leave
    // two distinct files even when they run at the same time.
    writeFile(program, "#!/bin/sh\n: > '" + dir.path().string() + "/ran.'$$\n", true);

    platform::startProgram(program.string(), platform::kShowNormal);
    platform::startProgram(program.string(), platform::kShowNormal);

    // No children left means both scripts have ended and been reaped before the folder is counted.
    ASSERT_TRUE(waitForNoChildren());
    int runs = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        runs += entry.path().filename().string().rfind("ran.", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(runs, 2);
}

TEST(ProgramStartPosix, RaisesProgramStartErrorWhenNothingCanStart)
{
    TempDir dir;
    const fs::path plain = dir.path() / "not executable";
    writeFile(plain, "#!/bin/sh\n", false);
    const fs::path bin = dir.path() / "bin";
    fs::create_directory(bin);
    writeRecorder(bin / "on-path-only", dir.path() / "searched");
    PathVariable path(bin.string());

    // The cases are an empty name, a path to nothing, a folder, a file without execute permission,
    // and a bare name that exists only in the PATH set above.
    for (const std::string& program : {std::string(), (dir.path() / "missing").string(),
                                      dir.path().string(), plain.string(),
                                      std::string("on-path-only")}) {
        SCOPED_TRACE(program);
        EXPECT_THROW(platform::startProgram(program, platform::kShowNormal), platform::ProgramStartError);
    }
    // Had the bare name been searched on PATH, the recorder in bin would have written this file.
    EXPECT_FALSE(fs::exists(dir.path() / "searched")) << "a bare name must not be looked up on PATH";
}

} // namespace
