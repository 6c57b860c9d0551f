// Where the windows open, at a scale factor on a small screen (run with QT_SCALE_FACTOR and an
// offscreen screen of a given size): each one keeps its specified place where it fits and is moved
// inside the screen's free area where it does not; nothing of it is off the screen.

#include "dialogs/TransformDialog.h"
#include "shell/Brindlemox.h"
#include "shell/StartUp.h"
#include "shell/frmAbout.h"
#include "tests/shell/ShellTestHelpers.h"
#include "tests/support/Controls.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

using testsupport::child;

namespace {

QRect freeArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The window, its frame and every visible control of it lie on the screen.
void checkOnScreen(QWidget& window)
{
    const QRect area = freeArea();
    QVERIFY2(area.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 on %6x%7").arg(window.objectName())
                            .arg(window.frameGeometry().x()).arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width()).arg(window.frameGeometry().height())
                            .arg(area.width()).arg(area.height())));
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(area.contains(onScreen) && window.rect().contains(button->mapTo(&window, button->rect().bottomRight())),
                 qPrintable(button->objectName()));
    }
}

// Where a window wants to be when the screen is large enough: its client area's rectangle.
using Wanted = std::function<QRect(const QWidget&)>;

QRect centred(const QWidget& window)
{
    QRect r(QPoint(0, 0), window.size());
    r.moveCenter(freeArea().center());
    return r;
}

} // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

private:
    // At the scale and screen of this run, `window` is wholly on the screen; where it fits with
    // room to spare, it is where its definition puts it.
    void check(QWidget& window, const Wanted& wanted)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        checkOnScreen(window);
        const QRect want = wanted(window);
        const QRect roomy = freeArea().adjusted(40, 40, -40, -40);
        if (roomy.contains(want)) {
            QCOMPARE(window.geometry(), want);
        }
    }

private slots:
    void cleanup() { shelltest::closeAllWindows(); }

    void theStartUpScreen()
    {
        frmAbout* about = shell::showStartUpScreen();
        check(*about, centred);
        // Its pictures still show, and the buttons are whole.
        QVERIFY(child<QLabel>(*about, "Picture1")->height() >= 40);
        QVERIFY(about->rect().contains(child<QPushButton>(*about, "cmdOK")->geometry()));
    }

    void theMainWindow()
    {
        Brindlemox window;
        check(window, centred);
    }

    void theEncodeDialog()
    {
        TransformDialog dialog(TransformDialog::Mode::Encode);
        check(dialog, [](const QWidget& w) {
            return QRect(QGuiApplication::primaryScreen()->geometry().topLeft() + QPoint(216, 250), w.size());
        });
        // The status line's text, descenders and all, fits inside the label's border.
        auto* sl = child<QLabel>(dialog, "sl");
        QVERIFY(QFontMetrics(sl->font()).height() <= sl->contentsRect().height());
    }

    void theDecodeDialog()
    {
        TransformDialog dialog(TransformDialog::Mode::Decode);
        check(dialog, centred);
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"
