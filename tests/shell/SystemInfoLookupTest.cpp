// Finding and starting the system-information viewer over the in-memory registry, with a fake
// existence test and a fake program starter.

#include "platform/ProgramStart.h"
#include "shell/SystemInfoLookup.h"
#include "tests/support/Environment.h"
#include "tests/support/FakeMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::kHkeyLocalMachine;
using std::string_literals::operator""s;

using Machine = testsupport::FakeMachine;

// The path value is started exactly as it stands, even though a folder is also set: no existence
// test is made and the folder is never read.
TEST(SystemInfoLookup, StartsThePathValueAsItStandsAndNeverReadsTheFolder)
{
    Machine m;
    m.setPath("C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\msinfo32.exe");
    m.setFolder("C:\\Elsewhere");

    EXPECT_TRUE(shell::startSystemInfoViewer(m.services()));
    EXPECT_EQ(m.started, std::vector<std::string>{
                           "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\msinfo32.exe"});
    EXPECT_EQ(m.shows, std::vector<int>{platform::kShowNormal});
    EXPECT_TRUE(m.tested.empty()) << "the path value is used without an existence test";
    EXPECT_FALSE(m.folderWasRead());
}

// With no path value, the lookup falls back to the folder. It joins "C:\Tools" with the viewer's
// name to get "C:\Tools\MSINFO32.EXE", tests that name once and starts it.
TEST(SystemInfoLookup, FallsBackToTheFolderWhenItHoldsTheViewer)
{
    Machine m;
    m.setFolder("C:\\Tools");
    m.files.insert("C:\\Tools\\MSINFO32.EXE");

    EXPECT_TRUE(shell::startSystemInfoViewer(m.services()));
    EXPECT_EQ(m.tested, std::vector<std::string>{"C:\\Tools\\MSINFO32.EXE"});
    EXPECT_EQ(m.started, std::vector<std::string>{"C:\\Tools\\MSINFO32.EXE"});
}

TEST(SystemInfoLookup, FailsWhenTheViewerCannotBeFoundOrStarted)
{
    struct Case {
        const char* what;
        void (*arrange)(Machine&);
        // Whether the failing lookup is expected to have gone on to read the folder value.
        bool folderRead;
    };
    const Case cases[] = {
        {"neither value", [](Machine&) {}, true},
        {"the folder lacks the viewer", [](Machine& t) { t.setFolder("C:\\Tools"); }, true},
        {"the path value names a program that cannot start",
         [](Machine& t) {
             t.setPath("C:\\Gone\\msinfo32.exe");
             // A path value whose program fails to start ends the lookup there: folderRead is
             // false, so there is no fallback to the folder.
             t.failStart = true;
         },
         false},
        {"the found folder's viewer cannot start",
         [](Machine& t) {
             t.setFolder("C:\\Tools");
             t.files.insert("C:\\Tools\\MSINFO32.EXE");
             t.failStart = true;
         },
         true},
        {"the path value has no data bytes",
         [](Machine& t) {
             // A REG_SZ path value with empty data also ends the lookup, with no fallback, even
             // though the folder holds the viewer.
             t.registry.setValue(kHkeyLocalMachine, shell::kViewerPathKey, "PATH", platform::kRegSz, "");
             t.setFolder("C:\\Tools");
             t.files.insert("C:\\Tools\\MSINFO32.EXE");
         },
         false},
        {"the path value is binary data",
         [](Machine& t) {
             // A path value of binary type is passed over, so the folder is read next; that folder
             // lacks the viewer, so nothing starts.
             t.registry.setValue(kHkeyLocalMachine, shell::kViewerPathKey, "PATH", platform::kRegBinary, "\x01\x02");
             t.setFolder("C:\\Tools");
         },
         true},
        {"the path key refuses reading",
         [](Machine& t) {
             t.setPath("C:\\msinfo32.exe");
             // The path key cannot be read, so the lookup goes on to the folder, which is unset
             // here.
             t.registry.restrictKey(kHkeyLocalMachine, shell::kViewerPathKey, 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh machine, so no registry state or counts carry from one case to
        // the next.
        Machine t;
        c.arrange(t);
        EXPECT_FALSE(shell::startSystemInfoViewer(t.services()));
        EXPECT_TRUE(t.started.empty());
        EXPECT_EQ(t.folderWasRead(), c.folderRead);
        // Every registry handle the lookup opened is closed again, even when it fails.
        EXPECT_EQ(t.registry.openHandles(), 0);
    }
}

TEST(SystemInfoLookup, AnExpandablePathIsExpandedBeforeStarting)
{
    Machine m;
    testsupport::setEnvironment("BRINDLEMOX_SIL_ROOT", "C:\\Windows");
    // The `s` literal keeps the trailing NUL in the value's bytes. The expansion replaces
    // %BRINDLEMOX_SIL_ROOT% with the environment value set above.
    m.registry.setValue(kHkeyLocalMachine, shell::kViewerPathKey, "PATH", platform::kRegExpandSz,
                      "%BRINDLEMOX_SIL_ROOT%\\msinfo32.exe\0"s);
    EXPECT_TRUE(shell::startSystemInfoViewer(m.services()));
    EXPECT_EQ(m.started, std::vector<std::string>{"C:\\Windows\\msinfo32.exe"});
}

TEST(SystemInfoLookup, EachCallLooksUpAndStartsAgain)
{
    Machine m;
    m.setPath("C:\\msinfo32.exe");
    EXPECT_TRUE(shell::startSystemInfoViewer(m.services()));
    EXPECT_TRUE(shell::startSystemInfoViewer(m.services()));
    EXPECT_EQ(m.started.size(), 2u);
    // Nothing is cached between calls: each call opens the registry again.
    EXPECT_EQ(m.registry.opens.size(), 2u);
}

} // namespace
