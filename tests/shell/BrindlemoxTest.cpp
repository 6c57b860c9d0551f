// The main window: its definition, its focus rules, the dialogs it opens and the link label.

#include "dialogs/TransformDialog.h"
#include "shell/Brindlemox.h"
#include "shell/Flarex20.h"
#include "tests/shell/ShellTestHelpers.h"
#include "tests/support/Controls.h"

#include <QAccessible>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using shelltest::FakeShell;
using shelltest::MessageBoxRecorder;
using testsupport::child;
using shelltest::WindowWatcher;

namespace {

// What a dialog looked like when it opened.
struct Opened {
    QString name;
    QString fileName;
    QString status;
    bool actionEnabled = true;
    QString focus;
};

// What a window manager does when a modal dialog has closed: the main window is active again.
void reactivate(QWidget& window)
{
    QTRY_VERIFY(!QApplication::activeModalWidget());
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

Opened inspect(QWidget* dialog)
{
    Opened o;
    o.name = dialog->objectName();
    o.fileName = child<QLineEdit>(*dialog, "filenamebox")->text();
    o.status = child<QLabel>(*dialog, "sl")->text();
    o.actionEnabled = child<QPushButton>(*dialog, "ok")->isEnabled();
    o.focus = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
    return o;
}

// The main window with the shell's open action faked; each dialog it opens is closed at once,
// its name kept.
struct WatchedWindow {
    FakeShell shell;
    QStringList opened;
    WindowWatcher watcher{[this](QWidget* modal) {
        opened << modal->objectName();
        modal->close();
    }};
    Brindlemox window;

    // Whether it is shown and active.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowActive(&window);
    }
};

} // namespace

class BrindlemoxTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { shelltest::closeAllWindows(); }

    void followsItsDefinition()
    {
        Brindlemox window;
        QCOMPARE(window.objectName(), QStringLiteral("Brindlemox"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Brindlemox 1.0 BETA"));
        QCOMPARE(window.size(), QSize(250, 151));
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(window.windowIcon().availableSizes().value(0), QSize(32, 32));

        struct Control {
            const char* name;
            QRect geometry;
            const char* caption;
            QColor colour;
            qreal points;
        };
        const Control controls[] = {
            {"Flarex201", {8, 48, 233, 41}, "Brindlemox 1.0 BETA", Qt::red, 13.5},
            {"ub1", {8, 8, 113, 33}, "Encoder", Qt::red, 18},
            {"ub2", {128, 8, 113, 33}, "Decoder", Qt::blue, 18},
        };
        for (const Control& c : controls) {
            auto* control = child<Flarex20>(window, c.name);
            QCOMPARE(control->geometry(), c.geometry);
            QCOMPARE(control->caption(), QString::fromLatin1(c.caption));
            QCOMPARE(control->foreColor(), c.colour);
            QCOMPARE(control->font().pointSizeF(), c.points);
            QCOMPARE(control->font().bold(), false);
        }
        QCOMPARE(child<Flarex20>(window, "Flarex201")->settings(), QStringLiteral("2,2,6,0,0,0,1,1,1,1"));
        QCOMPARE(child<Flarex20>(window, "ub1")->settings(), QStringLiteral("1,1,5,0,0,1,1,1,1,1"));

        auto* label2 = child<QLabel>(window, "Label2");
        QCOMPARE(label2->geometry(), QRect(0, 96, 248, 16));
        QCOMPARE(label2->text(), QStringLiteral("CLICK BELOW FOR FREE UPDATES"));
        QCOMPARE(label2->font().pointSizeF(), 9.75);
        auto* label1 = child<QLabel>(window, "Label1");
        QCOMPARE(label1->geometry(), QRect(0, 120, 249, 25));
        QCOMPARE(label1->text(), QStringLiteral("WWW.ORVANE.EXAMPLE"));
        QCOMPARE(label1->font().pointSizeF(), 12.0);
        QVERIFY(label1->font().bold());
    }

    // In the faces the window names (MS Serif, MS Sans Serif) or faces of their widths, every
    // caption fits its box; a wider face cuts the labels' ends off.
    void textsFitTheirBoxes()
    {
        Brindlemox window;
        const QStringList cut = testsupport::textsThatDoNotFit(window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));

        // The labels are in MS Serif's widths, the button controls in MS Sans Serif's.
        const QStringList serif{"MS Serif", "Times New Roman", "Liberation Serif"};
        const QStringList sansSerif{"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial"};
        for (const char* name : {"Label1", "Label2"}) {
            const QString face = QFontInfo(child<QLabel>(window, name)->font()).family();
            QVERIFY2(serif.contains(face), qPrintable(QStringLiteral("%1: %2").arg(name, face)));
        }
        for (const char* name : {"Flarex201", "ub1", "ub2"}) {
            const QString face = QFontInfo(child<Flarex20>(window, name)->font()).family();
            QVERIFY2(sansSerif.contains(face), qPrintable(QStringLiteral("%1: %2").arg(name, face)));
        }
    }

    void showsTheAddressInCapitals()
    {
        QCOMPARE(Brindlemox::makerAddressCaption(QStringLiteral("http://www.orvane.example/")),
                 QStringLiteral("WWW.ORVANE.EXAMPLE"));
        QCOMPARE(Brindlemox::makerAddressCaption(QStringLiteral("https://orvane.example/updates")),
                 QStringLiteral("ORVANE.EXAMPLE/UPDATES"));
        QVERIFY(Brindlemox::makerAddress().contains(QStringLiteral(".example")));
    }

    void opensCentredWithTheBannerFocusedAndNoDialog()
    {
        WindowWatcher watcher([](QWidget* modal) { modal->close(); });
        Brindlemox window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(window, "Flarex201"));
        const QPoint centre = window.screen()->availableGeometry().center();
        QCOMPARE(window.geometry().center(), centre);

        // Tab never leaves the banner: ub1 and ub2 are outside the tab order.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), child<QWidget>(window, "Flarex201"));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(window, "Flarex201"));
        QTest::qWait(50);
        QCOMPARE(watcher.shownNames, QStringList{QStringLiteral("Brindlemox")});
    }

    void aClickOnAButtonOpensItsDialogAfreshEachTime()
    {
        std::vector<Opened> opened;
        WindowWatcher watcher([&opened](QWidget* modal) {
            opened.push_back(inspect(modal));
            // Leave something behind that a reused dialog would still show.
            child<QLineEdit>(*modal, "filenamebox")->setText(QStringLiteral("left over"));
            modal->close();
        });
        Brindlemox window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* ub1 = child<Flarex20>(window, "ub1");
        auto* ub2 = child<Flarex20>(window, "ub2");

        QTest::mouseClick(ub1, Qt::LeftButton);
        QTRY_COMPARE(opened.size(), 1u);
        // Closing the dialog makes the main window active again, and the focus comes back to
        // ub1; that must open nothing more. (The offscreen platform has no window manager to
        // reactivate the window, so the test does.)
        reactivate(window);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ub1));
        QTest::qWait(200);
        QCOMPARE(opened.size(), 1u);

        // A second click on the same button, which has the focus already, opens its dialog again:
        // once, and not a second time from the focus coming back.
        QTest::mouseClick(ub1, Qt::LeftButton);
        QTRY_COMPARE(opened.size(), 2u);
        reactivate(window);
        QTest::qWait(200);
        QCOMPARE(opened.size(), 2u);

        QTest::mouseClick(ub2, Qt::LeftButton);
        QTRY_COMPARE(opened.size(), 3u);
        reactivate(window);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ub2));
        QTest::mouseClick(ub1, Qt::LeftButton);
        QTRY_COMPARE(opened.size(), 4u);
        QTest::qWait(200);
        QCOMPARE(opened.size(), 4u);

        // A press that ends off the button is no click.
        reactivate(window);
        QTest::mousePress(ub1, Qt::LeftButton);
        QTest::mouseRelease(ub1, Qt::LeftButton, {}, QPoint(-5, -5));
        QTest::qWait(100);
        QCOMPARE(opened.size(), 4u);

        const char* names[] = {"frmencode", "frmencode", "frmDecode", "frmencode"};
        for (std::size_t i = 0; i < opened.size(); ++i) {
            QCOMPARE(opened[i].name, QString::fromLatin1(names[i]));
            QCOMPARE(opened[i].fileName, QString());
            QCOMPARE(opened[i].status, QString());
            QCOMPARE(opened[i].actionEnabled, false);
            QCOMPARE(opened[i].focus, QStringLiteral("filenamebox"));
        }
    }

    // Alt+E, Alt+D and Alt+W reach the two buttons and the link from anywhere in the window,
    // without a Tab stop on them; their tooltips name the keys.
    void theKeyboardReachesTheButtonsAndTheLink()
    {
        WatchedWindow watched;
        QVERIFY(watched.show());
        FakeShell& shell = watched.shell;
        QStringList& opened = watched.opened;
        Brindlemox& window = watched.window;
        auto* banner = child<QWidget>(window, "Flarex201");
        QCOMPARE(QApplication::focusWidget(), banner);

        const auto pressKey = [&window](Qt::Key key) {
            reactivate(window);
            QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        };
        pressKey(Qt::Key_E);
        QTRY_COMPARE(opened, QStringList{QStringLiteral("frmencode")});
        pressKey(Qt::Key_E);   // again, with the focus now on Encoder
        QTRY_COMPARE(opened.size(), 2);
        pressKey(Qt::Key_D);
        QTRY_COMPARE(opened.size(), 3);
        QCOMPARE(opened, (QStringList{QStringLiteral("frmencode"), QStringLiteral("frmencode"),
                                      QStringLiteral("frmDecode")}));
        QTest::qWait(200);
        QCOMPARE(opened.size(), 3);

        QVERIFY(shell.calls.empty());
        pressKey(Qt::Key_W);
        QCOMPARE(shell.calls.size(), 1u);
        QCOMPARE(QString::fromStdString(shell.calls[0].file), Brindlemox::makerAddress());

        const std::pair<const char*, const char*> tips[] = {{"ub1", "Alt+E"}, {"ub2", "Alt+D"}, {"Label1", "Alt+W"}};
        for (const auto& [name, key] : tips) {
            QVERIFY2(child<QWidget>(window, name)->toolTip().contains(QLatin1String(key)), name);
        }
    }

    // For sighted keyboard users: while Alt is held, each key's letter is underlined in its control,
    // and only then.
    void holdingAltUnderlinesTheKeysLetters()
    {
        WatchedWindow watched;
        QVERIFY(watched.show());
        Brindlemox& window = watched.window;
        const char* const controls[] = {"ub1", "ub2", "Label1"};
        QList<QImage> plain;
        for (const char* name : controls) {
            plain << child<QWidget>(window, name)->grab().toImage();
        }

        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(child<QWidget>(window, controls[i])->grab().toImage() != plain[i], controls[i]);
        }
        // Released, they look as before.
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt);
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(child<QWidget>(window, controls[i])->grab().toImage() == plain[i], controls[i]);
        }

        // Another program taking the keyboard while Alt is down takes its release with it.
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
        QVERIFY(child<QWidget>(window, "ub1")->grab().toImage() != plain[0]);
        QEvent away(QEvent::ApplicationDeactivate);
        QCoreApplication::sendEvent(qApp, &away);
        QVERIFY(child<QWidget>(window, "ub1")->grab().toImage() == plain[0]);
    }

    // Over AT-SPI (or UI Automation) the two buttons are push buttons and the link a link, each with
    // a Press action that does what a click does and names its key; the banner is a heading.
    void assistiveTechnologySeesButtonsAndALink()
    {
        WatchedWindow watched;
        QVERIFY(watched.show());
        FakeShell& shell = watched.shell;
        QStringList& opened = watched.opened;
        Brindlemox& window = watched.window;

        struct Expected {
            const char* name;
            QAccessible::Role role;
            QString text;
            QString key;
        };
        const Expected table[] = {
            {"ub1", QAccessible::PushButton, QStringLiteral("Encoder"), QStringLiteral("Alt+E")},
            {"ub2", QAccessible::PushButton, QStringLiteral("Decoder"), QStringLiteral("Alt+D")},
            {"Label1", QAccessible::Link, QStringLiteral("WWW.ORVANE.EXAMPLE"), QStringLiteral("Alt+W")},
        };
        for (const Expected& e : table) {
            QAccessibleInterface* control = QAccessible::queryAccessibleInterface(child<QWidget>(window, e.name));
            QVERIFY2(control, e.name);
            QCOMPARE(control->role(), e.role);
            QCOMPARE(control->text(QAccessible::Name), e.text);
            QVERIFY(control->text(QAccessible::Description).contains(e.key));
            QAccessibleActionInterface* actions = control->actionInterface();
            QVERIFY2(actions, e.name);
            QVERIFY2(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), e.name);
            QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()), QStringList{e.key});
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(child<QWidget>(window, "Flarex201"))->role(),
                 QAccessible::Heading);

        const auto press = [&window](const char* name) {
            reactivate(window);
            QAccessible::queryAccessibleInterface(child<QWidget>(window, name))
                ->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        };
        press("ub1");
        QTRY_COMPARE(opened, QStringList{QStringLiteral("frmencode")});
        press("ub1");   // the focus is on it now: Press still opens it, once
        QTRY_COMPARE(opened.size(), 2);
        press("ub2");
        QTRY_COMPARE(opened.size(), 3);
        QTest::qWait(200);
        QCOMPARE(opened, (QStringList{QStringLiteral("frmencode"), QStringLiteral("frmencode"),
                                      QStringLiteral("frmDecode")}));
        press("Label1");
        QCOMPARE(shell.calls.size(), 1u);
    }

    void theLinkLabelOpensTheMakersPageWithAFreshLauncher()
    {
        FakeShell shell(2);   // the first attempt fails...
        MessageBoxRecorder boxes;
        Brindlemox window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* label1 = child<QLabel>(window, "Label1");

        QTest::mouseClick(label1, Qt::LeftButton);
        shell.result = 42;    // ...the second one opens the page
        QTest::mouseClick(label1, Qt::LeftButton);
        QTest::mouseClick(label1, Qt::RightButton);   // not a click of the link

        QCOMPARE(shell.calls.size(), 2u);
        for (const auto& call : shell.calls) {
            QCOMPARE(QString::fromStdString(call.file), Brindlemox::makerAddress());
            QCOMPARE(call.show, 1);
            QCOMPARE(call.directory, std::string());
        }
        QCOMPARE(boxes.shown.size(), 1u);
        QCOMPARE(boxes.shown[0].prompt,
                 QStringLiteral("Error jumping to/launching:") + Brindlemox::makerAddress());
    }

    void theLinkLabelShowsThePointingHand()
    {
        Brindlemox window;
        const QCursor hand = child<QLabel>(window, "Label1")->cursor();
        QCOMPARE(hand.shape(), Qt::BitmapCursor);
        QCOMPARE(hand.hotSpot(), QPoint(13, 5));
        QCOMPARE(hand.pixmap().size(), QSize(32, 32));
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(child<QLabel>(window, "Label2")->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(child<QWidget>(window, "ub1")->cursor().shape(), Qt::ArrowCursor);
    }

    void enlargingTheWindowMovesNothing()
    {
        Brindlemox window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<QRect> before;
        const QList<QWidget*> controls = window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(controls.size(), 5);
        for (QWidget* c : controls) {
            before << c->geometry();
        }
        window.resize(600, 400);
        QTRY_COMPARE(window.size(), QSize(600, 400));
        for (int i = 0; i < controls.size(); ++i) {
            QCOMPARE(controls[i]->geometry(), before[i]);
        }
    }
};

QTEST_MAIN(BrindlemoxTest)
#include "BrindlemoxTest.moc"
