/*
 * Runs one rewrite of a file on a worker thread while the calling thread keeps an event loop
 * turning. Either constructor wraps the caller's progress and stop callbacks so they also pass
 * through a Shared block. The worker writes progress into that block, and stop() writes a request
 * that the worker's stop callback reads. run() starts the thread, calls `tick` every tickMs until
 * the thread finishes, and returns whatever exception the work threw.
 */
#include "dialogs/EngineRun.h"

#include "rewrite/TransformInto.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace dialogs {

rewrite::TransformOptions EngineRun::withShared(rewrite::TransformOptions options)
{
    // The lambda holds its own shared_ptr to the block, so the block lives as long as the worker's
    // callback does; the caller's own progress callback still runs after the block is updated.
    options.progress = [shared = progress_, also = std::move(options.progress)](std::uint64_t n, std::uint64_t total) {
        shared->total = total;
        shared->done = n;
        if (also) {
            also(n, total);
        }
    };
    options.stop = [shared = progress_, also = std::move(options.stop)] {
        const rewrite::StopRequest request = shared->stop;
        // A request made through stop() wins; only when none is pending is the caller's stop
        // callback asked, and with no callback the answer stays None.
        return request == rewrite::StopRequest::None && also ? also() : request;
    };
    return options;
}

EngineRun::EngineRun(std::filesystem::path file, std::string& password, rewrite::TransformOptions givenOptions)
    : progress_(std::make_shared<Shared>())
{
    rewrite::TransformOptions options = withShared(std::move(givenOptions));
    // `password` is captured by reference, so the caller's string must outlive the thread.
    thread_.reset(QThread::create([this, file = std::move(file), options = std::move(options), &password] {
        try {
            result_ = rewrite::TransformFile(file, password, options);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }));
}

EngineRun::EngineRun(std::filesystem::path file, std::filesystem::path into, bool replace, std::string& password,
                     rewrite::TransformOptions givenOptions)
    : progress_(std::make_shared<Shared>())
{
    const rewrite::TransformOptions options = withShared(std::move(givenOptions));
    rewrite::TransformIntoOptions intoOptions;
    intoOptions.replace = replace;
    intoOptions.progress = options.progress;
    // transformInto takes only a yes/no stop, so any request other than None becomes true.
    intoOptions.stop = [stop = options.stop] { return stop() != rewrite::StopRequest::None; };
    intoOptions.peek.journalStore = options.journalStore;
    thread_.reset(QThread::create(
        [this, file = std::move(file), into = std::move(into), intoOptions = std::move(intoOptions), &password] {
            try {
                rewrite::transformInto(file, into, password, intoOptions);
            } catch (...) {
                failure_ = std::current_exception();
            }
        }));
}

EngineRun::~EngineRun()
{
    // Only reached with the thread running when the window is torn down under the run.
    if (thread_->isRunning()) {
        stop(rewrite::StopRequest::PutBack);
        thread_->wait();
    }
}

std::exception_ptr EngineRun::run(const std::function<void()>& tick, int tickMs)
{
    QEventLoop loop;
    QObject::connect(thread_.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &loop, tick);
    ticks.start(tickMs);
    clock_.start();
    thread_->start();
    loop.exec();
    // If the loop ended before the thread finished, the work is asked to put back before the wait.
    if (!thread_->isFinished()) {
        stop(rewrite::StopRequest::PutBack);
    }
    // Waiting first means failure_ is read only after the worker is done with it.
    thread_->wait();
    return failure_;
}

void EngineRun::stop(rewrite::StopRequest request)
{
    progress_->stop = request;
}

void EngineRun::waitUntilEnded()
{
    thread_->wait();
}

} // namespace dialogs
