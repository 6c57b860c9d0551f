// The program ending while a dialog rewrites a file: the main window closed, or the session's end
// (SIGTERM or SIGHUP; on Windows the WM_QUERYENDSESSION message that Windows sends every window
// program before it ends the session). The file is put back before the windows go.

#include "ReferenceCipher.h"
#include "dialogs/TransformDialog.h"
#include "shell/Brindlemox.h"
#include "shell/ProgramEnd.h"
#include "tests/shell/ShellTestHelpers.h"
#include "tests/support/Controls.h"
#include "tests/support/SlowFile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <csignal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using testsupport::child;

namespace {

// A 64 KiB letter in a folder of its own, and the main window, up and active.
struct Scene {
    QTemporaryDir dir;
    QString file = QDir(dir.path()).filePath(QStringLiteral("letter.doc"));
    QByteArray original;
    Brindlemox* main = nullptr;
    QPointer<Brindlemox> mainAlive;

    // Whether the letter was written and the main window shown.
    bool setUp(int step)
    {
        // Text, as a letter is: a file the Encode dialog rewrites without a question.
        while (original.size() < 16 * 4096) {
            original += QStringLiteral("Line %1 of the letter, in steps of %2.\n")
                            .arg(original.size() / 32)
                            .arg(step)
                            .toLatin1();
        }
        original.truncate(16 * 4096);
        QFile f(file);
        if (!dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(original) != original.size()) {
            return false;
        }
        f.close();
        main = new Brindlemox;
        main->setAttribute(Qt::WA_DeleteOnClose);
        mainAlive = main;
        main->show();
        return QTest::qWaitForWindowActive(main);
    }

    // In the Encode dialog `d`: a run on the letter, one batch a page, each write slowed by
    // `control`.
    void startSlowRun(TransformDialog& d, const std::shared_ptr<testsupport::SlowFileControl>& control) const
    {
        rewrite::TransformOptions slow;
        slow.open = testsupport::SlowFile::opener(control);
        slow.batchBytes = 4096;
        d.setTransformOptions(slow);
        child<QLineEdit>(d, "filenamebox")->setText(file);
        child<QLineEdit>(d, "etxtpwd")->setText(QStringLiteral("Pa55word"));
        QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
    }

    QByteArray fileNow() const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

class TestProgramEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::endProgramWithTheSession(*qApp); }

    void endingDuringARunPutsTheFileBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("main window closed") << QStringLiteral("close");
#ifdef Q_OS_UNIX
        QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM");
        QTest::newRow("SIGHUP") << QStringLiteral("SIGHUP");
#endif
#ifdef Q_OS_WIN
        // The message reaches a program through its windows, which only the windows platform
        // gives it (on Wine, a run on a virtual display).
        if (QGuiApplication::platformName() == QLatin1String("windows")) {
            QTest::newRow("session end") << QStringLiteral("WM_QUERYENDSESSION");
        }
#endif
    }
    void endingDuringARunPutsTheFileBack()
    {
        QFETCH(QString, how);
        Scene scene;
        QVERIFY(scene.setUp(7));
        const QString& file = scene.file;
        const QByteArray& original = scene.original;
        Brindlemox* main = scene.main;
        shelltest::MessageBoxRecorder boxes;
        const shelltest::PasswordRetyped retyped;
        auto control = std::make_shared<testsupport::SlowFileControl>();
        control->perWrite = std::chrono::milliseconds(25);

        // Once the Encode dialog is up: fill it in and start the run. Once the run has written
        // a few batches: end the program.
        QPointer<TransformDialog> dialog;
        int writesAtTheEnd = -1;
        QTimer start;
        connect(&start, &QTimer::timeout, this, [&] {
            auto* d = qobject_cast<TransformDialog*>(QApplication::activeModalWidget());
            if (!d) {
                return;
            }
            start.stop();
            dialog = d;
            scene.startSlowRun(*d, control);
        });
        QTimer end;
        connect(&end, &QTimer::timeout, this, [&] {
            if (!dialog || !dialog->runInProgress() || control->writes < 2) {
                return;
            }
            end.stop();
            writesAtTheEnd = control->writes;
            if (how == QLatin1String("close")) {
                main->close();
                // The close waits for the file to be back.
                QVERIFY(!dialog->runInProgress() || QFile(file).size() == original.size());
#ifdef Q_OS_WIN
            } else {
                // Windows asks every top-level window, then ends the program itself; the answer
                // lets the session end, once the run has put the file back.
                const LRESULT mayEnd = ::SendMessageW(reinterpret_cast<HWND>(main->winId()),
                                                      WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
                QVERIFY(mayEnd != 0);
                // Windows may end the program at any moment from here on: the file is back now.
                QFile now(file);
                QVERIFY(now.open(QIODevice::ReadOnly));
                QCOMPARE(now.readAll(), original);
                now.close();
                main->close();
#else
            } else {
                ::raise(how == QLatin1String("SIGTERM") ? SIGTERM : SIGHUP);
#endif
            }
        });
        start.start(5);
        end.start(5);
        child<QWidget>(*main, "ub1")->setFocus(Qt::MouseFocusReason);

        QTRY_VERIFY_WITH_TIMEOUT(!scene.mainAlive, 10000);
        QVERIFY(writesAtTheEnd >= 2 && writesAtTheEnd < 16);
        QVERIFY(!dialog);
        QCOMPARE(scene.fileNow(), original);
        QCOMPARE(boxes.shown.size(), std::size_t(1));   // the box before the run, nothing after
    }

    // The window manager's close (the main window's close box, or Close in the task bar) while a
    // dialog is up: the dialog is modal, so the main window ignores it, as any window under a
    // modal dialog does. The run goes on to its end, the dialog closes itself, and the main window
    // stays; the person closes the dialog first (EXIT stops the run and puts the file back).
    void theWindowManagersCloseWaitsForTheDialog()
    {
        Scene scene;
        QVERIFY(scene.setUp(11));
        Brindlemox* main = scene.main;
        shelltest::MessageBoxRecorder boxes;
        const shelltest::PasswordRetyped retyped;
        auto control = std::make_shared<testsupport::SlowFileControl>();
        control->perWrite = std::chrono::milliseconds(20);

        QPointer<TransformDialog> dialog;
        bool opened = false;
        bool closeRefused = false;
        QTimer start;
        connect(&start, &QTimer::timeout, this, [&] {
            auto* d = qobject_cast<TransformDialog*>(QApplication::activeModalWidget());
            if (!d || opened) {
                return;
            }
            opened = true;
            dialog = d;
            scene.startSlowRun(*d, control);
        });
        QTimer wmClose;
        connect(&wmClose, &QTimer::timeout, this, [&] {
            if (!dialog || !dialog->runInProgress() || control->writes < 2) {
                return;
            }
            wmClose.stop();
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(main->windowHandle());
            closeRefused = main->isVisible() && dialog && dialog->runInProgress();
        });
        start.start(5);
        wmClose.start(5);
        child<QWidget>(*main, "ub1")->setFocus(Qt::MouseFocusReason);

        // The dialog closed itself after the run (and went with it).
        QTRY_VERIFY_WITH_TIMEOUT(opened && !dialog, 10000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(closeRefused);
        QVERIFY(scene.mainAlive && main->isVisible());
        QCOMPARE(control->writes.load(), 16);
        QCOMPARE(scene.fileNow(),
                 QByteArray::fromStdString(reference::transformedBytes(scene.original.toStdString(), "Pa55word")));
        main->close();
    }
};

QTEST_MAIN(TestProgramEnd)
#include "ProgramEndTest.moc"
