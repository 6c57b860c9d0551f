// The Flarex20 button control: its focus report, its tab stop and its settings.

#include "shell/Flarex20.h"

#include <QFocusEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

// Drives Flarex20 controls with focus events, mouse clicks, access keys and settings strings, and
// checks the GotFocus and Click signals they raise and the pixels they paint. Each slot builds its
// own controls, mostly two in a shown window so the focus has somewhere to come from; a QSignalSpy
// counts only what is emitted after it is attached. The _data slot feeds the focus test one reason
// per row. Pixel checks compare grabs of the same control at different moments, never fixed
// images.
class Flarex20Test : public QObject {
    Q_OBJECT

private slots:
    void reportsOnlyARealGainOfTheFocus_data()
    {
        // Five reasons count as a real gain of the focus; only the two for the focus coming back,
        // to a reactivated window or after a popup, must stay silent.
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("reported");
        QTest::newRow("mouse") << int(Qt::MouseFocusReason) << true;
        QTest::newRow("tab") << int(Qt::TabFocusReason) << true;
        QTest::newRow("backtab") << int(Qt::BacktabFocusReason) << true;
        QTest::newRow("shortcut") << int(Qt::ShortcutFocusReason) << true;
        QTest::newRow("other") << int(Qt::OtherFocusReason) << true;
        QTest::newRow("window active again") << int(Qt::ActiveWindowFocusReason) << false;
        QTest::newRow("popup closed") << int(Qt::PopupFocusReason) << false;
    }
    void reportsOnlyARealGainOfTheFocus()
    {
        QFETCH(int, reason);
        QFETCH(bool, reported);
        Flarex20 control;
        QSignalSpy gotFocus(&control, &Flarex20::GotFocus);
        // Sent straight to the control, so no window is shown and the reason is exactly the row's.
        QFocusEvent in(QEvent::FocusIn, Qt::FocusReason(reason));
        QApplication::sendEvent(&control, &in);
        QCOMPARE(gotFocus.count(), reported ? 1 : 0);
    }

    void aClickGivesTheFocusEvenWithoutTabStop()
    {
        QWidget window;
        window.resize(200, 100);
        auto* first = new Flarex20(&window);
        first->setGeometry(0, 0, 90, 30);
        auto* button = new Flarex20(&window);
        button->setGeometry(100, 0, 90, 30);
        // Without a tab stop the policy falls to ClickFocus, so Tab skips the button while a click
        // still focuses it.
        button->setTabStop(false);
        QCOMPARE(button->focusPolicy(), Qt::ClickFocus);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        QSignalSpy gotFocus(button, &Flarex20::GotFocus);

        // With no other tab stop in the window, Tab leaves the focus on first and raises nothing
        // on the button.
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(first->hasFocus());
        QCOMPARE(gotFocus.count(), 0);

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->hasFocus());
        QCOMPARE(gotFocus.count(), 1);
        QTest::mouseClick(button, Qt::LeftButton);   // already focused: no new report
        QCOMPARE(gotFocus.count(), 1);
    }

    // Every click is reported, and says whether it is the one that brought the focus (which has
    // raised GotFocus already); the access key and press() click as the mouse does.
    void reportsEveryClickAndWhetherItBroughtTheFocus()
    {
        QWidget window;
        window.resize(200, 100);
        auto* other = new Flarex20(&window);
        other->setGeometry(0, 0, 90, 30);
        auto* button = new Flarex20(&window);
        button->setGeometry(100, 0, 90, 30);
        button->setTabStop(false);
        button->setAccessKey(QStringLiteral("Alt+E"));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Starting on other makes the first click the one that brings the focus.
        other->setFocus();
        QSignalSpy clicks(button, &Flarex20::Click);
        QSignalSpy gotFocus(button, &Flarex20::GotFocus);

        QTest::mouseClick(button, Qt::LeftButton);   // brings the focus
        QTest::mouseClick(button, Qt::LeftButton);   // has it already
        QTest::mouseClick(button, Qt::RightButton);  // no click
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(150, 50));   // released elsewhere
        // Focus goes back to other so that Alt+E brings it again rather than finding it there.
        other->setFocus();
        QTest::keyClick(other, Qt::Key_E, Qt::AltModifier);   // brings the focus
        button->press();                                     // has it already
        // Of the six actions, the right click and the press released outside the 90 by 30 button
        // raise no Click, leaving four; GotFocus comes from the first left click and from Alt+E,
        // so the flags read true, false, true, false.
        QCOMPARE(gotFocus.count(), 2);
        QCOMPARE(clicks.count(), 4);
        const QList<bool> broughtFocus{true, false, true, false};
        for (int i = 0; i < clicks.count(); ++i) {
            QCOMPARE(clicks.at(i).at(0).toBool(), broughtFocus.at(i));
        }
    }

    void readsTheTenSettings()
    {
        Flarex20 control;
        control.setSettings(QStringLiteral("2,2,6,0,0,0,1,1,1,1"));
        QCOMPARE(control.settings(), QStringLiteral("2,2,6,0,0,0,1,1,1,1"));
        QCOMPARE(control.setting(Flarex20::OuterBevel), 2);
        QCOMPARE(control.setting(Flarex20::Border), 6);
        QCOMPARE(control.setting(Flarex20::PushEffect), 0);
        // Fields are matched by position: 1 replaces the first, the unreadable x keeps 2, 5
        // replaces the third, and the seven fields not given keep their values.
        control.setSettings(QStringLiteral("1, x ,5"));   // what cannot be read stays as it was
        QCOMPARE(control.settings(), QStringLiteral("1,2,5,0,0,0,1,1,1,1"));
    }

    // The banner (inset, engraved, flat) must look set apart from the buttons (raised, pushable).
    void theBannerLooksSetApartAndOnlyButtonsPushIn()
    {
        QWidget window;
        window.resize(300, 100);
        auto make = [&window](const char* settings, int x) {
            auto* c = new Flarex20(&window);
            c->setGeometry(x, 0, 120, 40);
            c->setCaption(QStringLiteral("Caption"));
            c->setSettings(QString::fromLatin1(settings));
            return c;
        };
        Flarex20* banner = make("2,2,6,0,0,0,1,1,1,1", 0);
        Flarex20* button = make("1,1,5,0,0,1,1,1,1,1", 150);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage bannerAtRest = banner->grab().toImage();
        const QImage buttonAtRest = button->grab().toImage();
        QVERIFY(bannerAtRest != buttonAtRest);

        // The grab is taken while the button is held, so the release must repaint it differently.
        QTest::mousePress(button, Qt::LeftButton);
        const QImage buttonPressed = button->grab().toImage();
        QTest::mouseRelease(button, Qt::LeftButton);
        QVERIFY(button->hasFocus());
        QVERIFY(button->grab().toImage() != buttonPressed);

        // The banner takes the focus on press yet must paint exactly as at rest, so any focus mark
        // or push-in fails this comparison.
        QTest::mousePress(banner, Qt::LeftButton);
        QVERIFY(banner->hasFocus());
        QCOMPARE(banner->grab().toImage(), bannerAtRest);
        QTest::mouseRelease(banner, Qt::LeftButton);
    }
};

QTEST_MAIN(Flarex20Test)
#include "Flarex20Test.moc"
