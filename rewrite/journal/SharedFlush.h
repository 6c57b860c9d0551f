#pragma once
// One flush shared by every caller that asks for it at the same time: the flush of the journals'
// folder, which the runs of a batch ask for at once.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

namespace rewrite::journal {

// A flush that begins after a change was made covers it. A caller that asks while another
// caller's flush is under way (which may have begun before its change) waits for that one to end
// and then for one flush more, which every caller that asked meanwhile shares. Each caller is told
// the outcome of the flush that covered its change: flush() rethrows what that flush threw. Safe
// to call from several threads at once.
class SharedFlush {
public:
    explicit SharedFlush(std::function<void()> flush) : flush_(std::move(flush)) {}

    void flush()
    {
        std::unique_lock lock(lock_);
        const std::uint64_t covering = begun_ + 1;   // the first flush to begin from now on
        while (ended_ < covering) {
            if (flushing_) {
                endedOne_.wait(lock);
                continue;
            }
            flushing_ = true;
            const std::uint64_t mine = ++begun_;
            lock.unlock();
            std::exception_ptr failure;
            try {
                flush_();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            flushing_ = false;
            ended_ = mine;
            lastFailure_ = failure;
            endedOne_.notify_all();
        }
        // The flush that ended last began after the change too: its outcome is the caller's.
        if (lastFailure_) {
            std::rethrow_exception(lastFailure_);
        }
    }

private:
    std::function<void()> flush_;
    std::mutex lock_;
    std::condition_variable endedOne_;
    bool flushing_ = false;
    std::uint64_t begun_ = 0;
    std::uint64_t ended_ = 0;
    std::exception_ptr lastFailure_;
};

} // namespace rewrite::journal
