// The program's application object: an exception that a handler lets out while the event loop
// runs is shown once and ends the program with a failure, never an abort.

#include "shell/ErrorCatchingApplication.h"
#include "tests/shell/ShellTestHelpers.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <new>
#include <stdexcept>

namespace {

// Throws from its handler of the user event.
class Thrower : public QObject {
public:
    bool memory = true;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            if (memory) {
                throw std::bad_alloc();
            }
            throw std::runtime_error("a handler's own error");
        }
        return QObject::event(e);
    }
};

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void anErrorInAHandlerIsShownAndEndsTheProgram()
    {
        auto* app = static_cast<shell::ErrorCatchingApplication*>(qApp);
        shelltest::MessageBoxRecorder boxes;
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });   // never waits for good
        const int status = QApplication::exec();

        QVERIFY2(status != 99, "the event loop went on");
        QVERIFY(app->failed());
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QVERIFY2(boxes.shown[0].prompt.contains(QStringLiteral("because of an error (lack of memory)")),
                 qPrintable(boxes.shown[0].prompt));
        QCOMPARE(boxes.shown[0].buttons, toolkit::kExclamation);
        QVERIFY(!window.isVisible());

        // Another while the program ends: no second box.
        thrower.memory = false;
        QEvent again(QEvent::User);
        QVERIFY(!QCoreApplication::sendEvent(&thrower, &again));
        QCOMPARE(boxes.shown.size(), std::size_t{1});
    }
};

int main(int argc, char** argv)
{
    shell::ErrorCatchingApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "ErrorCatchingApplicationTest.moc"
