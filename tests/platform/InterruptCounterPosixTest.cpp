// Ctrl-C, SIGTERM and SIGHUP counted instead of ending the program while an InterruptCounter
// lives. (brindlemox-cli's tests send them to a real run.)

#include "platform/InterruptCounter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

using platform::InterruptCounter;

TEST(InterruptCounterPosix, CountsTheRequestsAndKeepsTheFirstOnesSignal)
{
    struct sigaction before[3] = {};
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) {
        ::sigaction(signals[i], nullptr, &before[i]);
    }
    {
        const InterruptCounter counter;
        EXPECT_EQ(InterruptCounter::count(), 0);
        EXPECT_EQ(InterruptCounter::firstSignal(), 0);
        ASSERT_EQ(std::raise(SIGTERM), 0);
        EXPECT_EQ(InterruptCounter::count(), 1);
        EXPECT_EQ(InterruptCounter::firstSignal(), SIGTERM);
        ASSERT_EQ(std::raise(SIGINT), 0);
        ASSERT_EQ(std::raise(SIGHUP), 0);
        EXPECT_EQ(InterruptCounter::count(), 3);
        EXPECT_EQ(InterruptCounter::firstSignal(), SIGTERM);
    }
    // Gone: the signals have their earlier handling back, and a new counter starts from nothing.
    for (int i = 0; i < 3; ++i) {
        struct sigaction now = {};
        ::sigaction(signals[i], nullptr, &now);
        EXPECT_EQ(now.sa_handler, before[i].sa_handler) << "signal " << signals[i];
    }
    const InterruptCounter again;
    EXPECT_EQ(InterruptCounter::count(), 0);
    ASSERT_EQ(std::raise(SIGHUP), 0);
    EXPECT_EQ(InterruptCounter::firstSignal(), SIGHUP);
}

} // namespace
