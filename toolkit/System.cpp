#include "toolkit/System.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace toolkit {

TestHook<void()>& beepTestHook()
{
    static TestHook<void()> hook;
    return hook;
}

void beep()
{
    if (beepTestHook()) {
        beepTestHook()();
        return;
    }
    QApplication::beep();
}

void sendKeys(const QString& keys)
{
    if (keys != QLatin1String("{TAB}")) {
        return;
    }
    // A key goes to the focused control of the active window, as a real key press would.
    QWidget* target = QApplication::focusWidget();
    if (!target) {
        target = QApplication::activeWindow();
    }
    if (!target) {
        return;
    }
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier));
}

void doEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace toolkit
