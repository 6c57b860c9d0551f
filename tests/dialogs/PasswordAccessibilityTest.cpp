// The password boxes and assistive technology: nothing that Qt reports about a password box to a
// screen reader (the events of its text changes, the properties it is asked for) carries a typed
// character. Qt's accessibility is switched on as a screen reader would, and what would reach the
// platform's bridge (AT-SPI on Linux) is recorded instead.

#include "dialogs/TransformDialog.h"
#include "tests/support/Controls.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <vector>

using Mode = TransformDialog::Mode;
Q_DECLARE_METATYPE(TransformDialog::Mode)

namespace {

struct Reported {
    QAccessible::Event type;
    const QObject* object;
    QString text;   // every text the event carries
};

std::vector<Reported>& reported()
{
    static std::vector<Reported> events;
    return events;
}

// Stands where the platform's bridge would.
void record(QAccessibleEvent* event)
{
    QString text;
    switch (event->type()) {
    case QAccessible::TextInserted:
        text = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        text = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        text = updated->textRemoved() + updated->textInserted();
        break;
    }
    default:
        break;
    }
    reported().push_back({event->type(), event->object(), text});
}

} // namespace

class PasswordAccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(bridge);
        bridge->setActive(true);
        QVERIFY(QAccessible::isActive());
        QAccessible::installUpdateHandler(record);
    }

    void cleanupTestCase() { QAccessible::installUpdateHandler(nullptr); }

    void noEventOrPropertyCarriesATypedCharacter_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("Encode") << Mode::Encode;
        QTest::newRow("Decode") << Mode::Decode;
    }
    void noEventOrPropertyCarriesATypedCharacter()
    {
        QFETCH(Mode, mode);
        reported().clear();
        TransformDialog dialog(mode);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* box = testsupport::child<QLineEdit>(dialog, mode == Mode::Encode ? "etxtpwd" : "txtpwd");
        auto* fileName = testsupport::child<QLineEdit>(dialog, "filenamebox");

        // Typed, deleted, pasted over a selection, replaced: every way the text changes.
        const QString secret = QStringLiteral("Qu1ckBr0wnFox");
        box->setFocus();
        QTest::keyClicks(box, secret);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier);
        QApplication::clipboard()->setText(QStringLiteral("Jumps"));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, QStringLiteral("Zyx"));
        box->setText(QStringLiteral("Vwt9"));
        box->clear();
        // The file-name box is no secret: its events carry its text as they should.
        QTest::keyClicks(fileName, QStringLiteral("Gh"));

        const QString typed = secret + QStringLiteral("JumpsZyxVwt9");
        int masks = 0;
        bool fileNameSeen = false;
        for (const Reported& r : reported()) {
            if (r.object == fileName && r.text.contains(QLatin1Char('G'))) {
                fileNameSeen = true;
            }
            if (r.object != box) {
                continue;
            }
            for (const QChar c : r.text) {
                QVERIFY2(c == QLatin1Char('*'),
                         qPrintable(QStringLiteral("event %1 carries \"%2\"").arg(int(r.type)).arg(r.text)));
            }
            masks += r.text.size();
        }
        // The changes were told, one mask per character, so a screen reader can still say so.
        QVERIFY2(masks >= typed.size(), qPrintable(QString::number(masks)));
        QVERIFY(fileNameSeen);

        // What a screen reader asks of the box: masks or nothing.
        QTest::keyClicks(box, QStringLiteral("Lazy"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
        QVERIFY(face->state().passwordEdit);
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("****"));
        for (const QAccessible::Text which : {QAccessible::Name, QAccessible::Description, QAccessible::Help}) {
            QVERIFY(!face->text(which).contains(QLatin1String("Lazy")));
        }
        if (QAccessibleTextInterface* text = face->textInterface()) {
            QCOMPARE(text->text(0, text->characterCount()).contains(QLatin1Char('L')), false);
            int start = 0;
            int end = 0;
            QVERIFY(!text->textAtOffset(1, QAccessible::WordBoundary, &start, &end).contains(QLatin1Char('a')));
        }
    }
};

QTEST_MAIN(PasswordAccessibilityTest)
#include "PasswordAccessibilityTest.moc"
