#pragma once
// The session's end reaching a window program as signals: SIGTERM and SIGHUP are turned into a Qt
// signal on the window thread (platform::SessionEndSignals, read by a socket notifier), where it is
// safe to act on them. On Windows the session's end arrives as QGuiApplication::commitDataRequest
// instead, and this object does nothing.

#include "platform/SessionEndSignals.h"

#include <QObject>

class QSocketNotifier;

namespace toolkit {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Catches SIGTERM and SIGHUP from now on; one object at a time. The destructor gives the two
    // signals back their previous handling.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    // On the window thread, once for every signal caught.
    void received(int signalNumber);

private:
    void readCaught();

    platform::SessionEndSignals signals_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace toolkit
