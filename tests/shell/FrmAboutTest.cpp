// The start-up screen: its definition and art, its keys, System Info, and the way on to the main
// window.

#include "shell/Brindlemox.h"
#include "shell/StartUp.h"
#include "shell/WindowLook.h"
#include "shell/frmAbout.h"
#include "tests/shell/ShellTestHelpers.h"
#include "tests/support/Controls.h"
#include "tests/support/FakeMachine.h"
#include "ui_frmAbout.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QScreen>
#include <QMap>
#include <QTest>
#include <QtEndian>

#include <stdexcept>

using shelltest::MessageBoxRecorder;
using testsupport::child;

namespace {

// The programs started on the machine, in order.
QStringList started(const testsupport::FakeMachine& machine)
{
    QStringList programs;
    for (const std::string& program : machine.started) {
        programs << QString::fromStdString(program);
    }
    return programs;
}

using shelltest::QuitCounter;

using shelltest::visibleWindows;

// Runs the event loop with `act` done inside it, and ends it with our own exit (7) once everything
// `act` set off has been handled. An automatic quit in between would be counted.
int runEventLoop(const std::function<void()>& act)
{
    QTimer::singleShot(0, qApp, [act] {
        act();
        QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(7); });
    });
    return QCoreApplication::exec();
}

// Runs the event loop with `act` done inside it, for an `act` that must end the program: the loop
// ends by the program's own quit, however long a loaded machine takes to get there. Only a quit
// that never comes ends it with our exit (7), after a generous while.
int runEventLoopUntilQuit(const std::function<void()>& act)
{
    QTimer::singleShot(0, qApp, act);
    QTimer sentinel;
    sentinel.setSingleShot(true);
    QObject::connect(&sentinel, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
    sentinel.start(60000);
    return QCoreApplication::exec();
}

} // namespace

class FrmAboutTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { shelltest::closeAllWindows(); }

    void followsItsDefinition()
    {
        frmAbout about;
        QCOMPARE(about.objectName(), QStringLiteral("frmAbout"));
        QCOMPARE(about.windowTitle(), QStringLiteral("About Brindlemox    Orvane Systems Corp."));
        QCOMPARE(about.size(), QSize(676, 549));
        QCOMPARE(about.minimumSize(), about.maximumSize());
        const Qt::WindowFlags flags = about.windowFlags();
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(about.windowType(), Qt::Tool);   // no task-bar button
        QVERIFY(about.testAttribute(Qt::WA_QuitOnClose));
        const QList<QSize> iconSizes = about.windowIcon().availableSizes();
        QVERIFY(iconSizes.contains(QSize(16, 16)) && iconSizes.contains(QSize(32, 32)));

        struct Box {
            const char* name;
            QRect geometry;
        };
        const Box boxes[] = {
            {"Picture3", {280, 32, 225, 73}}, {"Picture2", {504, 24, 185, 89}},
            {"Picture1", {0, 112, 673, 377}}, {"picIcon", {8, 0, 270, 103}},
            {"cmdOK", {240, 520, 84, 23}},     {"cmdSysInfo", {328, 520, 83, 23}},
            {"lblDescription", {376, 8, 331, 21}}, {"lblVersion", {280, 8, 91, 15}},
            {"Line1_1", {0, 504, 673, 1}},     {"Line1_0", {0, 512, 673, 2}},
        };
        for (const Box& b : boxes) {
            QCOMPARE(child<QWidget>(about, b.name)->geometry(), b.geometry);
        }
        QCOMPARE(child<QPushButton>(about, "cmdOK")->text(), QStringLiteral("OK"));
        QCOMPARE(child<QPushButton>(about, "cmdSysInfo")->text(), QStringLiteral("&System Info..."));
        // picIcon is sized to its picture inside a sunken border of two pixels.
        auto* picIcon = child<QLabel>(about, "picIcon");
        QCOMPARE(picIcon->contentsRect().size(), QSize(266, 99));
        QCOMPARE(picIcon->frameShadow(), QFrame::Sunken);

        // The description label runs under Picture2 and past the window's right edge.
        auto* description = child<QWidget>(about, "lblDescription");
        auto* picture2 = child<QWidget>(about, "Picture2");
        QVERIFY(description->geometry().right() > about.width());
        QVERIFY(about.children().indexOf(picture2) > about.children().indexOf(description));
        QVERIFY(picture2->autoFillBackground());
    }

    void theLabelsAreSetWhenTheWindowLoads()
    {
        QDialog bare;
        Ui::frmAbout definition;
        definition.setupUi(&bare);
        QCOMPARE(definition.lblDescription->text(), QString());
        QCOMPARE(definition.lblVersion->text(), QString());

        frmAbout about;
        QCOMPARE(child<QLabel>(about, "lblDescription")->text(),
                 QStringLiteral("Description: Encodes and Decodes Files of any type"));
        QCOMPARE(child<QLabel>(about, "lblVersion")->text(), QStringLiteral("Version: 1.0 Beta"));
    }

    // In the default dialog font (MS Sans Serif or a face of its widths) both labels hold their
    // texts, and the description ends inside the window although its box does not.
    void textsFitTheirBoxes()
    {
        frmAbout about;
        const QStringList cut = testsupport::textsThatDoNotFit(about);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        auto* description = child<QLabel>(about, "lblDescription");
        const int textEnd = description->x() + description->contentsRect().left() +
                            QFontMetrics(description->font()).horizontalAdvance(description->text());
        QVERIFY2(textEnd <= about.width(), qPrintable(QString::number(textEnd)));
    }

    void showsItsFourPictures_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("A") << "Picture3" << shell::kPictureA << QSize(210, 63) << qint64(39870);
        QTest::newRow("B") << "Picture2" << shell::kPictureB << QSize(177, 87) << qint64(46338);
        QTest::newRow("C") << "Picture1" << shell::kPictureC << QSize(671, 381) << qint64(768150);
        QTest::newRow("D") << "picIcon" << shell::kPictureD << QSize(266, 99) << qint64(79254);
    }
    void showsItsFourPictures()
    {
        QFETCH(QString, box);
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(qint64, bytes);
        frmAbout about;

        QFile bitmap(file);
        QVERIFY(bitmap.open(QIODevice::ReadOnly));
        const QByteArray data = bitmap.readAll();
        QCOMPARE(qint64(data.size()), bytes);
        const auto* header = reinterpret_cast<const uchar*>(data.constData());
        QCOMPARE(data.left(2), QByteArray("BM"));
        QCOMPARE(qFromLittleEndian<qint32>(header + 18), size.width());
        QCOMPARE(qFromLittleEndian<qint32>(header + 22), size.height());
        QCOMPARE(qFromLittleEndian<quint16>(header + 28), quint16(24));   // bits per pixel
        QCOMPARE(qFromLittleEndian<quint32>(header + 30), quint32(0));    // uncompressed
        QCOMPARE(qFromLittleEndian<qint32>(header + 38), 3790);
        QCOMPARE(qFromLittleEndian<qint32>(header + 42), 3780);

        QCOMPARE(about.findChild<QLabel*>(box)->pixmap().size(), size);
    }

    // On a screen too small for it (run on 1024 x 768 at 200% and 300%) the window shrinks as a
    // whole: each picture and its box by the window's own factor, so every picture shows as much
    // of itself as at full size, and the window with its frame fits the screen's free area.
    void picturesShrinkWhole()
    {
        frmAbout* about = shell::showStartUpScreen();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        const QRect area = about->screen()->availableGeometry();
        QVERIFY2(area.contains(about->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(about->frameGeometry().width())
                                .arg(about->frameGeometry().height()).arg(area.width()).arg(area.height())));
        const double factor = about->width() / 676.0;
        QVERIFY(factor <= 1.0);
        // As high as the same factor makes it, or a little higher where the buttons keep room.
        QVERIFY2(about->height() >= 549 * factor - 1, qPrintable(QString::number(about->height())));
        const auto near = [factor](int shown, int whole) { return std::abs(shown - whole * factor) <= 1.5; };
        struct Picture {
            const char* box;
            QSize picture;
            QSize room;   // the box's inner area in the definition
        };
        const Picture pictures[] = {
            {"Picture3", {210, 63}, {225, 73}},
            {"Picture2", {177, 87}, {185, 89}},
            {"Picture1", {671, 381}, {673, 377}},
            {"picIcon", {266, 99}, {266, 99}},
        };
        for (const Picture& p : pictures) {
            auto* label = child<QLabel>(*about, p.box);
            const QSize shown = label->pixmap().deviceIndependentSize().toSize();
            const QSize room = label->contentsRect().size();
            QVERIFY2(near(shown.width(), p.picture.width()) && near(shown.height(), p.picture.height()) &&
                         near(room.width(), p.room.width()) && near(room.height(), p.room.height()),
                     qPrintable(QStringLiteral("%1: picture %2x%3 in %4x%5 at %6").arg(p.box).arg(shown.width())
                                    .arg(shown.height()).arg(room.width()).arg(room.height()).arg(factor)));
            // Drawn for the screen's pixels, not enlarged from fewer.
            QCOMPARE(label->pixmap().devicePixelRatio(), about->devicePixelRatio());
        }
        for (const char* name : {"cmdOK", "cmdSysInfo"}) {
            QVERIFY2(about->rect().contains(child<QWidget>(*about, name)->geometry()), name);
        }
    }

    // The four pictures are Tab stops: a screen reader that lands on one says what it shows, not
    // "image" or nothing.
    void eachPictureSaysWhatItShows()
    {
        frmAbout about;
        QStringList names;
        for (const char* box : {"Picture3", "Picture2", "Picture1", "picIcon"}) {
            QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(child<QLabel>(about, box));
            QVERIFY2(picture, box);
            const QString name = picture->text(QAccessible::Name);
            QVERIFY2(name.size() >= 10, qPrintable(QStringLiteral("%1: \"%2\"").arg(box, name)));
            QVERIFY2(!names.contains(name), box);
            names << name;
        }
    }

    // A picture reached with Tab shows that it has the focus; without it, it shows its picture only.
    void aFocusedPictureShowsTheFocus()
    {
        frmAbout about;
        about.show();
        QVERIFY(QTest::qWaitForWindowActive(&about));
        QMap<QString, QImage> plain;
        for (const char* box : {"picIcon", "Picture1", "Picture2", "Picture3"}) {
            plain.insert(QLatin1String(box), child<QLabel>(about, box)->grab().toImage());
        }
        // Tab through the window and back to OK: each picture shows the mark while it has the focus.
        QStringList marked;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            if (plain.contains(focused->objectName()) &&
                focused->grab().toImage() != plain.value(focused->objectName())) {
                marked << focused->objectName();
            }
        }
        QCOMPARE(marked, (QStringList{"picIcon", "Picture1", "Picture2", "Picture3"}));
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(about, "cmdOK"));
        for (auto it = plain.cbegin(); it != plain.cend(); ++it) {
            QVERIFY2(child<QLabel>(about, qPrintable(it.key()))->grab().toImage() == it.value(), qPrintable(it.key()));
        }
    }

    void opensCentredWithOkFocused()
    {
        frmAbout* about = shell::showStartUpScreen();
        QVERIFY(QTest::qWaitForWindowActive(about));
        QCOMPARE(visibleWindows(), QList<QWidget*>{about});
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(*about, "cmdOK"));
        const QPoint centre = about->screen()->availableGeometry().center();
        QCOMPARE(about->geometry().center(), centre);
        // The tab order of the definition.
        QStringList order;
        QWidget* w = child<QWidget>(*about, "cmdOK");
        for (int i = 0; i < 6; ++i) {
            order << w->objectName();
            w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus)) {
                w = w->nextInFocusChain();
            }
        }
        QCOMPARE(order, (QStringList{"cmdOK", "picIcon", "cmdSysInfo", "Picture1", "Picture2", "Picture3"}));
    }

    // Which button a key presses, from where the focus is.
    void keysPressTheRightButton_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("ok");   // true: OK, false: System Info
        QTest::newRow("Escape on OK") << "cmdOK" << int(Qt::Key_Escape) << 0 << true;
        QTest::newRow("Escape on System Info") << "cmdSysInfo" << int(Qt::Key_Escape) << 0 << true;
        QTest::newRow("Escape on a picture") << "Picture1" << int(Qt::Key_Escape) << 0 << true;
        QTest::newRow("Enter on OK") << "cmdOK" << int(Qt::Key_Return) << 0 << true;
        QTest::newRow("Enter on a picture") << "picIcon" << int(Qt::Key_Return) << 0 << true;
        QTest::newRow("keypad Enter on a picture") << "Picture3" << int(Qt::Key_Enter) << 0 << true;
        QTest::newRow("Enter on System Info") << "cmdSysInfo" << int(Qt::Key_Return) << 0 << false;
        QTest::newRow("Alt+S on OK") << "cmdOK" << int(Qt::Key_S) << int(Qt::AltModifier) << false;
    }
    void keysPressTheRightButton()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, ok);
        testsupport::FakeMachine machine;
        machine.setPath("/usr/bin/viewer");
        const toolkit::ScopedTestHook services(frmAbout::systemServicesTestHook(), [&] { return machine.services(); });
        auto* about = new frmAbout;
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
        QVERIFY(QTest::qWaitForWindowActive(about));
        QWidget* target = child<QWidget>(*about, focus.toLatin1().constData());
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        QPointer<frmAbout> alive(about);

        // A button pressed through its access key clicks a moment later, as it animates.
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        if (ok) {
            QTRY_VERIFY(alive.isNull());   // unloaded
            QCOMPARE(started(machine), QStringList());
            const QList<QWidget*> shown = visibleWindows();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0]->objectName(), QStringLiteral("Brindlemox"));
        } else {
            QTRY_COMPARE(started(machine), QStringList{"/usr/bin/viewer"});
            QVERIFY(!alive.isNull() && about->isVisible());
            QCOMPARE(visibleWindows(), QList<QWidget*>{about});
        }
    }

    void okLeadsToTheMainWindowAndTheProgramKeepsRunning()
    {
        QuitCounter counter;
        frmAbout* about = nullptr;
        const int code = runEventLoop([&about] {
            about = shell::showStartUpScreen();
            child<QPushButton>(*about, "cmdOK")->click();
        });
        QCOMPARE(code, 7);
        QCOMPARE(counter.quits, 0);
        const QList<QWidget*> shown = visibleWindows();
        QCOMPARE(shown.size(), 1);
        QVERIFY(qobject_cast<Brindlemox*>(shown[0]));
        QVERIFY(shown[0]->testAttribute(Qt::WA_DeleteOnClose));

        // Closing the main window ends the program.
        const int end = runEventLoopUntilQuit([&shown] { shown[0]->close(); });
        QCOMPARE(end, 0);
        QCOMPARE(counter.quits, 1);
    }

    void closingTheStartUpScreenOtherwiseEndsTheProgram()
    {
        QuitCounter counter;
        const int code = runEventLoopUntilQuit([] { shell::showStartUpScreen()->close(); });
        QCOMPARE(code, 0);
        QCOMPARE(counter.quits, 1);
        QCOMPARE(visibleWindows(), QList<QWidget*>());
    }

    void systemInfoStartsTheViewerEachTimeAndStaysOpen()
    {
        testsupport::FakeMachine machine;
        machine.setPath("/opt/viewer dir/viewer");
        MessageBoxRecorder boxes;
        const toolkit::ScopedTestHook services(frmAbout::systemServicesTestHook(), [&] { return machine.services(); });
        frmAbout about;
        about.show();
        auto* sysInfo = child<QPushButton>(about, "cmdSysInfo");
        sysInfo->click();
        sysInfo->click();
        QCOMPARE(started(machine), (QStringList{"/opt/viewer dir/viewer", "/opt/viewer dir/viewer"}));
        QVERIFY(boxes.shown.empty());
        QVERIFY(about.isVisible());
    }

#ifndef Q_OS_WIN
    // The whole road on this system: the viewer found on PATH through the registry stand-in, and
    // started by its path. The viewer is a script of ours that leaves a marker.
    void systemInfoStartsARealViewerFoundOnPath()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString marker = dir.filePath(QStringLiteral("viewer ran"));
        QFile viewer(dir.filePath(QStringLiteral("kinfocenter")));
        QVERIFY(viewer.open(QIODevice::WriteOnly));
        viewer.write("#!/bin/sh\n: > '" + marker.toLocal8Bit() + "'\n");
        viewer.close();
        viewer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QDir::toNativeSeparators(dir.path()).toLocal8Bit());

        MessageBoxRecorder boxes;
        frmAbout about;
        child<QPushButton>(about, "cmdSysInfo")->click();
        qputenv("PATH", oldPath);

        QVERIFY(boxes.shown.empty());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
    }
#else
    // The whole road on Windows: the viewer's path read from the registry by the real reader, and
    // the viewer started by that path. The viewer is the start probe of the Windows tests, which
    // reports that it ran. The registry value is put back as it was afterwards.
    void systemInfoStartsARealViewerFoundInTheRegistry()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString viewer = QDir::toNativeSeparators(dir.filePath(QStringLiteral("viewer dir/msinfo32.exe")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("viewer dir")));
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/brindlemox_start_probe.exe"),
                            viewer));

        const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\") + QString::fromLatin1(shell::kViewerPathKey);
        QSettings registry(key, QSettings::NativeFormat);
        const QString value = QString::fromLatin1(shell::kViewerPathValue);
        const QVariant before = registry.value(value);
        registry.setValue(value, viewer);
        registry.sync();
        if (registry.status() != QSettings::NoError) {
            QSKIP("writing below HKEY_LOCAL_MACHINE needs administrator rights");
        }
        const auto restore = qScopeGuard([&] {
            if (before.isValid()) {
                registry.setValue(value, before);
            } else {
                registry.remove(value);
            }
            registry.sync();
        });

        MessageBoxRecorder boxes;
        {
            frmAbout about;
            child<QPushButton>(about, "cmdSysInfo")->click();
        }
        QVERIFY(boxes.shown.empty());
        // The probe writes its report, then waits for its release; let it end before its folder goes.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(viewer + QStringLiteral(".ran")), 30000);
        QFile release(viewer + QStringLiteral(".release"));
        QVERIFY(release.open(QIODevice::WriteOnly));
        release.close();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(viewer + QStringLiteral(".done")), 30000);
        QTest::qWait(500);
    }
#endif

    void systemInfoTellsWhenTheViewerIsUnavailable_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::newRow("no viewer in the registry") << false;
        QTest::newRow("the viewer does not start") << true;
    }
    void systemInfoTellsWhenTheViewerIsUnavailable()
    {
        QFETCH(bool, registered);
        testsupport::FakeMachine machine;
        if (registered) {
            machine.setPath("C:\\gone\\msinfo32.exe");
            machine.failStart = true;
        }
        MessageBoxRecorder boxes;
        const toolkit::ScopedTestHook services(frmAbout::systemServicesTestHook(), [&] { return machine.services(); });
        frmAbout about;
        about.show();
        child<QPushButton>(about, "cmdSysInfo")->click();
        QCOMPARE(boxes.shown.size(), 1u);
        QCOMPARE(boxes.shown[0].prompt, QStringLiteral("System Information Is Unavailable At This Time"));
        QCOMPARE(boxes.shown[0].buttons, 0);
        QCOMPARE(boxes.shown[0].title, QStringLiteral("Brindlemox"));
        QVERIFY(about.isVisible());
        QVERIFY(started(machine).isEmpty());
    }
};

QTEST_MAIN(FrmAboutTest)
#include "FrmAboutTest.moc"
