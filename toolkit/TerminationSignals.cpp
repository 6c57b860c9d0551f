/*
 * Watches the read end of the signal pipe with a socket notifier on the window thread, and emits
 * received once for each signal number that takeCaught returns when the pipe becomes readable.
 */
#include "toolkit/TerminationSignals.h"

#include <QSocketNotifier>
#include <QtGlobal>

namespace toolkit {

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (signals_.failed()) {
        qWarning("cannot catch SIGTERM and SIGHUP: no pipe");
    }
    // With no read end there is nothing to watch, so received is never emitted.
    if (signals_.readEnd() < 0) {
        return;
    }
    notifier_ = new QSocketNotifier(signals_.readEnd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readCaught);
}

// The notifier goes before the pipe it watches is closed.
TerminationSignals::~TerminationSignals()
{
    delete notifier_;
}

void TerminationSignals::readCaught()
{
    for (const int signalNumber : signals_.takeCaught()) {
        emit received(signalNumber);
    }
}

} // namespace toolkit
