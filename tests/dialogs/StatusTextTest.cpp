// What the status line says about a run that did not complete, as a function of the engine's
// error and the dialog's mode, and how a long line is fitted into the one-line label.

#include "dialogs/StatusText.h"
#include "dialogs/TransformDialog.h"
#include "tests/support/Controls.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <optional>
#include <stdexcept>

using dialogs::DialogMode;
using rewrite::RunKind;
using Cause = rewrite::FileTransformError::Cause;
using State = rewrite::FileTransformError::FileState;
Q_DECLARE_METATYPE(dialogs::DialogMode)
Q_DECLARE_METATYPE(Cause)
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(std::optional<RunKind>)

namespace {

// The room a left-aligned label has for its text: its contents less half an "x" kept from the
// frame of a framed label (QLabel's indent when none is set).
int textRoom(const QLabel& label)
{
    const int indent = label.frameWidth() > 0 ? QFontMetrics(label.font()).horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    return label.contentsRect().width() - indent;
}

} // namespace

class StatusTextTest : public QObject {
    Q_OBJECT

private slots:
    void failures_data()
    {
        QTest::addColumn<DialogMode>("mode");
        QTest::addColumn<State>("state");
        QTest::addColumn<Cause>("cause");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortenable");
        const auto e = DialogMode::Encode;
        const auto d = DialogMode::Decode;
        QTest::newRow("not opened") << e << State::Unchanged << Cause::Open << "cannot be opened: Permission denied"
                                    << false << "File unchanged: it cannot be opened: Permission denied" << "";
        QTest::newRow("partly, encode") << e << State::PartlyTransformed << Cause::Write
                                        << "cannot be written: No space left on device" << false
                                        << "File partly encoded (first 8192 bytes): it cannot be written: No space left on device"
                                        << "";
        QTest::newRow("partly, decode") << d << State::PartlyTransformed << Cause::Stopped << "was interrupted" << false
                                        << "File partly decoded (first 8192 bytes): it was interrupted" << "";
        QTest::newRow("unconfirmed") << d << State::Unknown << Cause::Flush << "could not be confirmed\non the disk"
                                     << false << "File may be partly decoded: it could not be confirmed on the disk" << "";
        QTest::newRow("torn, finished") << e << State::TransformedExceptLost << Cause::LostInCrash << "" << true
                                        << "File encoded except bytes 10 to 19, 4096 to 4099, which a crash of an "
                                           "earlier run tore: they are lost"
                                        << "bytes 10 to 19, 4096 to 4099";
        QTest::newRow("torn, put back") << d << State::UnchangedExceptLost << Cause::EarlierPutBackFinished << "" << true
                                        << "File unchanged except bytes 10 to 19, 4096 to 4099, which a crash of an "
                                           "earlier run tore: they are lost"
                                        << "bytes 10 to 19, 4096 to 4099";
        // The mode is not the earlier run's direction: the refusal must not name the mode's.
        QTest::newRow("other password") << d << State::Unchanged << Cause::EarlierRunOtherPassword
                                        << "was being rewritten by an earlier run" << false
                                        << "File not touched: an earlier run was cut off part way; only that run's "
                                           "password can finish it"
                                        << "";
        QTest::newRow("journal mismatch") << e << State::Unchanged << Cause::JournalMismatch
                                          << "has changed since an earlier run was cut off" << false
                                          << "File not touched: it has changed since an earlier run was cut off" << "";
    }
    void failures()
    {
        QFETCH(DialogMode, mode);
        QFETCH(State, state);
        QFETCH(Cause, cause);
        QFETCH(QString, reason);
        QFETCH(bool, lost);
        QFETCH(QString, text);
        QFETCH(QString, shortenable);
        std::vector<rewrite::ByteRange> ranges;
        if (lost) {
            ranges = {{10, 20}, {4096, 4100}};
        }
        const rewrite::FileTransformError error("/tmp/a file", reason.toStdString(), state, 8192, cause, ranges);
        const dialogs::StatusLine line = dialogs::failureStatus(error, mode);
        QCOMPARE(line.text, text);
        QCOMPARE(line.shortenable, shortenable);
        // The same through whatever the run threw.
        QCOMPARE(dialogs::failureStatus(std::make_exception_ptr(error), mode).text, text);
    }

    void otherFailures()
    {
        QCOMPARE(dialogs::failureStatus(std::make_exception_ptr(std::invalid_argument("empty")), DialogMode::Encode).text,
                 QStringLiteral("File unchanged: the password cannot be used"));
        QCOMPARE(dialogs::failureStatus(std::make_exception_ptr(std::runtime_error("bad\nalloc")), DialogMode::Decode).text,
                 QStringLiteral("File may be partly decoded: bad alloc"));
        QCOMPARE(dialogs::failureStatus(std::make_exception_ptr(42), DialogMode::Encode).text,
                 QStringLiteral("File may be partly encoded"));
    }

    // The refusal names the way the earlier run went, whatever the dialog's mode; a run of the
    // CLI, which does not say, is named as a run. Every line about an earlier run fits the
    // dialog's status label whole.
    void theLinesAboutAnEarlierRun_data()
    {
        QTest::addColumn<DialogMode>("mode");
        QTest::addColumn<std::optional<RunKind>>("earlier");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("finished");
        const auto e = DialogMode::Encode;
        const auto d = DialogMode::Decode;
        const QString partly = QStringLiteral("File not touched: a cut-off earlier run left it partly %1; only that "
                                              "run's password can finish it");
        const QString unknown = QStringLiteral("File not touched: an earlier run was cut off part way; only that "
                                               "run's password can finish it");
        QTest::newRow("encode, in Decode") << d << std::optional(RunKind::Encode) << partly.arg(QStringLiteral("encoded"))
                                           << "The earlier run was finished: the file is encoded; press DECODE again "
                                              "to decode it";
        QTest::newRow("decode, in Encode") << e << std::optional(RunKind::Decode) << partly.arg(QStringLiteral("decoded"))
                                           << "The earlier run was finished: the file is decoded; press ENCODE again "
                                              "to encode it";
        QTest::newRow("encode, in Encode") << e << std::optional(RunKind::Encode) << partly.arg(QStringLiteral("encoded"))
                                           << "The earlier run was finished: the file is encoded; nothing more was "
                                              "done";
        QTest::newRow("decode, in Decode") << d << std::optional(RunKind::Decode) << partly.arg(QStringLiteral("decoded"))
                                           << "The earlier run was finished: the file is decoded; nothing more was "
                                              "done";
        QTest::newRow("CLI, in Decode") << d << std::optional(RunKind::Transform) << unknown
                                        << "The earlier run was finished as it would have ended; press DECODE "
                                           "again to decode it";
        QTest::newRow("not known, in Encode") << e << std::optional<RunKind>() << unknown << "";
    }
    void theLinesAboutAnEarlierRun()
    {
        QFETCH(DialogMode, mode);
        QFETCH(std::optional<RunKind>, earlier);
        QFETCH(QString, refusal);
        QFETCH(QString, finished);
        const rewrite::FileTransformError error("/tmp/a file", "was being rewritten by an earlier run", State::Unchanged,
                                                0, Cause::EarlierRunOtherPassword, {}, RunKind::Transform, earlier);
        QCOMPARE(dialogs::failureStatus(error, mode).text, refusal);
        QStringList lines{refusal};
        if (earlier) {
            QCOMPARE(dialogs::earlierRunFinished(*earlier, mode), finished);
            lines << finished;
        }
        TransformDialog dialog(mode);
        auto* sl = testsupport::child<QLabel>(dialog, "sl");
        for (const QString& line : lines) {
            QVERIFY2(QFontMetrics(sl->font()).horizontalAdvance(line) <= textRoom(*sl), qPrintable(line));
        }
    }

    // A line too wide for the label loses the middle of its shortenable part first, and its end
    // only when that is not enough; the whole line stays the tooltip and the accessible description.
    void aLongLineIsFitted()
    {
        // Framed as the status line is: the text keeps half an "x" from the border.
        QLabel label;
        label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label.resize(300, 20);
        const QString name = QStringLiteral("/home/someone/Documents/Reports of the year/%1/final.pdf")
                                 .arg(QString(60, QLatin1Char('y')));
        const dialogs::StatusLine line{QStringLiteral("File Written to %1 at last").arg(name), name};
        dialogs::showStatus(label, line);
        const QString shown = label.text();
        QVERIFY(QFontMetrics(label.font()).horizontalAdvance(shown) <= textRoom(label));
        QVERIFY2(shown.startsWith(QStringLiteral("File Written to /home")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("final.pdf at last")), qPrintable(shown));
        QVERIFY(shown.contains(QChar(0x2026)));
        QCOMPARE(label.toolTip(), line.text);
        QCOMPARE(label.accessibleDescription(), line.text);

        // Nothing to shorten: the end goes.
        const dialogs::StatusLine words{QStringLiteral("File may be partly encoded: %1").arg(QString(80, QLatin1Char('w'))), {}};
        dialogs::showStatus(label, words);
        QVERIFY(label.text().startsWith(QStringLiteral("File may be partly encoded: ww")));
        QVERIFY(label.text().endsWith(QChar(0x2026)));

        // A line that fits is shown as it is.
        dialogs::showStatus(label, {QStringLiteral("File Written to /tmp/x"), QStringLiteral("/tmp/x")});
        QCOMPARE(label.text(), QStringLiteral("File Written to /tmp/x"));
    }
};

QTEST_MAIN(StatusTextTest)
#include "StatusTextTest.moc"
