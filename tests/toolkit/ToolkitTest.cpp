// The window-toolkit layer on the offscreen platform: the real Qt dialogs behind the wrappers,
// and the keystroke injection and event pump that the transform dialogs rely on.

#include "toolkit/FileOpenDialog.h"
#include "toolkit/MessageBox.h"
#include "toolkit/System.h"
#include "toolkit/TerminationSignals.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <csignal>
#include <functional>
#include <optional>

namespace {

// Runs `inspect` on the modal dialog once it is up; `inspect` also ends the dialog.
void whenModalIsUp(std::function<void(QWidget*)> inspect)
{
    QTimer::singleShot(0, qApp, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        inspect(modal);
    });
}

} // namespace

class TestToolkit : public QObject {
    Q_OBJECT

private slots:
    void messageBoxShowsIconTitleAndOneOkButton_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("shownTitle");
        QTest::newRow("no icon, no title") << 0 << "" << int(QMessageBox::NoIcon) << "Brindlemox";
        QTest::newRow("warning") << 48 << "Careful" << int(QMessageBox::Warning) << "Careful";
        QTest::newRow("information") << 64 << "Encoder" << int(QMessageBox::Information) << "Encoder";
    }
    void messageBoxShowsIconTitleAndOneOkButton()
    {
        QFETCH(int, buttons);
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(QString, shownTitle);

        bool seen = false;
        whenModalIsUp([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                return;
            }
            seen = true;
            QCOMPARE(box->text(), QStringLiteral("Please wait"));
            QCOMPARE(box->windowTitle(), shownTitle);
            QCOMPARE(int(box->icon()), icon);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->standardButton(box->buttons().front()), QMessageBox::Ok);
            QCOMPARE(box->windowModality(), Qt::ApplicationModal);
            box->buttons().front()->click();
        });
        toolkit::MessageBox::show(QStringLiteral("Please wait"), buttons, title);
        QVERIFY(seen);
    }

    void messageBoxHookSeesWhatTheUserWouldSee()
    {
        std::vector<toolkit::ShownMessage> shown;
        {
            const toolkit::ScopedTestHook hook(toolkit::MessageBox::testHook(),
                                               [&](const toolkit::ShownMessage& m) { shown.push_back(m); });
            toolkit::MessageBox::show(QStringLiteral("one"));
            toolkit::MessageBox::show(QStringLiteral("two"), toolkit::kInformation, QStringLiteral("Decoder"));
        }
        QVERIFY(!toolkit::MessageBox::testHook());
        QCOMPARE(shown.size(), std::size_t(2));
        QCOMPARE(shown[0].title, QStringLiteral("Brindlemox"));
        QCOMPARE(shown[0].buttons, 0);
        QCOMPARE(shown[1].title, QStringLiteral("Decoder"));
        QCOMPARE(shown[1].buttons, 64);
    }

    void fileOpenDialogGivesTheChosenPathOrNothing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = QDir(dir.path()).filePath(QStringLiteral("chosen.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        toolkit::FileOpenDialog dialog;
        dialog.DialogTitle = QStringLiteral("Select a file to Encode    Halvern 97 Pro");

        // Cancel: no file name.
        bool seen = false;
        whenModalIsUp([&](QWidget* modal) {
            auto* fd = qobject_cast<QFileDialog*>(modal);
            if (!fd) {
                return;
            }
            seen = true;
            QCOMPARE(fd->windowTitle(), dialog.DialogTitle);
            // Wide enough that the list's columns are not cut.
            QVERIFY2(fd->width() >= 700, qPrintable(QString::number(fd->width())));
            QCOMPARE(fd->fileMode(), QFileDialog::ExistingFile);
            // No filter of our own: every file is offered.
            QVERIFY(fd->nameFilters().size() <= 1);
            fd->reject();
        });
        dialog.ShowOpen();
        QVERIFY(seen);
        QVERIFY(dialog.FileName().isEmpty());

        // A choice: its full path, with the system's separators.
        seen = false;
        whenModalIsUp([&](QWidget* modal) {
            auto* fd = qobject_cast<QFileDialog*>(modal);
            if (!fd) {
                return;
            }
            seen = true;
            fd->selectFile(file);
            QMetaObject::invokeMethod(fd, "accept");
        });
        dialog.ShowOpen();
        QVERIFY(seen);
        QCOMPARE(dialog.FileName(), QDir::toNativeSeparators(file));
    }

    // "{TAB}" is posted to the focused control: the focus moves only once events are handled.
    void sendKeysPostsATabToTheFocusedControl()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new QLineEdit(&window);
        auto* second = new QLineEdit(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        QCOMPARE(QApplication::focusWidget(), first);

        toolkit::sendKeys(QStringLiteral("{TAB}"));
        QCOMPARE(QApplication::focusWidget(), first);
        QTRY_COMPARE(QApplication::focusWidget(), second);
        QVERIFY(first->text().isEmpty());

        toolkit::sendKeys(QStringLiteral("x"));   // only {TAB} is understood
        QTest::qWait(10);
        QCOMPARE(QApplication::focusWidget(), second);
        QVERIFY(second->text().isEmpty());
    }

    void doEventsHandlesWhatIsPending()
    {
        int ran = 0;
        QMetaObject::invokeMethod(qApp, [&] { ++ran; }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(qApp, [&] { ++ran; }, Qt::QueuedConnection);
        QCOMPARE(ran, 0);
        toolkit::doEvents();
        QCOMPARE(ran, 2);
    }

#ifdef Q_OS_UNIX
    // A real signal, raised in this process, arrives on the window thread.
    void terminationSignalsArriveOnTheWindowThread()
    {
        struct sigaction before = {};
        ::sigaction(SIGTERM, nullptr, &before);
        std::optional<toolkit::TerminationSignals> watcher(std::in_place);
        QSignalSpy received(&*watcher, &toolkit::TerminationSignals::received);
        QCOMPARE(::raise(SIGTERM), 0);
        QCOMPARE(::raise(SIGHUP), 0);
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received[0][0].toInt(), SIGTERM);
        QCOMPARE(received[1][0].toInt(), SIGHUP);
        // Gone: the signals have their earlier handling back.
        watcher.reset();
        struct sigaction now = {};
        ::sigaction(SIGTERM, nullptr, &now);
        QVERIFY(now.sa_handler == before.sa_handler);
    }
#endif

    void beepHookStandsInForTheSound()
    {
        int beeps = 0;
        {
            const toolkit::ScopedTestHook hook(toolkit::beepTestHook(), [&] { ++beeps; });
            toolkit::beep();
        }
        QVERIFY(!toolkit::beepTestHook());
        QCOMPARE(beeps, 1);
    }
};

QTEST_MAIN(TestToolkit)
#include "ToolkitTest.moc"
