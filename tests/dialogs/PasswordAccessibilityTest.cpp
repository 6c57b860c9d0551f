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
        // A password box's changes are told once the box has settled them.
        QCoreApplication::processEvents();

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
        // Its text reads as one mask per character, as a native password field's does.
        QAccessibleTextInterface* text = face->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 4);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("****"));
        {
            int start = 0;
            int end = 0;
            QVERIFY(!text->textAtOffset(1, QAccessible::WordBoundary, &start, &end).contains(QLatin1Char('a')));
        }
    }

    // The events tell what the box holds: a paste that the box refuses whole (a character outside
    // Windows-1252), over a selection or not, tells nothing; one cut at the 24th character tells
    // only what went in.
    void eventsTellWhatTheBoxKept_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("removedMasks");
        QTest::addColumn<int>("insertedMasks");
        QTest::newRow("refused") << "ab" << false << "xyz\u03A9vw" << 0 << 0;
        QTest::newRow("refused over a selection") << "abc" << true << "d\u03A9" << 0 << 0;
        QTest::newRow("cut at 24") << QString(22, QLatin1Char('k')) << false << "12345" << 0 << 2;
        QTest::newRow("taken over a selection") << "abc" << true << "defg" << 3 << 4;
    }
    void eventsTellWhatTheBoxKept()
    {
        QFETCH(QString, before);
        QFETCH(bool, selectAll);
        QFETCH(QString, pasted);
        QFETCH(int, removedMasks);
        QFETCH(int, insertedMasks);
        TransformDialog dialog(Mode::Encode);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* box = testsupport::child<QLineEdit>(dialog, "etxtpwd");
        box->setFocus();
        QTest::keyClicks(box, before);
        if (selectAll) {
            QTest::keySequence(box, QKeySequence::SelectAll);
        }
        QCoreApplication::processEvents();
        reported().clear();

        QApplication::clipboard()->setText(pasted);
        QTest::keySequence(box, QKeySequence::Paste);
        QCoreApplication::processEvents();
        int removed = 0;
        int inserted = 0;
        for (const Reported& r : reported()) {
            if (r.object == box && r.type == QAccessible::TextRemoved) {
                removed += r.text.size();
            } else if (r.object == box && r.type == QAccessible::TextInserted) {
                inserted += r.text.size();
            }
        }
        QCOMPARE(removed, removedMasks);
        QCOMPARE(inserted, insertedMasks);
        QCOMPARE(box->text().size(), before.size() - removedMasks + insertedMasks);
    }
};

QTEST_MAIN(PasswordAccessibilityTest)
#include "PasswordAccessibilityTest.moc"
