// The journals' folder flushed once for every run that asks at the same time: each caller returns
// only once a flush that began after its change has ended, and is told that flush's failure.

#include "rewrite/journal/SharedFlush.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(SharedFlush, EveryCallerReturnsOnceAFlushBegunAfterItsChangeHasEnded)
{
    std::atomic<int> changes{0};
    std::atomic<int> covered{0};   // every change up to this one is on the disk
    std::atomic<int> flushes{0};
    rewrite::journal::SharedFlush shared([&] {
        ++flushes;
        const int seen = changes.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        covered = std::max(covered.load(), seen);
    });

    constexpr int kThreads = 12;
    constexpr int kCalls = 15;
    std::atomic<int> uncovered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i) {
                const int mine = ++changes;
                shared.flush();
                if (covered.load() < mine) {
                    ++uncovered;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(uncovered.load(), 0) << "a caller returned before its change was flushed";
    EXPECT_LT(flushes.load(), kThreads * kCalls) << "no flush was shared";
}

// A flush that fails fails those it covered, not a caller whose change only a later flush covers.
TEST(SharedFlush, AFailedFlushIsToldToTheCallersItCoveredAlone)
{
    std::promise<void> secondAsked;
    std::shared_future<void> asked = secondAsked.get_future().share();
    std::atomic<int> flush{0};
    rewrite::journal::SharedFlush shared([&] {
        if (++flush == 1) {
            asked.wait();   // the second caller comes while this flush is under way
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            throw std::runtime_error("the disk failed");
        }
    });

    auto first = std::async(std::launch::async, [&] { shared.flush(); });
    while (flush == 0) {
        std::this_thread::yield();
    }
    auto second = std::async(std::launch::async, [&] {
        secondAsked.set_value();
        shared.flush();
    });
    EXPECT_THROW(first.get(), std::runtime_error);
    EXPECT_NO_THROW(second.get()) << "told a failure of a flush that began before its change";
    EXPECT_EQ(flush.load(), 2);
    EXPECT_NO_THROW(shared.flush());
}

} // namespace
