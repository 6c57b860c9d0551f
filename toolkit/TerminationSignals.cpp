#include "toolkit/TerminationSignals.h"

#include <QSocketNotifier>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace toolkit {

#ifdef Q_OS_UNIX

namespace {

// The pipe's two ends; the handler only writes, and write() is safe in a signal handler.
int pipeEnds[2] = {-1, -1};
struct sigaction previousTerm;
struct sigaction previousHup;

extern "C" void onTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    // A full pipe already holds a signal that has not been read: nothing is lost.
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

bool openPipe()
{
    if (::pipe(pipeEnds) != 0) {
        return false;
    }
    for (const int end : pipeEnds) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    Q_ASSERT(pipeEnds[0] == -1);
    if (!openPipe()) {
        qWarning("cannot catch SIGTERM and SIGHUP: no pipe");
        return;
    }
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGHUP, &action, &previousHup);
}

TerminationSignals::~TerminationSignals()
{
    if (!notifier_) {
        return;
    }
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGHUP, &previousHup, nullptr);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::readPipe()
{
    char bytes[16];
    for (;;) {
        const auto n = ::read(pipeEnds[0], bytes, sizeof bytes);
        if (n <= 0) {
            return;
        }
        for (auto i = 0; i < n; ++i) {
            emit received(static_cast<unsigned char>(bytes[i]));
        }
    }
}

#else

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}
TerminationSignals::~TerminationSignals() = default;
void TerminationSignals::readPipe() {}

#endif

} // namespace toolkit
