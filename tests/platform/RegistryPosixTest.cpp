// The read-only registry of the posix systems: the viewer found on PATH, nothing else.

#include "platform/Registry.h"
#include "tests/platform/PosixProcessHelpers.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace posixtest;
using platform::kHkeyLocalMachine;

// This is the only key the read-only registry answers, and a later test shows its path is matched
// in any letter case.
constexpr const char* kViewerKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";

// Opens the viewer key and reads "PATH"; returns the open status, or the query status when the
// open succeeded.
long readViewer(std::string& text, std::uint32_t access = platform::kKeyRead)
{
    platform::Registry& registry = platform::hostRegistry();
    platform::RegistryKey key = 0;
    // A failed open is returned as it is, the query never runs and there is no key to close.
    const long opened = registry.openKey(kHkeyLocalMachine, kViewerKey, access, key);
    if (opened != platform::kErrorSuccess) {
        return opened;
    }
    // size goes in as the buffer's capacity and comes back as the number of bytes stored.
    std::array<unsigned char, 1024> data{};
    std::uint32_t size = data.size();
    std::uint32_t type = 0;
    const long status = registry.queryValue(key, "Path", type, data.data(), size);
    EXPECT_EQ(registry.closeKey(key), platform::kErrorSuccess);
    if (status == platform::kErrorSuccess) {
        EXPECT_EQ(type, platform::kRegSz);
        EXPECT_GT(size, 0u);
        // The stored length counts the terminating zero, so text takes size - 1 bytes: "/t/cpu-x"
        // comes back with size 9 and 8 characters of text.
        EXPECT_EQ(data[size - 1], 0) << "stored with its terminating zero";
        text.assign(reinterpret_cast<const char*>(data.data()), size - 1);
    }
    return status;
}

TEST(RegistryPosix, AnswersWithTheFirstViewerFoundOnPath)
{
    TempDir dir;
    const fs::path early = dir.path() / "early";
    const fs::path late = dir.path() / "late";
    fs::create_directories(early);
    fs::create_directories(late);
    writeFile(early / "hardinfo", "#!/bin/sh\n", false);   // not executable: skipped
    writeFile(early / "kinfocenter", "#!/bin/sh\n", true);
    writeFile(late / "hardinfo2", "#!/bin/sh\n", true);     // first in the list, later on PATH
    fs::create_directories(early / "cpu-x");                // a folder is no program
    PathVariable path(early.string() + ":" + late.string());

    std::string viewer;
    // The answer is hardinfo2 from the later folder, not kinfocenter from the earlier one, so the
    // order of the program list wins over the order of PATH. Within that search, a file without
    // execute permission and a folder carrying a program's name are passed over.
    ASSERT_EQ(readViewer(viewer), platform::kErrorSuccess);
    EXPECT_EQ(viewer, (late / "hardinfo2").string());

    // With hardinfo2 gone, the search falls to the next program in the list that PATH holds, which
    // is kinfocenter in early.
    fs::remove(late / "hardinfo2");
    ASSERT_EQ(readViewer(viewer), platform::kErrorSuccess);
    EXPECT_EQ(viewer, (early / "kinfocenter").string());
}

TEST(RegistryPosix, HasNoViewerKeyWithoutAViewer)
{
    TempDir dir;
    writeFile(dir.path() / "hardinfo", "#!/bin/sh\n", true);
    // Only a relative entry leads to the viewer, and relative entries are never searched.
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    // "." and the empty entry are both relative, so the executable hardinfo in the current folder
    // is never reached; the absolute entry names a folder that does not exist.
    PathVariable path(".::" + (dir.path() / "empty").string());
    std::string viewer;
    EXPECT_EQ(readViewer(viewer), platform::kErrorFileNotFound);
    fs::current_path(old);
}

TEST(RegistryPosix, IsReadOnlyAndHoldsNothingElse)
{
    TempDir dir;
    writeFile(dir.path() / "cpu-x", "#!/bin/sh\n", true);
    PathVariable path(dir.path().string());
    platform::Registry& registry = platform::hostRegistry();
    platform::RegistryKey key = 0;

    std::string viewer;
    // Asking for more than read access fails with access denied even though the key exists.
    EXPECT_EQ(readViewer(viewer, platform::kKeyAllButDelete), platform::kErrorAccessDenied);
    // A key whose name only shares a prefix with the viewer key is not found.
    EXPECT_EQ(registry.openKey(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Shared Tools Location",
                               platform::kKeyRead, key),
              platform::kErrorFileNotFound);
    // The same path under another root handle is not found, while a number that is no root handle
    // at all is reported as an invalid handle.
    EXPECT_EQ(registry.openKey(0x80000001u, kViewerKey, platform::kKeyRead, key),
              platform::kErrorFileNotFound);
    EXPECT_EQ(registry.openKey(42, kViewerKey, platform::kKeyRead, key), platform::kErrorInvalidHandle);

    ASSERT_EQ(registry.openKey(kHkeyLocalMachine, "software\\microsoft\\shared tools\\msinfo",
                               platform::kKeyRead, key),
              platform::kErrorSuccess);
    std::array<unsigned char, 8> small{};
    std::uint32_t size = small.size();
    std::uint32_t type = 0;
    // The last part of the key's own name is not a value in it; only the value named Path (in any
    // case) exists.
    EXPECT_EQ(registry.queryValue(key, "MSINFO", type, small.data(), size), platform::kErrorFileNotFound);
    // Eight bytes cannot hold the path, so the query reports more data and sets size to the length
    // that would be needed, terminating zero included.
    EXPECT_EQ(registry.queryValue(key, "PATH", type, small.data(), size), platform::kErrorMoreData);
    EXPECT_EQ(size, (dir.path() / "cpu-x").string().size() + 1) << "the size that would be needed";
    EXPECT_EQ(registry.closeKey(key), platform::kErrorSuccess);
    // A handle closes once; closing the same key a second time reports an invalid handle.
    EXPECT_EQ(registry.closeKey(key), platform::kErrorInvalidHandle);
}

TEST(ExpandEnvironmentReferences, ReplacesSetVariablesAndLeavesTheRest)
{
    ::setenv("BRINDLEMOX_EER_A", "alpha", 1);
    ::setenv("BRINDLEMOX_EER_EMPTY", "", 1);
    ::unsetenv("BRINDLEMOX_EER_UNSET");
    // A %NAME% pair is replaced by the variable's value, and an empty value is replaced by
    // nothing. An unset name, a lone percent sign or an empty name leaves the text as written. In
    // the last case, the closing percent sign of the unset reference is not reused to open the
    // next one, so the A reference there stays unexpanded.
    const std::pair<const char*, const char*> cases[] = {
        {"no references", "no references"},
        {"%BRINDLEMOX_EER_A%", "alpha"},
        {"x%BRINDLEMOX_EER_A%y%BRINDLEMOX_EER_A%z", "xalphayalphaz"},
        {"[%BRINDLEMOX_EER_EMPTY%]", "[]"},
        {"%BRINDLEMOX_EER_UNSET%\\bin", "%BRINDLEMOX_EER_UNSET%\\bin"},
        {"100% sure", "100% sure"},
        {"%%", "%%"},
        {"%BRINDLEMOX_EER_UNSET%BRINDLEMOX_EER_A%", "%BRINDLEMOX_EER_UNSET%BRINDLEMOX_EER_A%"},
    };
    for (const auto& [text, expanded] : cases) {
        EXPECT_EQ(platform::expandEnvironmentReferences(text), expanded) << text;
    }
}

} // namespace
