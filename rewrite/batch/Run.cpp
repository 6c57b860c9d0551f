#include "rewrite/batch/Batch.h"

#include "cipher/FileKeyStream.h"
#include "platform/StateFolder.h"
#include "rewrite/batch/FileStep.h"
#include "rewrite/journal/SpareJournals.h"
#include "rewrite/Unreachable.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <stdexcept>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace rewrite::batch {

namespace {

// Files done at once by default: enough for their flushes to overlap (the disk's own log commits
// several at once, and the journals' folder, or a results' folder, is flushed once for all the
// runs that ask together), few enough that their buffers stay small and a disk that seeks is not
// sent to too many places at once.
constexpr std::size_t kDefaultInFlight = 8;
// Files that average no more than this cost their flushes more than their bytes: twice as many go
// at once. Their buffers are as small as they are.
constexpr std::uint64_t kSmallFileBytes = 1024 * 1024;
constexpr std::size_t kSmallFilesInFlight = 16;

// The threads for `work` files, `inFlight` at once (0 for the default); `bytes` is what they hold
// together.
std::size_t threadsFor(std::size_t inFlight, std::size_t work, std::uint64_t bytes)
{
    std::size_t wanted = inFlight;
    if (wanted == 0) {
        const bool small = work > 0 && bytes / work <= kSmallFileBytes;
        wanted = small ? kSmallFilesInFlight : kDefaultInFlight;
    }
    return std::max<std::size_t>(1, std::min(wanted, work));
}

// The store every run of a batch uses: the caller's, or the state folder listed once. Empty when
// there is no state folder to be had: each run then says so as a single run would.
std::shared_ptr<journal::JournalStore> batchStore(const BatchOptions& options, std::size_t inFlight)
{
    if (options.journalStore) {
        return options.journalStore;
    }
    try {
        return journal::batchJournals(journal::folderStore(platform::stateFolder()), inFlight);
    } catch (...) {
        // Whatever stands in the way is met again, and told, by each file's run.
        return {};
    }
}

// The files of a list, one at a time.
class ListSource final : public FileSource {
public:
    explicit ListSource(const std::vector<BatchFile>& files) : files_(files) {}
    std::optional<BatchFile> next() override
    {
        if (next_ >= files_.size()) {
            return std::nullopt;
        }
        return files_[next_++];
    }

private:
    const std::vector<BatchFile>& files_;
    std::size_t next_ = 0;
};

// One batch under way. The calling thread takes the files from the source, in order, and hands
// them to the threads that run them (or, with one in flight, runs each itself); ended files wait
// for those ahead of them to be told; everything the caller is told is told under one lock.
//
// Bounded: a file is taken only while fewer than `window_` taken files are not yet told, and
// while fewer than one file per running thread waits to be started.
class Run {
public:
    Run(FileSource& source, const BatchTotals& expected, const std::vector<std::string>& passwords,
        const BatchOptions& options)
        : source_(source), passwords_(passwords), options_(options),
          store_(batchStore(options, threadsFor(options.inFlight, std::max<std::size_t>(1, expected.files), expected.bytes)))
    {
        progress_.filesTotal = expected.files;
        progress_.bytesTotal = expected.bytes;
    }

    BatchCounts go()
    {
        const std::size_t threads = threadsFor(options_.inFlight, std::max<std::size_t>(1, progress_.filesTotal), progress_.bytesTotal);
        // Ended files that may wait to be told: each thread may run ahead of a long file by this
        // many before it waits.
        window_ = 4 * threads;
        std::vector<std::thread> helpers;
        if (threads > 1) {
            inFlightBytes_.assign(threads, 0);
            for (std::size_t t = 0; t < threads; ++t) {
                try {
                    helpers.emplace_back([this, t] { work(t); });
                } catch (const std::system_error&) {
                    break;   // fewer in flight: the files are all done all the same
                }
            }
        } else {
            inFlightBytes_.assign(1, 0);
        }
        const bool runHere = helpers.empty();
        try {
            take(runHere, std::max<std::size_t>(1, helpers.size()));
        } catch (...) {
            // The source failed: as a callback's failure, it halts the batch (the runs in flight
            // put their files back) and leaves runBatch() once they have ended.
            const std::lock_guard lock(lock_);
            if (!callerFailure_) {
                callerFailure_ = std::current_exception();
            }
            callerFailed_ = true;
            halted_ = true;
        }
        {
            const std::lock_guard lock(lock_);
            sourceDone_ = true;
            turn_.notify_all();
        }
        for (std::thread& helper : helpers) {
            helper.join();
        }
        // Every file taken and not started, then every file the source has left, is told in order.
        for (Taken& left : waitingToStart_) {
            notReached(left.index, left.file);
        }
        waitingToStart_.clear();
        if (!callerFailure_ && !exhausted_) {
            while (std::optional<BatchFile> file = source_.nextNotReached()) {
                const std::lock_guard lock(lock_);
                notReached(taken(*file), *file);
            }
        }
        if (callerFailure_) {
            std::rethrow_exception(callerFailure_);
        }
        return counts_;
    }

private:
    struct Taken {
        std::size_t index = 0;
        BatchFile file;
    };

    StopRequest stopRequest() const
    {
        const StopRequest request = options_.stop ? options_.stop() : StopRequest::None;
        if (request == StopRequest::None && callerFailed_) {
            return StopRequest::PutBack;
        }
        return request;
    }

    // Under lock_: whether a stop has come (then no file is started from here on).
    bool halt()
    {
        if (halted_) {
            return true;
        }
        // Asked under the lock: once one thread has seen a request, no thread starts a file.
        if (stopRequest() != StopRequest::None) {
            counts_.stopRequested = counts_.stopRequested || !callerFailed_;
            halted_ = true;
            turn_.notify_all();
        }
        return halted_;
    }

    // Under lock_: gives `file` its place in the list and its share of the totals.
    std::size_t taken(const BatchFile& file)
    {
        bytesTaken_ += file.size;
        progress_.filesTotal = std::max(progress_.filesTotal, taken_ + 1);
        progress_.bytesTotal = std::max(progress_.bytesTotal, bytesTaken_);
        return taken_++;
    }

    // The calling thread: takes the files from the source, in order; runs each itself when
    // `runHere`, otherwise hands it to the threads that run them.
    void take(bool runHere, std::size_t threads)
    {
        while (true) {
            {
                std::unique_lock lock(lock_);
                turn_.wait(lock, [&] {
                    return halted_ || (taken_ < told_ + window_ && waitingToStart_.size() < threads);
                });
                if (halt()) {
                    return;
                }
            }
            std::optional<BatchFile> file = source_.next();
            std::unique_lock lock(lock_);
            if (!file) {
                exhausted_ = true;
                progress_.filesTotal = taken_;
                progress_.bytesTotal = bytesTaken_;
                return;
            }
            const std::size_t index = taken(*file);
            if (file->step == Step::Leave) {
                FileOutcome outcome = outcomeOf(index, *file);
                outcome.kind = FileOutcome::Kind::PassedOver;
                outcome.reason = file->reason;
                ++progress_.filesDone;
                progress_.bytesDone += outcome.size;
                ended(std::move(outcome));
                continue;
            }
            if (!runHere) {
                waitingToStart_.push_back({.index = index, .file = std::move(*file)});
                turn_.notify_all();
                continue;
            }
            if (halt()) {
                notReached(index, *file);
                return;
            }
            lock.unlock();
            FileOutcome outcome = runOne(index, *file, 0);
            lock.lock();
            finished(std::move(outcome), 0);
        }
    }

    // A thread that runs files: the next file taken and not started, until none is left or a stop
    // is asked.
    void work(std::size_t slot)
    {
        while (true) {
            Taken mine;
            {
                std::unique_lock lock(lock_);
                turn_.wait(lock, [&] { return halted_ || !waitingToStart_.empty() || sourceDone_; });
                if (halted_ || waitingToStart_.empty() || halt()) {
                    return;
                }
                mine = std::move(waitingToStart_.front());
                waitingToStart_.pop_front();
                turn_.notify_all();
            }
            FileOutcome outcome = runOne(mine.index, mine.file, slot);
            const std::lock_guard lock(lock_);
            finished(std::move(outcome), slot);
        }
    }

    // Under lock_: a file run by the thread in `slot` has ended.
    void finished(FileOutcome outcome, std::size_t slot)
    {
        progress_.bytesDone += outcome.size - std::min(outcome.size, inFlightBytes_[slot]);
        inFlightBytes_[slot] = 0;
        ++progress_.filesDone;
        ended(std::move(outcome));
    }

    // Under lock_: the file `index` is not reached.
    void notReached(std::size_t index, const BatchFile& file)
    {
        FileOutcome outcome = outcomeOf(index, file);
        outcome.kind = FileOutcome::Kind::NotReached;
        ++progress_.filesDone;
        progress_.bytesDone += outcome.size;
        ended(std::move(outcome));
    }

    // Under lock_: `outcome` waits for those ahead of it, then each that is next is told.
    void ended(FileOutcome outcome)
    {
        waiting_.emplace(outcome.index, std::move(outcome));
        for (auto first = waiting_.find(told_); first != waiting_.end(); first = waiting_.find(told_)) {
            FileOutcome ready = std::move(first->second);
            waiting_.erase(first);
            tellInOrder(std::move(ready));
        }
        turn_.notify_all();
    }

    static FileOutcome outcomeOf(std::size_t index, const BatchFile& file)
    {
        return {.index = index, .path = file.path, .output = file.output, .size = file.size};
    }

    FileOutcome runOne(std::size_t index, const BatchFile& file, std::size_t slot)
    {
        const StepContext context{
            .options = options_,
            .passwords = passwords_,
            .journals = store_,
            .stop = [this] { return stopRequest(); },
            .progress = [this, slot](std::uint64_t done) { advance(slot, done); },
            .notice = options_.notice ? std::function<void(const Notice&)>([this](const Notice& notice) { tellNotice(notice); })
                                      : std::function<void(const Notice&)>(),
            .folderFlushes = folderFlushes_,
        };
        return doFile(index, file, context);
    }

    void advance(std::size_t slot, std::uint64_t done)
    {
        const std::lock_guard lock(lock_);
        progress_.bytesDone += done - std::min(done, inFlightBytes_[slot]);
        inFlightBytes_[slot] = std::max(done, inFlightBytes_[slot]);
        callCaller([&] {
            if (options_.progress) {
                options_.progress(progress_);
            }
        });
    }

    void tellNotice(const Notice& notice)
    {
        const std::lock_guard lock(lock_);
        callCaller([&] { options_.notice(notice); });
    }

    // Under lock_: `outcome`, the next in the list, is told.
    void tellInOrder(FileOutcome outcome)
    {
        counts_.count(outcome);
        ++told_;
        callCaller([&] {
            if (options_.fileDone) {
                options_.fileDone(outcome);
            }
            if (options_.progress) {
                options_.progress(progress_);
            }
        });
    }

    // Calls the caller (under lock_); what it throws halts the batch as a stop would, and leaves
    // runBatch() once every file in flight has ended.
    template <typename Call>
    void callCaller(Call call)
    {
        if (callerFailure_) {
            return;
        }
        try {
            call();
        } catch (...) {
            callerFailure_ = std::current_exception();
            callerFailed_ = true;
            halted_ = true;
            turn_.notify_all();
        }
    }

    FileSource& source_;
    const std::vector<std::string>& passwords_;
    const BatchOptions& options_;
    const std::shared_ptr<journal::JournalStore> store_;
    FolderFlushes folderFlushes_;

    std::mutex lock_;
    // told_ has moved on, a file waits to be started or was started, the source is done, or the
    // batch is halted
    std::condition_variable turn_;
    // Under lock_ (read without it once every thread has ended):
    std::size_t taken_ = 0;   // files taken from the source
    std::uint64_t bytesTaken_ = 0;
    std::size_t told_ = 0;    // the first file not told
    std::size_t window_ = 1;
    bool halted_ = false;     // no further file is started
    bool sourceDone_ = false;   // no further file is taken
    bool exhausted_ = false;    // the source has no file left
    std::deque<Taken> waitingToStart_;
    std::map<std::size_t, FileOutcome> waiting_;   // ended, waiting for those ahead to be told
    BatchCounts counts_;
    BatchProgress progress_;
    std::vector<std::uint64_t> inFlightBytes_;
    std::exception_ptr callerFailure_;
    std::atomic<bool> callerFailed_{false};   // read by the runs in flight, without lock_
};

} // namespace

bool mostlyDoubtful(std::size_t doubtful, std::size_t looked)
{
    return doubtful > looked - std::min(doubtful, looked);
}

std::vector<BatchFile> filesOf(const Walk& walk)
{
    std::vector<BatchFile> files;
    files.reserve(walk.files);
    for (const Found& found : walk.found) {
        if (found.kind == Found::Kind::File) {
            files.push_back({.path = found.path, .stamp = found.stamp, .size = found.stamp.size});
        }
    }
    return files;
}

void BatchCounts::count(const FileOutcome& outcome)
{
    switch (outcome.kind) {
    case FileOutcome::Kind::Transformed: ++transformed; return;
    case FileOutcome::Kind::FinishedEarlierRun: ++finishedEarlierRun; return;
    case FileOutcome::Kind::Failed: ++failed; return;
    case FileOutcome::Kind::Stopped: ++stopped; return;
    case FileOutcome::Kind::ChangedSinceLook: ++changedSinceLook; return;
    case FileOutcome::Kind::NotReached: ++notReached; return;
    case FileOutcome::Kind::PassedOver: ++passedOver; return;
    case FileOutcome::Kind::Copied: ++copied; return;
    }
    unreachable("every outcome is counted above");
}

BatchCounts runBatch(FileSource& source, const BatchTotals& expected, const std::vector<std::string>& passwords,
                     const BatchOptions& options)
{
    if (passwords.empty()) {
        throw std::invalid_argument("runBatch: no password");
    }
    for (const std::string& password : passwords) {
        cipher::checkFileKey(password, "runBatch");
    }
    Run run(source, expected, passwords, options);
    return run.go();
}

BatchCounts runBatch(const std::vector<BatchFile>& files, const std::vector<std::string>& passwords,
                     const BatchOptions& options)
{
    ListSource source(files);
    BatchTotals expected{.files = files.size()};
    for (const BatchFile& file : files) {
        expected.bytes += file.size;
    }
    return runBatch(source, expected, passwords, options);
}

} // namespace rewrite::batch
