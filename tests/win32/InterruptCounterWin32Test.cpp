// The console's Ctrl-C and Ctrl-Break counted instead of ending the program while an
// InterruptCounter lives.

#include "platform/InterruptCounter.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <csignal>

namespace {

using platform::InterruptCounter;

// Waits a while for the console's handler thread to have counted `requests`.
bool counted(int requests)
{
    for (int tries = 0; tries < 500 && InterruptCounter::count() < requests; ++tries) {
        Sleep(10);
    }
    return InterruptCounter::count() == requests;
}

TEST(InterruptCounterWin32, CountsCtrlCAndCtrlBreakFromTheConsole)
{
    // The test program runs without a console: it gets one of its own, which only it is attached to.
    if (!AllocConsole()) {
        GTEST_SKIP() << "this system gives the test no console";
    }
    {
        const InterruptCounter counter;
        EXPECT_EQ(InterruptCounter::count(), 0);
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        if (!counted(1)) {
            FreeConsole();
            GTEST_SKIP() << "this system did not deliver the console's Ctrl-C (Wine without a display does not)";
        }
        EXPECT_EQ(InterruptCounter::firstSignal(), SIGINT);
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0));
        EXPECT_TRUE(counted(2));
        EXPECT_EQ(InterruptCounter::firstSignal(), SIGINT);
    }
    // A new counter starts from nothing, and Ctrl-Break counts as SIGBREAK (21).
    const InterruptCounter again;
    EXPECT_EQ(InterruptCounter::count(), 0);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0));
    EXPECT_TRUE(counted(1));
    EXPECT_EQ(InterruptCounter::firstSignal(), 21);
    FreeConsole();
}

} // namespace
