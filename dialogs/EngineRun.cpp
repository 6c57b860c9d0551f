#include "dialogs/EngineRun.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace dialogs {

EngineRun::EngineRun(std::filesystem::path file, std::string& password, rewrite::TransformOptions options)
    : progress_(std::make_shared<Shared>())
{
    options.progress = [shared = progress_, also = std::move(options.progress)](std::uint64_t n, std::uint64_t total) {
        shared->total = total;
        shared->done = n;
        if (also) {
            also(n, total);
        }
    };
    options.stop = [shared = progress_, also = std::move(options.stop)] {
        const rewrite::StopRequest request = shared->stop;
        return request == rewrite::StopRequest::None && also ? also() : request;
    };
    thread_.reset(QThread::create([this, file = std::move(file), options = std::move(options), &password] {
        try {
            result_ = rewrite::TransformFile(file, password, options);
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
    if (!thread_->isFinished()) {
        stop(rewrite::StopRequest::PutBack);
    }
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
