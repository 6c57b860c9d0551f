#pragma once
// One run of the file transform on a worker thread, for a window: the window thread goes on
// handling events (painting, timers, the request to stop) until the run has ended.

#include "rewrite/TransformFile.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QThread;

namespace dialogs {

class EngineRun {
public:
    // The run of TransformFile(file, password, options) on a thread of its own. Its progress is
    // read here besides options.progress, and a stop asked for here comes before options.stop.
    // The password belongs to the run until run() has returned.
    EngineRun(std::filesystem::path file, std::string& password, rewrite::TransformOptions options);
    // The run that writes what the file would become into the new file `into` (replacing a file
    // there when `replace`), changing nothing of `file`: rewrite::transformInto, with the
    // progress, the stop and the journal folder of `options`.
    EngineRun(std::filesystem::path file, std::filesystem::path into, bool replace, std::string& password,
              rewrite::TransformOptions options);
    ~EngineRun();
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    // Starts the run and handles the window thread's events until it has ended, calling `tick`
    // every `tickMs` milliseconds meanwhile. Returns what the run threw, or null when it completed.
    // Whatever ends the event handling early (the program quitting), the run is asked to put the
    // file back and is waited for.
    std::exception_ptr run(const std::function<void()>& tick, int tickMs);

    // From the window thread: the run stops at the next batch (the engine then acts on the request).
    void stop(rewrite::StopRequest request);
    // Returns once the transform has ended, blocking the calling thread (the window's, while the
    // program ends) meanwhile.
    void waitUntilEnded();

    // After run(): set when the run only finished an earlier, cut-off run on the file (see
    // rewrite::TransformResult), with that run's kind.
    std::optional<rewrite::RunKind> finishedEarlierRun() const { return result_.finishedEarlierRun; }

    std::uint64_t done() const { return progress_->done; }
    std::uint64_t total() const { return progress_->total; }
    qint64 elapsedMs() const { return clock_.elapsed(); }

private:
    // What the worker thread shares with this one.
    struct Shared {
        std::atomic<rewrite::StopRequest> stop{rewrite::StopRequest::None};
        std::atomic<std::uint64_t> done{0};
        std::atomic<std::uint64_t> total{0};
    };

    // Wraps the progress and the stop of `options` in this run's own.
    rewrite::TransformOptions withShared(rewrite::TransformOptions options);

    std::shared_ptr<Shared> progress_;
    std::unique_ptr<QThread> thread_;
    std::exception_ptr failure_;   // read once the thread has finished
    rewrite::TransformResult result_;   // the same
    QElapsedTimer clock_;
};

} // namespace dialogs
