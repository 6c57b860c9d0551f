// What a screen reader is told when a dialog is done with a file, and which file a dialog is for.
// Qt's accessibility is switched on as a screen reader would, and what would reach the platform's
// bridge (AT-SPI on Linux) is recorded.

#include "dialogs/PasswordConfirmation.h"
#include "dialogs/StatusLabel.h"
#include "dialogs/TransformDialog.h"
#include "tests/support/Controls.h"
#include "tests/support/Files.h"
#include "toolkit/MessageBox.h"
#include "toolkit/System.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <optional>
#include <vector>

using Mode = TransformDialog::Mode;

namespace {

struct Reported {
    QAccessible::Event type;
    const QObject* object;
    QString name;   // the object's name as the event is handled
};

std::vector<Reported>& reported()
{
    static std::vector<Reported> events;
    return events;
}

// Stands where the platform's bridge would.
void record(QAccessibleEvent* event)
{
    QAccessibleInterface* face = event->accessibleInterface();
    reported().push_back({event->type(), event->object(), face ? face->text(QAccessible::Name) : QString()});
}

} // namespace

class SpokenOutcomeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::vector<toolkit::ShownMessage> messages_;
    using MessageHook = toolkit::ScopedTestHook<void(const toolkit::ShownMessage&)>;
    using AnswerHook = toolkit::ScopedTestHook<toolkit::Answer(const toolkit::ShownMessage&)>;
    using ConfirmationHook = toolkit::ScopedTestHook<std::optional<QString>(const dialogs::ConfirmationAsked&)>;
    std::unique_ptr<MessageHook> messageHook_;
    std::unique_ptr<AnswerHook> answerHook_;
    std::unique_ptr<ConfirmationHook> confirmationHook_;
    std::unique_ptr<toolkit::ScopedTestHook<void()>> beepHook_;

    QString path(const QString& name) const { return QDir::toNativeSeparators(QDir(dir_->path()).filePath(name)); }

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

    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        messages_.clear();
        messageHook_ = std::make_unique<MessageHook>(toolkit::MessageBox::testHook(),
                                                     [this](const toolkit::ShownMessage& m) { messages_.push_back(m); });
        answerHook_ = std::make_unique<AnswerHook>(toolkit::MessageBox::answerHook(),
                                                   [](const toolkit::ShownMessage&) { return toolkit::Answer::Yes; });
        confirmationHook_ = std::make_unique<ConfirmationHook>(
            dialogs::PasswordConfirmation::testHook(), [](const dialogs::ConfirmationAsked& asked) {
                return std::optional<QString>(testsupport::child<QLineEdit>(*asked.parent, "etxtpwd")->text());
            });
        beepHook_ = std::make_unique<toolkit::ScopedTestHook<void()>>(toolkit::beepTestHook(), [] {});
    }

    void cleanup()
    {
        messageHook_.reset();
        answerHook_.reset();
        confirmationHook_.reset();
        beepHook_.reset();
        dir_.reset();
    }

    // At 150 words a minute, 400 ms a word, a path's parts counted as words; never above the cap.
    void howLongALineTakesToSpeak_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("ms");
        QTest::newRow("nothing") << QString() << 0;
        QTest::newRow("three words") << QStringLiteral("You have a") << 1200;
        QTest::newRow("a path's parts") << QStringLiteral("File Written to report.pdf, in the folder /home/ann/Documents")
                                        << 11 * 400;
        QTest::newRow("Windows path") << QStringLiteral("C:\\Users\\ann\\plan_v2.docx") << 6 * 400;
        QTest::newRow("capped") << QStringLiteral("word ").repeated(40) << 10000;
    }
    void howLongALineTakesToSpeak()
    {
        QFETCH(QString, line);
        QFETCH(int, ms);
        QCOMPARE(dialogs::timeToSpeakMs(line, 10000), ms);
    }

    // With a screen reader running, the dialog that closes after a run stays until its line can
    // be heard, the focus where it was (no control is spoken in front of the line); the line is
    // told with the file's name before its folder, while the label shows the usual line. Any key
    // closes it at once; without one it closes by itself once the line has had its time.
    void aCompletedRunStaysUntilItsLineIsHeard_data()
    {
        QTest::addColumn<bool>("key");
        QTest::newRow("a key closes it") << true;
        QTest::newRow("it closes by itself") << false;
    }
    void aCompletedRunStaysUntilItsLineIsHeard()
    {
        QFETCH(bool, key);
        const QString file = path(QStringLiteral("report.doc"));
        testsupport::writeFile(file.toStdU16String(), std::string(3000, 'r'));
        TransformDialog dialog(Mode::Encode);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* name = testsupport::child<QLineEdit>(dialog, "filenamebox");
        auto* password = testsupport::child<QLineEdit>(dialog, "etxtpwd");
        auto* ok = testsupport::child<QPushButton>(dialog, "ok");
        auto* sl = testsupport::child<dialogs::StatusLabel>(dialog, "sl");
        name->setText(file);
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("Pa55word"));
        ok->setFocus(Qt::MouseFocusReason);   // as the click's press gives it
        QCoreApplication::processEvents();
        reported().clear();

        QElapsedTimer since;
        since.start();
        ok->click();
        QCOMPARE(sl->accessibleDescription(), QStringLiteral("File Written to ") + file);   // as shown
        const QString spoken = QStringLiteral("File Written to report.doc, in the folder ") +
                               QDir::toNativeSeparators(dir_->path());
        // What a screen reader says with it: where it is (the window, the frame), then the line.
        const int toldWithin = dialogs::timeToSpeakMs(dialog.windowTitle() + QStringLiteral(" Status Bar notification ") + spoken,
                                                      TransformDialog::kLongestToldBeforeClosingMs);
        QVERIFY2(toldWithin >= 16 * 400, qPrintable(QString::number(toldWithin)));

        // Told as a notification, in the spoken form.
        QCoreApplication::processEvents();
        const auto* notice = sl->findChild<QWidget*>(QStringLiteral("slNotice"));
        QVERIFY(notice);
        bool told = false;
        for (const Reported& r : reported()) {
            told = told || (r.object == notice && r.type == QAccessible::ObjectShow && r.name == spoken);
        }
        QVERIFY(told);

        // Still there a while later, with the focus where it was.
        QTest::qWait(std::min(toldWithin / 2, 1500));
        QVERIFY(dialog.isVisible());
        QCOMPARE(QApplication::focusWidget(), ok);
        if (key) {
            QTest::keyClick(ok, Qt::Key_Space);
            QVERIFY(!dialog.isVisible());
            QVERIFY(since.elapsed() < toldWithin);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), TransformDialog::kLongestToldBeforeClosingMs + 5000);
            QVERIFY2(since.elapsed() >= toldWithin, qPrintable(QString::number(since.elapsed())));
        }
        QVERIFY(!ok->isEnabled());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // No other control of the dialog was focused, and so spoken, before it closed.
        for (const Reported& r : reported()) {
            QVERIFY2(r.type != QAccessible::Focus || r.object == ok || r.object == &dialog,
                     qPrintable(r.object ? r.object->objectName() : QStringLiteral("(none)")));
        }
        QCOMPARE(messages_.size(), std::size_t(1));   // the box before the run, and nothing after
    }

    // A dialog opened on a file says which, by the file's name before its folder, in what a screen
    // reader reads of the window as it opens; its caption stays. A name typed over it ends that.
    void aDialogOpenedOnAFileSaysWhich_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("Encode") << Mode::Encode;
        QTest::newRow("Decode") << Mode::Decode;
    }
    void aDialogOpenedOnAFileSaysWhich()
    {
        QFETCH(Mode, mode);
        const QString file = path(QStringLiteral("plan.odt"));
        TransformDialog dialog(mode);
        dialog.setFile(file.toStdU16String());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        const QString caption = mode == Mode::Encode ? QStringLiteral("Encode 1.0") : QStringLiteral("Decode 1.0");
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&dialog);
        QVERIFY(window);
        QCOMPARE(window->text(QAccessible::Name),
                 QStringLiteral("%1, for plan.odt, in the folder %2").arg(caption, QDir::toNativeSeparators(dir_->path())));
        QVERIFY(dialog.windowTitle().startsWith(caption + QLatin1Char(' ')));   // the caption as it was

        QTest::keyClicks(testsupport::child<QLineEdit>(dialog, "filenamebox"), QStringLiteral("x"));
        QCOMPARE(window->text(QAccessible::Name), dialog.windowTitle());
    }
};

QTEST_MAIN(SpokenOutcomeTest)
#include "SpokenOutcomeTest.moc"
