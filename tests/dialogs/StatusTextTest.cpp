// What the status line says about a run that did not complete, as a function of the engine's
// error and the dialog's mode, and how a long line is fitted into the one-line label; what the
// window for many files says of its rows, its runs and before them.

#include "dialogs/StatusLabel.h"
#include "dialogs/StatusText.h"
#include "dialogs/TransformDialog.h"
#include "messages/Words.h"
#include "platform/StateFolder.h"
#include "tests/support/Controls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <optional>
#include <stdexcept>

using dialogs::DialogMode;
using rewrite::RunKind;
using Cause = rewrite::FileTransformError::Cause;
using State = rewrite::FileTransformError::FileState;
// These declarations let QTest::addColumn and QFETCH carry these types in the data tables below.
// Each type that a column holds needs one, and a QFETCH of an undeclared type fails to compile.
Q_DECLARE_METATYPE(dialogs::DialogMode)
Q_DECLARE_METATYPE(Cause)
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(rewrite::FileTransformError::Detail)
Q_DECLARE_METATYPE(std::optional<RunKind>)
Q_DECLARE_METATYPE(look::Fit)
Q_DECLARE_METATYPE(dialogs::PasswordNumbers)

namespace {

// The room a left-aligned label has for its text: its contents less half an "x" kept from the
// frame of a framed label (QLabel's indent when none is set).
int textRoom(const QLabel& label)
{
    // A framed label keeps half the advance of an "x" from its contents, by integer division: an
    // "x" 7 pixels wide keeps 3. An unframed label keeps nothing, so the room is then its whole
    // contents rectangle.
    const int indent = label.frameWidth() > 0 ? QFontMetrics(label.font()).horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    // This is what every width check below compares a line's horizontal advance against, so a line
    // "fits" only if it stays within this many pixels.
    return label.contentsRect().width() - indent;
}

// " (kept in FOLDER)", the state folder as the window's advice names it.
QString keptIn()
{
    // The expected advice is built at run time from the same state folder and path formatting, so
    // these rows hold whatever state folder the machine running the tests has.
    return QStringLiteral(" (kept in %1)").arg(QString::fromStdString(messages::pathText(platform::stateFolder())));
}

// The verdict on the journal of an earlier run on "/tmp/a file" when the file has changed since.
rewrite::journal::Verdict staleJournal()
{
    // Its recorded path matches the path each failure is built on ("/tmp/a file"), which the
    // journal-mismatch row expects to see quoted in its line.
    rewrite::journal::Verdict verdict;
    verdict.kind = rewrite::journal::Verdict::Kind::Stale;
    verdict.staleness = rewrite::journal::Staleness::ContentsChanged;
    verdict.earlierRun = RunKind::Transform;
    verdict.recordedPath = "/tmp/a file";
    return verdict;
}

} // namespace

// Each private slot is a test; a slot ending in _data fills the table of rows that its namesake
// then runs once per row through QFETCH.
class StatusTextTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the facts of a failed run and the line expected for them. "shortenable" is
    // the part of that line which the label may cut in the middle when it is too wide, and is
    // empty where no part may be.
    void failures_data()
    {
        QTest::addColumn<DialogMode>("mode");
        QTest::addColumn<State>("state");
        QTest::addColumn<Cause>("cause");
        QTest::addColumn<QString>("system");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortenable");
        // Short names keep each row on few lines.
        const auto e = DialogMode::Encode;
        const auto d = DialogMode::Decode;
        // A file left unchanged because it could not be opened reads as the state, then the cause,
        // then the system's reason after a colon.
        QTest::newRow("not opened") << e << State::Unchanged << Cause::Open << "Permission denied"
                                    << false << "File unchanged: it cannot be opened: Permission denied" << "";
        // The 8192 in the text comes from facts.transformedUpTo, which failures() sets for every
        // row; only the partly-transformed states quote it.
        QTest::newRow("partly, encode") << e << State::PartlyTransformed << Cause::Write
                                        << "No space left on device" << false
                                        << "File partly encoded (first 8192 bytes): it cannot be written: No space left on device"
                                        << "";
        // An interruption carries no system reason (the empty string), and the line ends at the
        // cause with no trailing colon.
        QTest::newRow("partly, decode") << d << State::PartlyTransformed << Cause::Stopped << "" << false
                                        << "File partly decoded (first 8192 bytes): it was interrupted" << "";
        // The system's reason comes on one line, whatever it holds.
        QTest::newRow("unconfirmed") << d << State::Unknown << Cause::Flush << "Input/output\nerror"
                                     << false << "File may be partly decoded: it could not be confirmed on the disk: "
                                                 "Input/output error" << "";
        // The lost ranges that failures() sets, {10, 20} and {4096, 4100}, are read as half-open.
        // They are told as inclusive bytes, 20 - 1 = 19 and 4100 - 1 = 4099, and that list is the
        // part the label may shorten.
        QTest::newRow("torn, finished") << e << State::TransformedExceptLost << Cause::LostInCrash << "" << true
                                        << "File encoded except bytes 10 to 19, 4096 to 4099, which a crash of an "
                                           "earlier run tore: they are lost"
                                        << "bytes 10 to 19, 4096 to 4099";
        // The same lost ranges under another state: only the opening words change with the state,
        // while the tail about the crash is the same.
        QTest::newRow("torn, put back") << d << State::UnchangedExceptLost << Cause::EarlierPutBackFinished << "" << true
                                        << "File unchanged except bytes 10 to 19, 4096 to 4099, which a crash of an "
                                           "earlier run tore: they are lost"
                                        << "bytes 10 to 19, 4096 to 4099";
        // The mode is not the earlier run's direction: the refusal must not name the mode's.
        QTest::newRow("other password") << d << State::Unchanged << Cause::EarlierRunOtherPassword
                                        << "" << false
                                        << "File not touched: an earlier run was cut off part way; only that run's "
                                           "password can finish it"
                                        << "";
        // Only this row's cause makes failures() attach staleJournal(), whose Transform run and
        // recorded path give the quoted path and the clearing advice.
        QTest::newRow("journal mismatch") << e << State::Unchanged << Cause::JournalRefused << "" << false
                                          << "File not touched: it has the journal of an earlier run that was cut off "
                                             "(on \"/tmp/a file\"), but the file has changed since (restored from a "
                                             "backup?); nothing was changed (to clear that journal" + keptIn() +
                                                 ", run brindlemox-cli --forget-interrupted with the file's name in a "
                                                 "terminal)"
                                          << "";
    }
    // Builds the error from the row's facts and checks the text and the shortenable part both
    // directly and through the exception_ptr overload.
    void failures()
    {
        QFETCH(DialogMode, mode);
        QFETCH(State, state);
        QFETCH(Cause, cause);
        QFETCH(QString, system);
        QFETCH(bool, lost);
        QFETCH(QString, text);
        QFETCH(QString, shortenable);
        // Fields that a row does not set keep their defaults, so each row can only be told apart
        // by its cause, state, reason and lost ranges.
        rewrite::FileTransformError::Facts facts;
        facts.cause = cause;
        facts.state = state;
        facts.transformedUpTo = 8192;
        facts.systemReason = system.toStdString();
        // Only the torn rows have lost ranges; an empty list must not produce an "except bytes"
        // clause.
        if (lost) {
            facts.lost = {{10, 20}, {4096, 4100}};
        }
        // The journal verdict and earlier run are set for JournalRefused alone, so no other row's
        // text can pick up journal advice.
        if (cause == Cause::JournalRefused) {
            facts.verdict = staleJournal();
            facts.earlierRun = RunKind::Transform;
        }
        const rewrite::FileTransformError error("/tmp/a file", facts);
        // The result pairs the full text with its shortenable part, the same pair that showStatus
        // and StatusLabel take below.
        const dialogs::StatusLine line = dialogs::failureStatus(error, mode);
        QCOMPARE(line.text, text);
        QCOMPARE(line.shortenable, shortenable);
        // The same through whatever the run threw.
        QCOMPARE(dialogs::failureStatus(std::make_exception_ptr(error), mode).text, text);
    }

    // Windows' guards: a writable file that a guard keeps from the program, and a file another
    // program holds, each say what refused and what to do; the system's bare reason is not all.
    void windowsGuards_data()
    {
        // Each row pairs a cause and a detail with the system's words and the line expected,
        // whichever mode runs it.
        QTest::addColumn<Cause>("cause");
        QTest::addColumn<rewrite::FileTransformError::Detail>("detail");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("text");
        using Detail = rewrite::FileTransformError::Detail;
        // With Detail::Guarded the line replaces the system's "Access is denied." with what
        // refused and the steps to allow the program.
        QTest::newRow("guarded") << Cause::Open << Detail::Guarded << "Access is denied."
                                 << "File unchanged: Windows refused to let Brindlemox change it, although it is not "
                                    "read-only. Controlled folder access is a likely cause: to allow Brindlemox, open "
                                    "Windows Security > Virus & threat protection > Ransomware protection > Allow an "
                                    "app through Controlled folder access, and add brindlemox.exe";
        // The system's reason here is not quoted at all: the line says who holds the file and what
        // to do instead.
        QTest::newRow("open elsewhere") << Cause::InUse << Detail::OpenElsewhere
                                        << "in use by another transform or program"
                                        << "File unchanged: another program has it open (or another run of "
                                           "Brindlemox is changing it) and lets no one else change it meanwhile; "
                                           "close it there, then try again";
        // Access denied to a read-only file, or one its permissions keep: the system's words.
        QTest::newRow("plain denial") << Cause::Open << Detail::None << "Access is denied."
                                      << "File unchanged: it cannot be opened: Access is denied.";
    }
    void windowsGuards()
    {
        QFETCH(Cause, cause);
        QFETCH(rewrite::FileTransformError::Detail, detail);
        QFETCH(QString, system);
        QFETCH(QString, text);
        rewrite::FileTransformError::Facts facts;
        facts.cause = cause;
        facts.detail = detail;
        facts.systemReason = system.toStdString();
        // Both modes must give the same text, since every row here leaves the file unchanged and
        // so no mode's verb appears.
        for (const DialogMode mode : {DialogMode::Encode, DialogMode::Decode}) {
            // A Windows-style path is given, though none of the expected lines quotes it.
            QCOMPARE(dialogs::failureStatus(rewrite::FileTransformError("C:/Users/a/Documents/a file", facts), mode).text,
                     text);
        }
    }

    // Where a line tells its user how to clear, keep or list a crash journal, it says what to run
    // from a terminal and where the journals are: the window has no options to name.
    void journalAdvice_data()
    {
        // "row" picks the branch in journalAdvice(). The rows are listed by the order of their
        // lines, not by number, so row 3, the default branch, comes last.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        // The shared clearing advice, written once so that each row reads as it is built in the
        // code.
        const QString forget = QStringLiteral("run brindlemox-cli --forget-interrupted with the file's name in a terminal");
        // A cut-short journal cannot say how far an earlier run got, so the line says nothing can
        // be told and gives the clearing advice with the folder.
        QTest::newRow("damaged") << 0
                                 << "File unchanged: it has a crash journal that is damaged (it is cut short), so nobody "
                                    "can tell whether an earlier run that was cut off left the file partly transformed, "
                                    "nor how far; nothing was changed (to clear that journal" + keptIn() + ", " + forget +
                                        ")";
        // A journal found only by path offers two ways: resume if it is the same file, clear
        // otherwise. The earlier run is named "encode" from the verdict, although the test runs in
        // Decode mode.
        QTest::newRow("on its path") << 1
                                     << "File unchanged: it has no crash journal of its own, but an earlier encode on "
                                        "its path (\"/tmp/a file\") was cut off while the path named another file, or "
                                        "this one before it was moved, restored from a backup or its disk mounted again; "
                                        "nothing was changed (if it is the same file, running brindlemox-cli "
                                        "--resume-from-journal with the file's name in a terminal finishes that run; if "
                                        "not, to clear that journal" + keptIn() + ", " + forget + ")";
        // An untrusted journal quotes the verdict's reason in parentheses and, unlike the other
        // rows, gives no folder, since the reason already names it.
        QTest::newRow("not trusted") << 2
                                     << "File unchanged: it may have the crash journal of a run that was cut off, where "
                                        "it cannot be trusted (\"/s\" can be written by other users (mode 0777)); nothing "
                                        "was changed: make the state folder and its journals yours and writable by you "
                                        "alone, or clear the journal by running brindlemox-cli --forget-interrupted with "
                                        "the file's name in a terminal";
        // Where no journal is to be cleared, no terminal is named: what to wait for is said instead.
        QTest::newRow("pending, read-only") << 4
                                            << "File unchanged: it has the journal of an earlier encode that was cut "
                                               "off (on \"/tmp/a file\"), which cannot be written now (Read-only file "
                                               "system); nothing was changed (once it can be written again, a run with "
                                               "that run's password finishes it)";
        // The unreadable state folder is quoted from verdict.stateFolder, and the line asks for a
        // rerun rather than a clearing.
        QTest::newRow("state folder unreadable") << 5
                                                 << "File unchanged: it cannot be checked for the crash journal of a run "
                                                    "that was cut off: the state folder \"/s\" cannot be read "
                                                    "(Permission denied); nothing was changed (once that folder can be "
                                                    "read, run again)";
        // A journal that could be neither made nor removed gives both system reasons, joined by ";
        // nor can it be removed:".
        QTest::newRow("left behind") << 3
                                     << "File unchanged: it cannot be rewritten: its crash journal could not be made, nor "
                                        "removed (No space left on device; nor can it be removed: Permission denied); to "
                                        "clear it" + keptIn() + ", " + forget;
    }
    // Every row shares the verdict's earlier run and recorded path; the switch then sets only what
    // makes its row differ.
    void journalAdvice()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        rewrite::journal::Verdict verdict;
        verdict.earlierRun = RunKind::Encode;
        verdict.recordedPath = "/tmp/a file";
        rewrite::FileTransformError::Facts facts;
        // JournalRefused is the default cause. The branches that set it again leave it as it was,
        // and only the default branch changes it.
        facts.cause = Cause::JournalRefused;
        switch (row) {
        case 0:
            verdict.kind = rewrite::journal::Verdict::Kind::Unreadable;
            verdict.damage = rewrite::journal::Damage::CutShort;
            break;
        case 1:
            verdict.kind = rewrite::journal::Verdict::Kind::OnPathOnly;
            facts.cause = Cause::JournalRefused;
            facts.earlierRun = RunKind::Encode;
            break;
        case 2:
            verdict.kind = rewrite::journal::Verdict::Kind::Untrusted;
            verdict.systemReason = "\"/s\" can be written by other users (mode 0777)";
            break;
        case 4:
            verdict.kind = rewrite::journal::Verdict::Kind::Pending;
            verdict.readOnly = "Read-only file system";
            facts.cause = Cause::JournalRefused;
            break;
        case 5:
            verdict.kind = rewrite::journal::Verdict::Kind::FolderUnreadable;
            verdict.systemReason = "Permission denied";
            verdict.stateFolder = "/s";
            facts.cause = Cause::JournalRefused;
            break;
        // Row 3, and any row number not listed, lands here: a write failure whose journal was left
        // behind, carrying two system reasons.
        default:
            facts.cause = Cause::Write;
            facts.detail = rewrite::FileTransformError::Detail::JournalLeftBehind;
            facts.journalFailure = rewrite::journal::JournalFailure::system("No space left on device");
            // leftBehind and removalReason are what make the line speak of a journal that stays,
            // and quote "Permission denied".
            facts.journalFailure.leftBehind = true;
            facts.journalFailure.removalReason = "Permission denied";
            break;
        }
        // The verdict goes only with JournalRefused causes, so the default branch's line can come
        // from its journalFailure alone.
        if (facts.cause != Cause::Write) {
            facts.verdict = verdict;
        }
        const rewrite::FileTransformError error("/tmp/a file", facts);
        // Every row runs in Decode mode, so the "encode" in rows 1 and 4 can only come from the
        // verdict's earlier run.
        QCOMPARE(dialogs::failureStatus(error, DialogMode::Decode).text, text);
    }

    // A notice that a journal stays says where, and what lists it.
    void aJournalLeftBehindIsListedFromATerminal()
    {
        // A notice, unlike a failure, is text to be joined into a longer line: it starts in lower
        // case and has no "File ..." state in front of it.
        rewrite::Notice notice;
        notice.kind = rewrite::Notice::Kind::JournalNotRemoved;
        notice.fileName = "/tmp/a file";
        // The failure's system reason comes back in parentheses after "could not be removed".
        notice.failure = rewrite::journal::JournalFailure::system("Permission denied");
        QCOMPARE(dialogs::noticeText(notice),
                 "the crash journal of \"/tmp/a file\" could not be removed (Permission denied); brindlemox-cli "
                 "--list-interrupted, run in a terminal, lists it" + keptIn());
    }

    // A put-back cut short keeps its journal: the line says so, and that the same password finishes
    // it, as the command line's does.
    void aPutBackCutShortSaysItsJournalIsKept()
    {
        // Both cases end with the same listing advice, kept in parentheses after the reason the
        // journal is kept.
        const QString lists = "brindlemox-cli --list-interrupted, run in a terminal, lists it" + keptIn();
        struct Case {
            rewrite::FileTransformError::Detail detail;
            QString text;
        };
        // The two details differ only in what the same password will do on the next run: put the
        // rest back, or finish and leave the file wholly decoded.
        const Case cases[] = {
            {rewrite::FileTransformError::Detail::JournalKeptForPutBack,
             "File partly decoded (first 8192 bytes): it was interrupted; its crash journal is kept, so that a run with "
             "the same password puts the rest back (" + lists + ")"},
            {rewrite::FileTransformError::Detail::JournalKeptToFinish,
             "File partly decoded (first 8192 bytes): it was interrupted; its crash journal is kept, so that a run with "
             "the same password finishes the run and leaves it wholly decoded (" + lists + ")"},
        };
        // Each case is a Decode run stopped after 8192 bytes, so only the detail changes between
        // the two lines.
        for (const Case& c : cases) {
            rewrite::FileTransformError::Facts facts;
            facts.cause = Cause::Stopped;
            facts.state = State::PartlyTransformed;
            facts.kind = RunKind::Decode;
            facts.transformedUpTo = 8192;
            facts.detail = c.detail;
            const rewrite::FileTransformError error("/tmp/a file", facts);
            QCOMPARE(dialogs::failureStatus(error, DialogMode::Decode).text, c.text);
        }
    }

    // Failures that are no FileTransformError are told from the exception's type alone.
    void otherFailures()
    {
        // An invalid_argument is read as a password that cannot be used, and its what() text
        // ("empty") does not appear.
        QCOMPARE(dialogs::failureStatus(std::make_exception_ptr(std::invalid_argument("empty")), DialogMode::Encode).text,
                 QStringLiteral("File unchanged: the password cannot be used"));
        // A runtime_error's message is appended with its newline turned into a space, after the
        // most cautious state for the mode.
        QCOMPARE(dialogs::failureStatus(std::make_exception_ptr(std::runtime_error("bad\nalloc")), DialogMode::Decode).text,
                 QStringLiteral("File may be partly decoded: bad alloc"));
        // A thrown value that is no standard exception (here an int) gives the cautious state
        // alone, with nothing after it.
        QCOMPARE(dialogs::failureStatus(std::make_exception_ptr(42), DialogMode::Encode).text,
                 QStringLiteral("File may be partly encoded"));
    }

    // The refusal names the way the earlier run went, whatever the dialog's mode; a run of the
    // CLI, which does not say, is named as a run. Every line about an earlier run fits the
    // dialog's status label whole.
    void theLinesAboutAnEarlierRun_data()
    {
        // "earlier" is the direction the cut-off run went; an empty optional stands for a run
        // whose direction the error does not hold.
        QTest::addColumn<DialogMode>("mode");
        QTest::addColumn<std::optional<RunKind>>("earlier");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("finished");
        // "finished" is the line for a run that completes the earlier one.
        QTest::addColumn<QString>("ended");   // what a run says that found the earlier run had ended
        const auto e = DialogMode::Encode;
        const auto d = DialogMode::Decode;
        // %1 takes the earlier run's own direction, never the dialog's mode, as the
        // encode-in-Decode row shows.
        const QString partly = QStringLiteral("File not touched: a cut-off earlier run left it partly %1; only that "
                                              "run's password can finish it");
        // Used where the direction is not told: a run of the CLI, or no earlier run at all.
        const QString unknown = QStringLiteral("File not touched: an earlier run was cut off part way; only that "
                                               "run's password can finish it");
        // A finished encode seen from Decode invites another press of DECODE, since the file is
        // now encoded.
        QTest::newRow("encode, in Decode") << d << std::optional(RunKind::Encode) << partly.arg(QStringLiteral("encoded"))
                                           << "The earlier run was finished: the file is encoded; press DECODE again "
                                              "to decode it"
                                           << "File decoded: the earlier encode had already ended";
        QTest::newRow("decode, in Encode") << e << std::optional(RunKind::Decode) << partly.arg(QStringLiteral("decoded"))
                                           << "The earlier run was finished: the file is decoded; press ENCODE again "
                                              "to encode it"
                                           << "File encoded: the earlier decode had already ended";
        // When the mode matches the earlier run, nothing more is left to do, and the "ended" line
        // says "again".
        QTest::newRow("encode, in Encode") << e << std::optional(RunKind::Encode) << partly.arg(QStringLiteral("encoded"))
                                           << "The earlier run was finished: the file is encoded; nothing more was "
                                              "done"
                                           << "File encoded again: the earlier encode had already ended";
        QTest::newRow("decode, in Decode") << d << std::optional(RunKind::Decode) << partly.arg(QStringLiteral("decoded"))
                                           << "The earlier run was finished: the file is decoded; nothing more was "
                                              "done"
                                           << "File decoded again: the earlier decode had already ended";
        // RunKind::Transform, a run of the CLI, is told without a direction: "as it would have
        // ended" and "the earlier run".
        QTest::newRow("CLI, in Decode") << d << std::optional(RunKind::Transform) << unknown
                                        << "The earlier run was finished as it would have ended; press DECODE "
                                           "again to decode it"
                                           << "File decoded: the earlier run had already ended";
        // With no earlier run the finished and ended lines are empty and are never checked.
        QTest::newRow("not known, in Encode") << e << std::optional<RunKind>() << unknown << "" << "";
    }
    void theLinesAboutAnEarlierRun()
    {
        QFETCH(DialogMode, mode);
        QFETCH(std::optional<RunKind>, earlier);
        QFETCH(QString, refusal);
        QFETCH(QString, finished);
        QFETCH(QString, ended);
        rewrite::FileTransformError::Facts facts;
        facts.cause = Cause::EarlierRunOtherPassword;
        facts.earlierRun = earlier;
        const rewrite::FileTransformError error("/tmp/a file", facts);
        QCOMPARE(dialogs::failureStatus(error, mode).text, refusal);
        // Every line a row yields must fit, not just the refusal.
        QStringList lines{refusal};
        // earlierRunFinished and earlierRunHadEnded take a RunKind, so they can only be asked when
        // the row has one.
        if (earlier) {
            QCOMPARE(dialogs::earlierRunFinished(*earlier, mode), finished);
            QCOMPARE(dialogs::earlierRunHadEnded(*earlier, mode), ended);
            lines << finished << ended;
        }
        // The dialog is never shown. Its status label, with the label's own font and frame, is
        // enough to measure against.
        TransformDialog dialog(mode);
        auto* sl = testsupport::child<QLabel>(dialog, "sl");
        for (const QString& line : lines) {
            // Each line is measured whole in the label's font, so none of them depends on the
            // shortening tested below.
            QVERIFY2(QFontMetrics(sl->font()).horizontalAdvance(line) <= textRoom(*sl), qPrintable(line));
        }
    }

    // A line too wide for the label loses the middle of its shortenable part first, and its end
    // only when that is not enough; the whole line stays the tooltip and the accessible description.
    void aLongLineIsFitted()
    {
        // Framed as the status line is: the text keeps half an "x" from the border.
        QLabel label;
        // The frame makes textRoom() keep half an "x", as the status line's frame does.
        label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label.resize(300, 20);
        // Sixty "y"s make the path too wide for a 300-pixel label, so the middle has to be cut.
        const QString name = QStringLiteral("/home/someone/Documents/Reports of the year/%1/final.pdf")
                                 .arg(QString(60, QLatin1Char('y')));
        // The whole text goes first, and the path is the part that may be shortened.
        const dialogs::StatusLine line{QStringLiteral("File Written to %1 at last").arg(name), name};
        dialogs::showStatus(label, line);
        const QString shown = label.text();
        // The text as shown must fit the same room that textRoom() gives.
        QVERIFY(QFontMetrics(label.font()).horizontalAdvance(shown) <= textRoom(label));
        // The path loses its middle, not its ends: the start of the path and its last part, with
        // the words after it, stay.
        QVERIFY2(shown.startsWith(QStringLiteral("File Written to /home")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("final.pdf at last")), qPrintable(shown));
        // U+2026 is the horizontal ellipsis that marks where text was cut.
        QVERIFY(shown.contains(QChar(0x2026)));
        // The label shows a cut line, but its tooltip and its accessible description hold the
        // whole text.
        QCOMPARE(label.toolTip(), line.text);
        QCOMPARE(label.accessibleDescription(), line.text);

        // Nothing to shorten: the end goes.
        const dialogs::StatusLine words{QStringLiteral("File may be partly encoded: %1").arg(QString(80, QLatin1Char('w'))), {}};
        // With an empty shortenable part, the only way to fit the line is to cut its end, so the
        // ellipsis comes last.
        dialogs::showStatus(label, words);
        QVERIFY(label.text().startsWith(QStringLiteral("File may be partly encoded: ww")));
        QVERIFY(label.text().endsWith(QChar(0x2026)));

        // A line that fits is shown as it is.
        dialogs::showStatus(label, {QStringLiteral("File Written to /tmp/x"), QStringLiteral("/tmp/x")});
        // A line that already fits comes back unchanged, with no ellipsis.
        QCOMPARE(label.text(), QStringLiteral("File Written to /tmp/x"));
    }

    // The status label takes the whole line and fits it itself: it shows it shortened, and gives
    // the whole line back, as its tooltip and accessible description too; a text set on it some
    // other way is its own line.
    void theStatusLabelKeepsTheWholeLine()
    {
        dialogs::StatusLabel label;
        label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label.resize(300, 20);
        const QString name = QStringLiteral("/home/someone/%1/final.pdf").arg(QString(80, QLatin1Char('y')));
        const QString line = QStringLiteral("File Written to %1").arg(name);
        // setLine takes the same pair as StatusLine: the whole line and the part that may be
        // shortened.
        label.setLine(line, name);
        // Eighty "y"s force a cut, so the shown text differs from the line while line() still
        // gives the whole line back.
        QVERIFY(label.text() != line);
        QVERIFY(QFontMetrics(label.font()).horizontalAdvance(label.text()) <= textRoom(label));
        QVERIFY2(label.text().endsWith(QStringLiteral("final.pdf")), qPrintable(label.text()));
        QCOMPARE(label.line(), line);
        // With no spoken form given, the spoken line is the line itself.
        QCOMPARE(label.spokenLine(), line);
        QCOMPARE(label.toolTip(), line);
        QCOMPARE(label.accessibleDescription(), line);

        // setText, bypassing setLine, makes the new text the line, so line() does not keep
        // reporting the earlier one.
        label.setText(QStringLiteral("Working..."));
        QCOMPARE(label.line(), QStringLiteral("Working..."));
    }

    // What a row of the window for many files says of the look's verdict: which password fits, by
    // its box's number, or why the file is not ticked; a nearly-right password named as such.
    void theWindowsRowsSayTheVerdict_data()
    {
        using look::Doubt;
        using Kind = look::Fit::Kind;
        // A recognised kind, for what the file would become after decoding.
        const look::FileKind jpeg{.known = true, .name = QStringLiteral("JPEG image"), .mimeType = QStringLiteral("image/jpeg")};
        // An unrecognised kind, for what an encoded file looks like now.
        const look::FileKind unknown{.known = false, .name = {}, .mimeType = QStringLiteral("application/octet-stream")};
        // The three looks cover one password for each verdict: decodes cleanly, looks wrong, and
        // decodes only at its start.
        const look::Look right{.doubt = Doubt::None, .now = unknown, .after = jpeg, .fault = {}};
        const look::Look wrong{.doubt = Doubt::PasswordMayBeWrong, .now = unknown, .after = unknown, .fault = {}};
        // The fault names what failed after the start.
        const look::Look nearly{.doubt = Doubt::RestDoesNotDecode, .now = unknown, .after = jpeg,
                                .fault = {"the rest is not JPEG"}};
        QTest::addColumn<look::Fit>("fit");
        QTest::addColumn<dialogs::PasswordNumbers>("numbers");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("after");
        // With one password, .password = 0 gives no number in the text, since there is no other
        // password to tell it from.
        QTest::newRow("one password, right")
            << look::Fit{.kind = Kind::Fits, .password = 0, .now = unknown, .looks = {right}} << dialogs::PasswordNumbers{1}
            << "Looks right to decode" << "JPEG image";
        // .password is an index into numbers: index 1 of {1, 3} is password 3, which both the
        // state and the after-text name.
        QTest::newRow("the second of two")
            << look::Fit{.kind = Kind::Fits, .password = 1, .now = unknown, .looks = {wrong, right}}
            << dialogs::PasswordNumbers{1, 3} << "Looks right to decode with password 3" << "password 3: JPEG image";
        // A FitsNone whose only look is nearly right says "the password is nearly right", and its
        // after-text says what only the start would be.
        QTest::newRow("one password, nearly right")
            << look::Fit{.kind = Kind::FitsNone, .now = unknown, .looks = {nearly}} << dialogs::PasswordNumbers{1}
            << "Not ticked: the password is nearly right, as a typo makes it: its start would decode (JPEG image) but "
               "the rest would not, and decoding would scramble it further"
            << "JPEG image at its start only";
        // Among several passwords, the nearly-right one is named by its number: index 0 of {1, 2}
        // gives password 1.
        QTest::newRow("none of two, the first nearly right")
            << look::Fit{.kind = Kind::FitsNone, .now = unknown, .looks = {nearly, wrong}} << dialogs::PasswordNumbers{1, 2}
            << "Not ticked: it looks encoded, but fits none of the 2 passwords; password 1 is nearly right, as a typo "
               "makes it, and would scramble it further"
            << "none of them";
        // The right looks sit at indices 0 and 2, so with numbers {1, 2, 3} the text names
        // passwords 1 and 3 and does not pick one.
        QTest::newRow("more than one")
            << look::Fit{.kind = Kind::FitsSeveral, .now = unknown, .looks = {right, wrong, right}}
            << dialogs::PasswordNumbers{1, 2, 3}
            << "Not ticked: it looks right with passwords 1 and 3; which one is meant is not guessed" << "passwords 1 and 3";
        // NotEncoded quotes the file's kind as it is now (JPEG image) and has no after-text.
        QTest::newRow("not encoded")
            << look::Fit{.kind = Kind::NotEncoded, .now = jpeg, .looks = {wrong, wrong}} << dialogs::PasswordNumbers{1, 2}
            << "Not ticked: it does not look encoded (JPEG image); decoding would scramble it" << "";
        // A cut-off run needs no looks: the state points at DECODE and the after-text is empty.
        QTest::newRow("cut off") << look::Fit{.kind = Kind::CutOff} << dialogs::PasswordNumbers{1, 2}
                                 << "An earlier run was cut off; DECODE finishes it" << "";
    }
    void theWindowsRowsSayTheVerdict()
    {
        QFETCH(look::Fit, fit);
        QFETCH(dialogs::PasswordNumbers, numbers);
        QFETCH(QString, state);
        QFETCH(QString, after);
        // Every row is asked for in Decode mode with results in place, which is what the expected
        // state texts read as.
        QCOMPARE(dialogs::rowFitStatus(fit, DialogMode::Decode, numbers, dialogs::ResultsGo::InPlace), state);
        QCOMPARE(dialogs::rowAfterText(fit, numbers), after);
    }

    // The summary of a run of the window for many files: how many with each password, what was
    // copied and left and why, as brindlemox-cli's summary counts them.
    void theWindowsSummaryCountsEachPassword()
    {
        using Outcome = rewrite::batch::FileOutcome;
        // 29 files with password index 0 and 15 with index 1 make the 44 decoded, which {1, 2}
        // numbers as passwords 1 and 2.
        rewrite::batch::Tally tally;
        for (int i = 0; i < 29; ++i) {
            tally.add(Outcome{.kind = Outcome::Kind::Transformed, .password = 0});
        }
        for (int i = 0; i < 15; ++i) {
            tally.add(Outcome{.kind = Outcome::Kind::Transformed, .password = 1});
        }
        // Copied files count apart from decoded ones, by their reason: 16 not encoded.
        for (int i = 0; i < 16; ++i) {
            tally.add(Outcome{.kind = Outcome::Kind::Copied, .reason = static_cast<int>(dialogs::LeftReason::NotEncoded)});
        }
        // Each passOver counts one file left untouched with its reason, which gives "2 left" and
        // the breakdown after it.
        tally.passOver(static_cast<int>(dialogs::LeftReason::FitsNone));
        tally.passOver(static_cast<int>(dialogs::LeftReason::UntickedByHand));
        // With results going into a folder, the summary ends by saying no file itself was changed.
        QCOMPARE(dialogs::manyFilesSummary(tally, DialogMode::Decode, QStringLiteral("Restored"), {1, 2}),
                 QStringLiteral("Done: 44 files decoded into Restored (password 1: 29, password 2: 15); 16 copied as "
                                "they are (16 not encoded); 2 left, not touched (1 fit none of the passwords, 1 unticked "
                                "by hand); no file was changed"));
        // In place, with one password: no count by password.
        rewrite::batch::Tally one;
        // With a single password, numbered 2, the summary has no count by password.
        one.add(Outcome{.kind = Outcome::Kind::Transformed, .password = 0});
        one.passOver(static_cast<int>(dialogs::LeftReason::FitsNone));
        // The empty folder means in place, so the line has no folder and no "no file was changed"
        // tail. With one password, FitsNone reads as "look wrong for the password".
        QCOMPARE(dialogs::manyFilesSummary(one, DialogMode::Decode, {}, {2}),
                 QStringLiteral("Done: 1 file decoded; 1 left, not touched (1 look wrong for the password)"));
    }

    // The questions before a run of the window for many files. (The folder is one without a
    // separator, which the window writes as the system does.)
    void theWindowsQuestions()
    {
        // byPassword pairs a password's number with its count, and the counts are told in that
        // order; "left" with copyRest becomes the copy sentence.
        QCOMPARE(dialogs::manyFilesQuestion({.mode = DialogMode::Decode, .ticked = 44, .byPassword = {{1, 29}, {2, 15}},
                                             .left = 16, .copyRest = true, .folder = QStringLiteral("Restored")}),
                 QStringLiteral("Decode the 44 ticked files (29 with password 1, 15 with password 2) into Restored?"
                                "\n\nThe files themselves stay as they are.\n\n16 files that are not ticked will be "
                                "copied there as they are."));
        // Without a folder the run is in place, and the files that are not ticked are told as not
        // touched.
        QCOMPARE(dialogs::manyFilesQuestion({.mode = DialogMode::Encode, .ticked = 1, .left = 1}),
                 QStringLiteral("Encode the 1 ticked file in place?\n\n1 file that is not ticked will not be touched."));
        // When all 29 ticked files cannot be written, the question speaks of them all; the reason
        // string picks the explanation of the medium.
        QCOMPARE(dialogs::cannotRewriteManyQuestion(DialogMode::Decode, 29, 29, "read-only file system"),
                 QStringLiteral("The 29 ticked files cannot be decoded in place: they are on a medium that cannot be "
                                "written (a CD, a DVD or a read-only drive or share).\n\nWrite the decoded files into a "
                                "folder instead, and leave the files as they are?"));
        // One file, or one of several: said of it alone.
        QCOMPARE(dialogs::cannotRewriteManyQuestion(DialogMode::Encode, 1, 1, "read-only attribute"),
                 QStringLiteral("The ticked file cannot be encoded in place: it is marked read-only.\n\nWrite the "
                                "encoded file into a folder instead, and leave this one as it is?"));
        // One of three is counted out, with "permission denied" told as "you may not write to it".
        QVERIFY(dialogs::cannotRewriteManyQuestion(DialogMode::Decode, 1, 3, "permission denied")
                    .startsWith(QStringLiteral("1 of the 3 ticked files cannot be decoded in place: you may not write to it.")));
        // A single existing result is asked about as "it", and No leaves that file out of the run.
        QVERIFY(dialogs::resultsExistQuestion(DialogMode::Encode, 1, QStringLiteral("Restored"))
                    .endsWith(QStringLiteral("Replace it with the encoded file? No keeps it, and leaves its file out of "
                                             "this run.")));
        // Eighteen results use the plural throughout, and the folder is named as given.
        QCOMPARE(dialogs::resultsExistQuestion(DialogMode::Decode, 18, QStringLiteral("Restored")),
                 QStringLiteral("18 of the results are in Restored already (from an earlier run, it may be).\n\n"
                                "Replace them with the decoded files? No keeps them, and leaves their files out of "
                                "this run."));
    }

    // A row as a screen reader reads it says once whether it is ticked.
    void aRowIsSpokenWithItsTickOnce()
    {
        // rowFitStatus gives the row's state text, which rowSpokenText then puts after the file's
        // name.
        const QString notEncoded = dialogs::rowFitStatus({.kind = look::Fit::Kind::NotEncoded,
                                                          .now = {.known = true, .name = QStringLiteral("PDF document"),
                                                                  .mimeType = QStringLiteral("application/pdf")}},
                                                         DialogMode::Decode, {1}, dialogs::ResultsGo::InPlace);
        // A state text that already begins "Not ticked" is joined with a colon, and the tick is
        // not said a second time.
        QCOMPARE(dialogs::rowSpokenText(QStringLiteral("a.pdf"), false, notEncoded),
                 QStringLiteral("a.pdf: Not ticked: it does not look encoded (PDF document); decoding would scramble it"));
        // A state text that does not say it is joined after ", not ticked:".
        QCOMPARE(dialogs::rowSpokenText(QStringLiteral("a.pdf"), false, dialogs::rowNotTickedStatus()),
                 QStringLiteral("a.pdf, not ticked: File not touched: it was not ticked"));
        // A ticked row says "ticked" once, in front of its state text.
        QCOMPARE(dialogs::rowSpokenText(QStringLiteral("a.pdf"), true, QStringLiteral("Looks right to decode")),
                 QStringLiteral("a.pdf, ticked: Looks right to decode"));
    }

    // A size is never cut: the column is as wide as the widest size text.
    void theWidestSizeHoldsEverySize()
    {
        // The sizes are measured in the application's font, the one the column is checked against.
        const QFontMetrics metrics(QApplication::font());
        const int widest = metrics.horizontalAdvance(dialogs::widestRowSizeText());
        // The sizes run from zero and just under 1 KiB, through 150 MiB and one byte under 1 GiB,
        // to 999 GiB and 2^52 bytes.
        for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1023}, std::uint64_t{150} << 20,
                                         (std::uint64_t{1024} << 20) - 1, std::uint64_t{999} << 30, std::uint64_t{1} << 52}) {
            // Each size's text must be no wider than widestRowSizeText(); the failure message
            // quotes the text that was too wide.
            QVERIFY2(metrics.horizontalAdvance(dialogs::rowSizeText(size)) <= widest, qPrintable(dialogs::rowSizeText(size)));
        }
    }
};

// QTEST_MAIN builds the QApplication and runs every slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(StatusTextTest)
#include "StatusTextTest.moc"
