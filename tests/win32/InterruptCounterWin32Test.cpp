// The console's Ctrl-C and Ctrl-Break counted instead of ending the program while an
// InterruptCounter lives, on a console of the test's own.

#include "platform/InterruptCounter.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <csignal>

namespace {

using platform::InterruptCounter;

// A console of the test's own, which only it is attached to, so that the events reach it alone.
class OwnConsole {
public:
    OwnConsole()
    {
        FreeConsole();
        made_ = AllocConsole() != 0;
    }
    ~OwnConsole() { FreeConsole(); }
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;

    bool made() const { return made_; }

private:
    bool made_ = false;
};

// Waits a while for the console's handler thread to have counted `requests`.
bool counted(int requests)
{
    for (int tries = 0; tries < 500 && InterruptCounter::count() < requests; ++tries) {
        Sleep(10);
    }
    return InterruptCounter::count() == requests;
}

TEST(InterruptCounterWin32, CountsCtrlCFromTheConsole)
{
    const OwnConsole console;
    if (!console.made()) {
        GTEST_SKIP() << "this system gives the test no console";
    }
    {
        const InterruptCounter counter;
        EXPECT_EQ(InterruptCounter::count(), 0);
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        ASSERT_TRUE(counted(1));
        EXPECT_EQ(InterruptCounter::firstSignal(), SIGINT);
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        EXPECT_TRUE(counted(2));
        EXPECT_EQ(InterruptCounter::firstSignal(), SIGINT);
    }
    // A new counter starts from nothing.
    const InterruptCounter again;
    EXPECT_EQ(InterruptCounter::count(), 0);
    EXPECT_EQ(InterruptCounter::firstSignal(), 0);
}

TEST(InterruptCounterWin32, CtrlBreakCountsAsSigbreak)
{
    const OwnConsole console;
    if (!console.made()) {
        GTEST_SKIP() << "this system gives the test no console";
    }
    const InterruptCounter counter;
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
        GTEST_SKIP() << "this system sends no Ctrl-Break to the processes of a console (Wine does not)";
    }
    ASSERT_TRUE(counted(1));
    EXPECT_EQ(InterruptCounter::firstSignal(), 21);
}

} // namespace
