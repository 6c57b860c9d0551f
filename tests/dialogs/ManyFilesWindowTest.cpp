// The window for many files: the rows a walk gives, the look's verdict each carries and the ticks
// it sets, a tick by hand against it, a run of the ticked files with each row's outcome and a
// summary, the password asked twice before an encode, several passwords, a cut-off run, a file
// that cannot be rewritten in place, a stop in every way there is, and the ways in from the
// dialogs (a drop, Browse). Real files in a temporary folder; the expected bytes come from the
// closed form. (ManyFilesBackupTest drives it over a backup of real files.)

#include "dialogs/ManyFilesWindow.h"
#include "dialogs/PasswordConfirmation.h"
#include "dialogs/StatusText.h"
#include "dialogs/TransformDialog.h"
#include "tests/cipher/ReferenceCipher.h"
#include "tests/support/Controls.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/ScopedTmpfs.h"
#include "look/FileLook.h"
#include "rewrite/TransformFile.h"
#include "toolkit/FileOpenDialog.h"
#include "toolkit/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <semaphore>
#include <thread>

using dialogs::FileRow;
using dialogs::FileTableModel;
using dialogs::ManyFilesWindow;
using Mode = dialogs::DialogMode;
using testsupport::child;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "Pa55word";
const std::string kLetter = "Dear Sir, the figures you asked for are below; yours faithfully, A. Clerk.\n";

QString stateOf(ManyFilesWindow& window, const QString& name)
{
    for (std::size_t i = 0; i < window.model().rows().size(); ++i) {
        if (window.model().rows()[i].name == name) {
            return window.model().stateText(i);
        }
    }
    return QStringLiteral("<no row %1>").arg(name);
}

bool tickedOf(ManyFilesWindow& window, const QString& name)
{
    for (std::size_t i = 0; i < window.model().rows().size(); ++i) {
        if (window.model().rows()[i].name == name) {
            return window.model().isTicked(i);
        }
    }
    return false;
}

int rowOf(ManyFilesWindow& window, const QString& name)
{
    for (std::size_t i = 0; i < window.model().rows().size(); ++i) {
        if (window.model().rows()[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The row of the file `name`: what the run did with it.
const FileRow& rowNamed(ManyFilesWindow& window, const QString& name)
{
    const int at = rowOf(window, name);
    if (at < 0) {
        throw std::logic_error("no row for " + name.toStdString());
    }
    return window.model().rows()[static_cast<std::size_t>(at)];
}

// Whether the run's outcome for the file `name` was of `kind`.
bool endedAs(ManyFilesWindow& window, const QString& name, rewrite::batch::FileOutcome::Kind kind)
{
    const FileRow& row = rowNamed(window, name);
    return row.outcome && row.outcome->kind == kind;
}

// Every box shown answers Yes and is recorded.
struct YesToEveryBox {
    std::vector<toolkit::ShownMessage> shown;
    toolkit::ScopedTestHook<toolkit::Answer(const toolkit::ShownMessage&)> hook{
        toolkit::MessageBox::answerHook(), [this](const toolkit::ShownMessage& box) {
            shown.push_back(box);
            return toolkit::Answer::Yes;
        }};
};

// Every box shown is recorded and answered in turn from `answers` (No once they are used up).
struct AnsweredBoxes {
    explicit AnsweredBoxes(std::vector<toolkit::Answer> given) : answers(std::move(given)) {}
    std::vector<toolkit::Answer> answers;
    std::vector<toolkit::ShownMessage> shown;
    toolkit::ScopedTestHook<toolkit::Answer(const toolkit::ShownMessage&)> hook{
        toolkit::MessageBox::answerHook(), [this](const toolkit::ShownMessage& box) {
            shown.push_back(box);
            return shown.size() <= answers.size() ? answers[shown.size() - 1] : toolkit::Answer::No;
        }};
};

QString statusLine(ManyFilesWindow& window)
{
    return child<dialogs::StatusLabel>(window, "sl")->line();
}

} // namespace

class ManyFilesWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    fs::path root() const { return fs::path(dir_.path().toStdU16String()); }
    QString name(const char* relative) const { return QDir(dir_.path()).filePath(QString::fromUtf8(relative)); }

    // letter.txt: text (a known kind); sealed.txt: the letter encoded with kPassword (no known
    // kind now, text once decoded); noise.bin: random bytes (of no kind, with any password); a
    // link to the letter; and below: more/inner.txt, the letter encoded again.
    void makeFolder()
    {
        fs::remove_all(root() / "files");
        fs::create_directories(root() / "files" / "more");
        testsupport::writeFile(root() / "files" / "letter.txt", kLetter);
        testsupport::writeFile(root() / "files" / "sealed.txt", reference::transformedBytes(kLetter, kPassword));
        testsupport::writeFile(root() / "files" / "noise.bin", testsupport::randomBytes(3000, 7));
        testsupport::writeFile(root() / "files" / "more" / "inner.txt", reference::transformedBytes(kLetter, kPassword));
#ifndef _WIN32
        // A hidden file below a folder (on Windows, the attribute makes one; see the dialogs' tests).
        testsupport::writeFile(root() / "files" / "more" / ".hidden.txt", reference::transformedBytes(kLetter, kPassword));
#endif
        // Windows lets only some accounts make links: without one the row is not there.
        std::error_code refused;
        fs::create_symlink(root() / "files" / "letter.txt", root() / "files" / "link.txt", refused);
        hasLink_ = !refused;
    }
    bool hasLink_ = false;

    static void typePassword(ManyFilesWindow& window, const std::string& password)
    {
        auto* box = child<QLineEdit>(window, "txtpwd");
        box->clear();
        QTest::keyClicks(box, QString::fromStdString(password));
        QTRY_VERIFY(!window.lookInProgress());
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void init() { makeFolder(); }

    // A folder stands for the files below it: a row per file, in the walk's order, a link and a
    // second name of a file listed once already told as left alone; the look leans the way most
    // files fit and unticks each file whose rewrite looks wrong, with the reason in its row.
    void rowsLookAndTicks()
    {
        ManyFilesWindow window({name("files"), name("files/letter.txt")});
        window.show();
        QStringList names;
        for (const FileRow& row : window.model().rows()) {
            names << row.name;
        }
        QStringList expected{"letter.txt", "noise.bin", "sealed.txt", "inner.txt", "letter.txt"};
#ifndef _WIN32
        expected.insert(3, QStringLiteral(".hidden.txt"));
#endif
        if (hasLink_) {
            expected.insert(1, QStringLiteral("link.txt"));
            QCOMPARE(window.model().rows()[1].stage, FileRow::Stage::Refused);
            QCOMPARE(window.model().rows()[1].left->kind, rewrite::batch::Found::Kind::Link);
        }
        QCOMPARE(names, expected);
        const FileRow& again = window.model().rows().back();
        QCOMPARE(again.stage, FileRow::Stage::Refused);
        QCOMPARE(again.left->kind, rewrite::batch::Found::Kind::SameFile);
        QCOMPARE(window.model().rows()[0].size, std::uint64_t(kLetter.size()));
        QCOMPARE(window.model().rows()[rowOf(window, "inner.txt")].folder, QDir::toNativeSeparators(name("files/more")));
        // Before a password: what the files are now, and the ticks of the way most of them fit.
        QTRY_VERIFY(!window.lookInProgress());
        QCOMPARE(window.model().direction(), Mode::Decode);
        QVERIFY(!child<QPushButton>(window, "decode")->isEnabled());
        QVERIFY(!tickedOf(window, "letter.txt"));
        QVERIFY(stateOf(window, "letter.txt").startsWith(QStringLiteral("Not ticked: it does not look encoded")));
        QCOMPARE(stateOf(window, "sealed.txt"), QStringLiteral("Type the password to see what it would become"));

        typePassword(window, kPassword);
        QVERIFY(child<QPushButton>(window, "decode")->isEnabled());
        // Each row carries the verdict of the look the dialogs and brindlemox-cli have, as it is.
        for (const FileRow& row : window.model().rows()) {
            if (row.stage != FileRow::Stage::Refused) {
                const look::Fit fit = look::fitOf(row.path, {kPassword}, look::Direction::Decode);
                QCOMPARE(row.fit.kind, fit.kind);
                QCOMPARE(row.fit.now.mimeType, fit.now.mimeType);
            }
        }
        QVERIFY(tickedOf(window, "sealed.txt"));
        QVERIFY(tickedOf(window, "inner.txt"));
        QCOMPARE(stateOf(window, "sealed.txt"), QStringLiteral("Looks right to decode"));
#ifndef _WIN32
        // A hidden file looks right too, but is left alone unless ticked by hand, as in the dialogs.
        QVERIFY(!tickedOf(window, ".hidden.txt"));
        QVERIFY(stateOf(window, ".hidden.txt").startsWith(QStringLiteral("Not ticked: a hidden or system file")));
#endif
        QVERIFY(!tickedOf(window, "noise.bin"));
        QVERIFY(stateOf(window, "noise.bin").contains(QStringLiteral("the password may be wrong")));
        const QModelIndex sealed = window.model().index(rowOf(window, "sealed.txt"), FileTableModel::AfterColumn);
        QVERIFY(!sealed.data().toString().isEmpty());
        QVERIFY(sealed.data().toString() != QStringLiteral("no known kind"));
        // A screen reader reads a row as the file and its state.
        const QModelIndex noise = window.model().index(rowOf(window, "noise.bin"), FileTableModel::FileColumn);
        QVERIFY2(noise.data(Qt::AccessibleTextRole).toString().startsWith(QStringLiteral("noise.bin: Not ticked: ")),
                 qPrintable(noise.data(Qt::AccessibleTextRole).toString()));

        // A wrong password: nothing would become a known kind.
        typePassword(window, "Wr0ngpass");
        QVERIFY(!tickedOf(window, "sealed.txt"));
        QVERIFY(stateOf(window, "sealed.txt").contains(QStringLiteral("the password may be wrong")));
        // Cut back below three characters: what the files would become waits for a password
        // again, and a look for the longer one that comes back late changes nothing.
        child<QLineEdit>(window, "txtpwd")->setText(QStringLiteral("Wr"));
        QVERIFY(!child<QPushButton>(window, "decode")->isEnabled());
        QTRY_VERIFY(!window.lookInProgress());
        QTest::qWait(ManyFilesWindow::kLookAfterMs + 100);
        QCOMPARE(stateOf(window, "sealed.txt"), QStringLiteral("Type the password to see what it would become"));
    }

    // DECODE: the question says how many files, then the ticked files are decoded, each row says
    // what became of its file, the unticked files are untouched, and the summary line says it all;
    // the window stays open, and the rows then say what the files are now. A tick by hand against
    // the look asks the dialogs' question first (No the default), and so does the run's question.
    void decodeTheTickedFiles()
    {
        ManyFilesWindow window({name("files")});
        window.show();
        typePassword(window, kPassword);
        auto* count = child<QLabel>(window, "tickedCount");
        QTRY_COMPARE(count->text(), dialogs::tickedCountText(2, 2 * kLetter.size()));
        // Tick noise.bin by hand: Space on its row. The question first; No leaves it as it was.
        auto* table = child<QTableView>(window, "fileTable");
        table->setFocus();
        table->setCurrentIndex(window.model().index(rowOf(window, "noise.bin"), FileTableModel::FileColumn));
        {
            AnsweredBoxes no({toolkit::Answer::No});
            QTest::keyClick(table, Qt::Key_Space);
            QTRY_COMPARE(no.shown.size(), std::size_t(1));
            QCOMPARE(no.shown[0].prompt,
                     dialogs::doubtQuestion(look::Doubt::PasswordMayBeWrong, Mode::Decode, QStringLiteral("noise.bin"), {}));
            QVERIFY(no.shown[0].buttons & toolkit::kDefaultButton2);
            QTest::qWait(50);
            QVERIFY(!tickedOf(window, "noise.bin"));
        }
        {
            AnsweredBoxes yes({toolkit::Answer::Yes});
            QTest::keyClick(table, Qt::Key_Space);
            QTRY_VERIFY(tickedOf(window, "noise.bin"));
        }
        QVERIFY(stateOf(window, "noise.bin").startsWith(QStringLiteral("Ticked by hand.")));
        QTRY_COMPARE(count->text(), dialogs::tickedCountText(3, 2 * kLetter.size() + 3000));

        YesToEveryBox boxes;
        child<QPushButton>(window, "decode")->click();
        QTRY_VERIFY(!window.runInProgress());
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].title, QStringLiteral("Decoder"));
        // A ticked file the look doubts: No is the default, as in the dialogs.
        QVERIFY(boxes.shown[0].buttons & toolkit::kDefaultButton2);
        QVERIFY2(boxes.shown[0].prompt.startsWith(QStringLiteral("Decode the 3 ticked files in place?")),
                 qPrintable(boxes.shown[0].prompt));
#ifdef _WIN32
        QVERIFY(boxes.shown[0].prompt.contains(QStringLiteral("1 file that is not ticked will not be touched")));
#else
        QVERIFY(boxes.shown[0].prompt.contains(QStringLiteral("2 files that are not ticked will not be touched")));
        QCOMPARE(testsupport::readFile(root() / "files" / "more" / ".hidden.txt"),
                 reference::transformedBytes(kLetter, kPassword));
#endif

        QCOMPARE(testsupport::readFile(root() / "files" / "sealed.txt"), kLetter);
        QCOMPARE(testsupport::readFile(root() / "files" / "more" / "inner.txt"), kLetter);
        QCOMPARE(testsupport::readFile(root() / "files" / "letter.txt"), kLetter);
        QCOMPARE(testsupport::readFile(root() / "files" / "noise.bin"),
                 reference::transformedBytes(testsupport::randomBytes(3000, 7), kPassword));
        QVERIFY(endedAs(window, "sealed.txt", rewrite::batch::FileOutcome::Kind::Transformed));
        QCOMPARE(rowNamed(window, "letter.txt").stage, FileRow::Stage::NotTicked);
        QCOMPARE(rowNamed(window, "letter.txt").leftAs, dialogs::LeftReason::NotEncoded);
#ifdef _WIN32
        QCOMPARE(statusLine(window), QStringLiteral("Done: 3 files decoded; 1 left, not touched (1 not encoded)"));
#else
        QCOMPARE(statusLine(window),
                 QStringLiteral("Done: 3 files decoded; 2 left, not touched (1 not encoded, 1 hidden or system)"));
#endif
        QCOMPARE(child<QProgressBar>(window, "progress")->value(), 1000);
        QVERIFY(window.isVisible());
        QVERIFY(child<QLineEdit>(window, "txtpwd")->isEnabled());

        // The rows then say what the files are now: decoded, they are text, and no longer ticked,
        // while the State column keeps what the run did.
        QTRY_VERIFY(!window.lookInProgress());
        const QModelIndex now = window.model().index(rowOf(window, "sealed.txt"), FileTableModel::NowColumn);
        QCOMPARE(now.data().toString(), look::kindOf(kLetter).name);
        QVERIFY(!tickedOf(window, "sealed.txt"));
        QCOMPARE(stateOf(window, "sealed.txt"), QStringLiteral("File decoded"));
        // The tick by hand was for the file as it was: DECODE again would scramble it once more.
        QVERIFY(!tickedOf(window, "noise.bin"));
        QCOMPARE(window.model().tickedCount(), 0);
        // Another password: what the run did is no longer said; what a run would do is.
        typePassword(window, "An0ther-pw");
        QCOMPARE(rowNamed(window, "sealed.txt").stage, FileRow::Stage::Listed);
        QVERIFY(stateOf(window, "sealed.txt").startsWith(QStringLiteral("Not ticked: it does not look encoded")));
    }

    // ENCODE asks for the password again: a different one, or none, touches nothing; the same one
    // encodes. Pressing ENCODE where the ticks leaned to decoding ticks again for encoding.
    void encodeAsksForThePasswordTwice_data()
    {
        QTest::addColumn<QString>("again");   // "<cancel>" for a cancel
        QTest::addColumn<bool>("encoded");
        QTest::addColumn<QString>("said");
        QTest::newRow("the same") << QString::fromStdString(kPassword) << true << "Done: 1 file encoded";
        QTest::newRow("another") << "Pa55wore" << false << "Nothing done: the password typed again differs";
        QTest::newRow("cancelled") << "<cancel>" << false << "Nothing done: no file was touched";
    }
    void encodeAsksForThePasswordTwice()
    {
        QFETCH(QString, again);
        QFETCH(bool, encoded);
        QFETCH(QString, said);
        ManyFilesWindow window({name("files/letter.txt"), name("files/noise.bin")}, Mode::Decode);
        window.show();
        typePassword(window, kPassword);
        YesToEveryBox boxes;
        int asked = 0;
        const toolkit::ScopedTestHook againHook(dialogs::PasswordConfirmation::testHook(),
                                                [&](const dialogs::ConfirmationAsked&) -> std::optional<QString> {
            ++asked;
            return again == QStringLiteral("<cancel>") ? std::nullopt : std::optional<QString>(again);
        });
        child<QPushButton>(window, "encode")->click();
        QTRY_VERIFY(!window.runInProgress());
        QCOMPARE(asked, 1);
        QCOMPARE(window.model().direction(), Mode::Encode);
        QVERIFY(!tickedOf(window, "noise.bin"));   // of no known kind: it may be encoded already
        QCOMPARE(testsupport::readFile(root() / "files" / "letter.txt"),
                 encoded ? reference::transformedBytes(kLetter, kPassword) : kLetter);
        QCOMPARE(testsupport::readFile(root() / "files" / "noise.bin"), testsupport::randomBytes(3000, 7));
        QVERIFY2(statusLine(window).startsWith(said), qPrintable(statusLine(window)));
    }

    // A stop, in each way there is, puts the file in hand back and touches no further file; its
    // row and the summary say so, and the window stays to say it (but at the session's end).
    void aStopPutsTheFileInHandBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("EXIT") << "EXIT";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close box") << "close box";
        QTest::newRow("session end") << "session end";
    }
    void aStopPutsTheFileInHandBack()
    {
        QFETCH(QString, how);
        fs::create_directories(root() / "many");
        std::vector<std::string> originals;
        QStringList named;
        for (int i = 0; i < 5; ++i) {
            originals.push_back(reference::transformedBytes(kLetter + std::string(200 + i, 'x'), kPassword));
            const fs::path file = root() / "many" / ("part" + std::to_string(i) + ".txt");
            testsupport::writeFile(file, originals.back());
            named << QString::fromStdU16String(file.u16string());
        }
        ManyFilesWindow window(named, Mode::Decode);
        // The second file's run waits, once it is open, until the stop has been asked for.
        std::binary_semaphore opened(0);
        std::binary_semaphore goOn(0);
        rewrite::batch::BatchOptions options;
        options.open = [&](const fs::path& path) {
            auto file = platform::openExistingForUpdate(path);
            if (path.filename() == "part1.txt") {
                opened.release();
                goOn.acquire();
            }
            return file;
        };
        window.setBatchOptions(options);
        window.show();
        typePassword(window, kPassword);
        YesToEveryBox boxes;
        child<QPushButton>(window, "decode")->click();
        QVERIFY(window.runInProgress());
        QVERIFY(opened.try_acquire_for(std::chrono::seconds(30)));
        QTRY_COMPARE(window.model().rows()[1].stage, FileRow::Stage::InHand);
        // The line names the file in hand, the one its row says is.
        QTRY_COMPARE(statusLine(window),
                     dialogs::manyFilesProgressStatus(Mode::Decode, 2, 5, QStringLiteral("part1.txt")).text);

        std::thread releaser;
        if (how == QStringLiteral("EXIT")) {
            QCOMPARE(child<QPushButton>(window, "QUIT")->text(), QStringLiteral("STOP"));
            child<QPushButton>(window, "QUIT")->click();
        } else if (how == QStringLiteral("Escape")) {
            QTest::keyClick(&window, Qt::Key_Escape);
        } else if (how == QStringLiteral("close box")) {
            QVERIFY(!window.close());
        } else {
            releaser = std::thread([&goOn] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                goOn.release();
            });
            ManyFilesWindow::endEveryRun();
            releaser.join();
            QVERIFY(!window.isVisible());
        }
        if (!releaser.joinable() && how != QStringLiteral("session end")) {
            QVERIFY(window.isVisible());
            QVERIFY(statusLine(window).startsWith(QStringLiteral("Stopping: the file in hand is being put back")));
            goOn.release();
            QTRY_VERIFY(!window.runInProgress());
            QVERIFY(window.isVisible());
        }

        QCOMPARE(testsupport::readFile(root() / "many" / "part0.txt"), kLetter + std::string(200, 'x'));
        for (int i = 1; i < 5; ++i) {
            QCOMPARE(testsupport::readFile(root() / "many" / ("part" + std::to_string(i) + ".txt")), originals[i]);
        }
        QVERIFY(endedAs(window, "part0.txt", rewrite::batch::FileOutcome::Kind::Transformed));
        QVERIFY(endedAs(window, "part1.txt", rewrite::batch::FileOutcome::Kind::Stopped));
        QCOMPARE(rowNamed(window, "part1.txt").outcome->error->fileState(), rewrite::FileTransformError::FileState::Unchanged);
        QCOMPARE(rowNamed(window, "part4.txt").stage, FileRow::Stage::NotReached);
        QCOMPARE(statusLine(window),
                 QStringLiteral("Stopped: 1 file decoded; part1.txt put back unchanged; 3 not reached, not touched"));
    }

    // Several files dropped on a dialog's name box, or a folder, and several chosen together in
    // Browse, open the window for many files, leaning the dialog's way; the dialog closes.
    void theDialogsHandOnManyFiles_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("two files dropped") << "drop";
        QTest::newRow("a folder dropped") << "folder";
        QTest::newRow("two chosen in Browse") << "browse";
    }
    void theDialogsHandOnManyFiles()
    {
        QFETCH(QString, how);
        TransformDialog dialog(Mode::Encode);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* box = child<QLineEdit>(dialog, "filenamebox");
        const QStringList two{QDir::toNativeSeparators(name("files/letter.txt")),
                              QDir::toNativeSeparators(name("files/noise.bin"))};
        if (how == QStringLiteral("browse")) {
            const toolkit::ScopedTestHook chosen(toolkit::FileOpenDialog::manyTestHook(),
                                                 [&](const QString&) { return two; });
            child<QPushButton>(dialog, "Browse")->click();
        } else {
            QMimeData data;
            QList<QUrl> urls;
            for (const QString& file : how == QStringLiteral("folder") ? QStringList{name("files/more")} : two) {
                urls << QUrl::fromLocalFile(file);
            }
            data.setUrls(urls);
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &drop);
        }
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(box->text(), QString());
        ManyFilesWindow* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* many = qobject_cast<ManyFilesWindow*>(w); many && many->isVisible()) {
                window = many;
            }
        }
        QVERIFY(window);
        const QPointer<ManyFilesWindow> alive(window);
        QCOMPARE(window->model().direction(), Mode::Encode);
        QStringList names;
        for (const FileRow& row : window->model().rows()) {
            names << row.name;
        }
#ifdef _WIN32
        const QStringList inFolder{"inner.txt"};
#else
        const QStringList inFolder{".hidden.txt", "inner.txt"};
#endif
        QCOMPARE(names, (how == QStringLiteral("folder") ? inFolder : QStringList{"letter.txt", "noise.bin"}));
        window->close();
        QTRY_VERIFY(!alive);
    }

    // With the keyboard alone: the focus starts in the password box, Enter there moves on as Tab
    // does (as in the dialogs), Tab goes on to ENCODE, DECODE, EXIT and the list, and Enter presses
    // the button in focus (never one that does not have it).
    void keyboardAlone()
    {
        ManyFilesWindow window({name("files/sealed.txt"), name("files/more/inner.txt")});
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* box = child<QLineEdit>(window, "txtpwd");
        QCOMPARE(QApplication::focusWidget(), box);
        typePassword(window, kPassword);
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!window.runInProgress());
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("anotherPassword"));
        QCOMPARE(testsupport::readFile(root() / "files" / "sealed.txt"), reference::transformedBytes(kLetter, kPassword));
        QStringList order;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, (QStringList{"encode", "decode", "QUIT", "fileTable"}));
        YesToEveryBox boxes;
        child<QPushButton>(window, "decode")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!window.runInProgress());
        QCOMPARE(testsupport::readFile(root() / "files" / "sealed.txt"), kLetter);
    }

    // Several passwords: a box more for each (Enter in one moves on to the next), each row says
    // which one its file fits, by its box's number; a box that repeats another is left out and
    // said so; a box too short keeps the buttons from a run; ENCODE takes one password only.
    void severalPasswords()
    {
        const std::string second = "Second-pw";
        testsupport::writeFile(root() / "files" / "other.txt", reference::transformedBytes(kLetter, second));
        ManyFilesWindow window({name("files/sealed.txt"), name("files/other.txt"), name("files/letter.txt")});
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        typePassword(window, kPassword);
        child<QPushButton>(window, "anotherPassword")->click();
        auto* two = child<QLineEdit>(window, "txtpwd2");
        QCOMPARE(QApplication::focusWidget(), two);
        QCOMPARE(two->echoMode(), QLineEdit::Password);
        QCOMPARE(two->accessibleName(), QStringLiteral("Password 2"));
        // Its number's label, which a screen reader reads as the box's name, says as much.
        QCOMPARE(child<QLabel>(window, "passwordNumber2")->accessibleName(), QStringLiteral("Password 2"));
        QCOMPARE(child<QLabel>(window, "passwordNumber1")->accessibleName(), QStringLiteral("Password 1"));
        QTest::keyClicks(two, QString::fromStdString(kPassword));
        // Masked as the first box is, with its mask character.
        QCOMPARE(two->displayText(), child<QLineEdit>(window, "txtpwd")->displayText());
        QCOMPARE(two->displayText(), QString(static_cast<qsizetype>(kPassword.size()), QLatin1Char('*')));
        QTRY_VERIFY(!window.lookInProgress());
        QCOMPARE(statusLine(window), dialogs::samePasswordStatus(1, 2));
        QCOMPARE(window.model().passwordNumbers(), (dialogs::PasswordNumbers{1}));

        two->clear();
        QTest::keyClicks(two, QStringLiteral("Se"));
        QVERIFY(!child<QPushButton>(window, "decode")->isEnabled());
        QTest::keyClicks(two, QString::fromStdString(second.substr(2)));
        QTRY_VERIFY(!window.lookInProgress());
        QVERIFY(child<QPushButton>(window, "decode")->isEnabled());
        QCOMPARE(window.model().passwordNumbers(), (dialogs::PasswordNumbers{1, 2}));
        QVERIFY(tickedOf(window, "sealed.txt"));
        QVERIFY(tickedOf(window, "other.txt"));
        QVERIFY(!tickedOf(window, "letter.txt"));
        QCOMPARE(stateOf(window, "other.txt"), QStringLiteral("Looks right to decode with password 2"));
        QTest::keyClick(two, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("anotherPassword"));

        // ENCODE: which of the two is meant is not guessed.
        YesToEveryBox boxes;
        child<QPushButton>(window, "encode")->click();
        QVERIFY(boxes.shown.empty());
        QCOMPARE(statusLine(window), dialogs::encodeTakesOnePasswordStatus(2));
        QCOMPARE(testsupport::readFile(root() / "files" / "letter.txt"), kLetter);

        // DECODE: each with its own.
        child<QPushButton>(window, "decode")->click();
        QTRY_VERIFY(!window.runInProgress());
        QCOMPARE(testsupport::readFile(root() / "files" / "sealed.txt"), kLetter);
        QCOMPARE(testsupport::readFile(root() / "files" / "other.txt"), kLetter);
        QCOMPARE(*rowNamed(window, "other.txt").outcome->password, std::size_t(1));
        QCOMPARE(stateOf(window, "other.txt"), QStringLiteral("File decoded with password 2"));
        QCOMPARE(statusLine(window), QStringLiteral("Done: 2 files decoded (password 1: 1, password 2: 1); 1 left, not "
                                                    "touched (1 not encoded)"));
    }

    // A file whose earlier run was cut off: its row says so, it is ticked, and DECODE finishes
    // that run with the password it had (and does nothing more), as the dialogs do.
    void aCutOffRunIsSaidAndFinished()
    {
        const fs::path file = root() / "files" / "cut off.bin";
        const std::string original = testsupport::randomBytes(64 * 4096, 11);
        testsupport::writeFile(file, original);
        rewrite::TransformOptions earlier;
        earlier.kind = rewrite::RunKind::Encode;
        earlier.batchBytes = 4096;
        earlier.journalWindowBytes = 8 * 4096;
        earlier.open = [](const fs::path& p) -> std::unique_ptr<platform::RandomAccessFile> {
            return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(p), 9);
        };
        std::string password = kPassword;
        QVERIFY_THROWS_EXCEPTION(testsupport::Killed, rewrite::TransformFile(file, password, earlier));

        ManyFilesWindow window({name("files/cut off.bin"), name("files/sealed.txt")}, Mode::Decode);
        window.show();
        QTRY_VERIFY(!window.lookInProgress());
        QCOMPARE(rowNamed(window, "cut off.bin").fit.kind, look::Fit::Kind::CutOff);
        QCOMPARE(stateOf(window, "cut off.bin"), QStringLiteral("An earlier run was cut off; DECODE finishes it"));
        typePassword(window, "Other-pw");
        child<QPushButton>(window, "anotherPassword")->click();
        QTest::keyClicks(child<QLineEdit>(window, "txtpwd2"), QString::fromStdString(kPassword));
        QTRY_VERIFY(!window.lookInProgress());
        QCOMPARE(rowNamed(window, "cut off.bin").fit.kind, look::Fit::Kind::CutOff);
        QVERIFY(tickedOf(window, "cut off.bin"));
        QVERIFY(stateOf(window, "cut off.bin").contains(QStringLiteral("an earlier run was cut off; DECODE finishes it"),
                                                        Qt::CaseInsensitive));
        YesToEveryBox boxes;
        child<QPushButton>(window, "decode")->click();
        QTRY_VERIFY(!window.runInProgress());
        QVERIFY(endedAs(window, "cut off.bin", rewrite::batch::FileOutcome::Kind::FinishedEarlierRun));
        QCOMPARE(testsupport::readFile(file), reference::transformedBytes(original, kPassword));
        QCOMPARE(testsupport::readFile(root() / "files" / "sealed.txt"), kLetter);
    }

    // A file that cannot be rewritten in place (marked read-only on Windows, without write
    // permission elsewhere; for an account that may write all the same, on a medium that cannot be
    // written): its row says so before the run, and DECODE asks whether to write its result into a
    // folder instead: No touches nothing; Yes asks for the folder and writes it there.
    void aFileThatCannotBeRewrittenInPlaceIsWrittenElsewhere()
    {
        fs::path file = root() / "files" / "sealed.txt";
        fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        std::optional<std::string> why = platform::whyNotWritable(file);
        std::unique_ptr<testsupport::ScopedTmpfs> disc;
        if (!why) {
            fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
            fs::create_directories(root() / "disc");
            disc = std::make_unique<testsupport::ScopedTmpfs>(root() / "disc");
            if (!disc->mounted()) {
                QSKIP(qPrintable(QStringLiteral("this account may write to a file without write permission, and "
                                                "cannot mount a read-only medium (%1)")
                                     .arg(QString::fromStdString(disc->error()))));
            }
            file = root() / "disc" / "sealed.txt";
            testsupport::writeFile(file, reference::transformedBytes(kLetter, kPassword));
            QVERIFY(disc->makeReadOnly());
            why = platform::whyNotWritable(file);
            QVERIFY(why);
        }
        ManyFilesWindow window({QString::fromStdU16String(file.u16string()), name("files/more/inner.txt")}, Mode::Decode);
        window.show();
        QTRY_VERIFY(!window.lookInProgress());
        QCOMPARE(statusLine(window), dialogs::cannotRewriteInPlaceStatus(1, *why));
        typePassword(window, kPassword);
        // Typing cleared the line; the look with the password says it again.
        QTRY_COMPARE(statusLine(window), dialogs::cannotRewriteInPlaceStatus(1, *why));
        QVERIFY(tickedOf(window, "sealed.txt"));
        QVERIFY(stateOf(window, "sealed.txt").contains(QStringLiteral("so the run asks for a folder for the results")));
        QVERIFY(!stateOf(window, "inner.txt").contains(QStringLiteral("so the run asks for a folder for the results")));
        {
            AnsweredBoxes no({toolkit::Answer::No});
            child<QPushButton>(window, "decode")->click();
            QCOMPARE(no.shown.size(), std::size_t(1));
            QCOMPARE(no.shown[0].prompt, dialogs::cannotRewriteManyQuestion(Mode::Decode, 1, 2, *why));
        }
        QVERIFY(!window.runInProgress());
        QCOMPARE(statusLine(window), dialogs::manyFilesNotBegunStatus());
        QCOMPARE(testsupport::readFile(file), reference::transformedBytes(kLetter, kPassword));
        QCOMPARE(testsupport::readFile(root() / "files" / "more" / "inner.txt"), reference::transformedBytes(kLetter, kPassword));

        const fs::path out = root() / "out";
        fs::create_directories(out);
        const toolkit::ScopedTestHook chosen(toolkit::FolderDialog::testHook(),
                                             [&](const QString&) { return QString::fromStdU16String(out.u16string()); });
        YesToEveryBox boxes;
        child<QPushButton>(window, "decode")->click();
        QTRY_VERIFY(!window.runInProgress());
        QCOMPARE(boxes.shown.size(), std::size_t(2));
        QVERIFY(child<QRadioButton>(window, "intoFolder")->isChecked());
        QCOMPARE(testsupport::readFile(out / "sealed.txt"), kLetter);
        QCOMPARE(testsupport::readFile(out / "inner.txt"), kLetter);
        QCOMPARE(testsupport::readFile(file), reference::transformedBytes(kLetter, kPassword));
        QCOMPARE(testsupport::readFile(root() / "files" / "more" / "inner.txt"), reference::transformedBytes(kLetter, kPassword));
        if (!disc) {
            fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
        }
    }

    // Into a folder: chosen with the keyboard through the folder dialog (a cancel leaves the
    // files to be rewritten in place); the results' folder, inside the folder walked, is not
    // walked into; each result goes below it under its path there, each row says where, the
    // files themselves stay as they were, and the summary says so.
    void decodeIntoAFolder()
    {
        const fs::path results = root() / "files" / "results";
        fs::create_directories(results);
        // Were the folder walked, this would be a row (and a file to decode).
        testsupport::writeFile(results / "old.txt", reference::transformedBytes(kLetter, kPassword));
        ManyFilesWindow window({name("files")});
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(rowOf(window, "old.txt") >= 0);

        auto* inPlace = child<QRadioButton>(window, "inPlace");
        auto* into = child<QRadioButton>(window, "intoFolder");
        QVERIFY(inPlace->isChecked());
        {
            toolkit::ScopedTestHook cancel(toolkit::FolderDialog::testHook(), [](const QString&) { return QString(); });
            into->click();
        }
        QVERIFY(inPlace->isChecked());

        // The choice by the keyboard: Tab from the list reaches the folder's button.
        child<QTableView>(window, "fileTable")->setFocus();
        QStringList reached;
        for (int i = 0; i < 4 && QApplication::focusWidget()->objectName() != QStringLiteral("chooseFolder"); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget()->objectName();
        }
        QVERIFY2(reached.contains(QStringLiteral("inPlace")), qPrintable(reached.join(QLatin1Char(','))));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("chooseFolder"));
        QStringList titles;
        toolkit::ScopedTestHook chosen(toolkit::FolderDialog::testHook(), [&](const QString& title) {
            titles << title;
            return name("files/results");
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(titles.size(), 1);
        QVERIFY(into->isChecked());
        QCOMPARE(child<QLineEdit>(window, "resultsFolder")->text(), QDir::toNativeSeparators(name("files/results")));
        QCOMPARE(rowOf(window, "old.txt"), -1);
        QCOMPARE(rowNamed(window, "results").left->kind, rewrite::batch::Found::Kind::ResultsFolder);
        QVERIFY2(statusLine(window).startsWith(QStringLiteral("Each result will be written into")),
                 qPrintable(statusLine(window)));

        typePassword(window, kPassword);
        YesToEveryBox boxes;
        child<QPushButton>(window, "decode")->click();
        QTRY_VERIFY(!window.runInProgress());
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QVERIFY2(boxes.shown[0].prompt.startsWith(QStringLiteral("Decode the 2 ticked files into %1?")
                                                      .arg(QDir::toNativeSeparators(name("files/results")))),
                 qPrintable(boxes.shown[0].prompt));
        QCOMPARE(testsupport::readFile(results / "sealed.txt"), kLetter);
        QCOMPARE(testsupport::readFile(results / "more" / "inner.txt"), kLetter);
        QVERIFY(!fs::exists(results / "letter.txt"));   // not ticked: no result
        QCOMPARE(testsupport::readFile(root() / "files" / "sealed.txt"), reference::transformedBytes(kLetter, kPassword));
        QCOMPARE(testsupport::readFile(root() / "files" / "more" / "inner.txt"),
                 reference::transformedBytes(kLetter, kPassword));
        QCOMPARE(testsupport::readFile(results / "old.txt"), reference::transformedBytes(kLetter, kPassword));
        QVERIFY(endedAs(window, "inner.txt", rewrite::batch::FileOutcome::Kind::Transformed));
        QCOMPARE(rowNamed(window, "inner.txt").outcome->output, results / "more" / "inner.txt");
        QVERIFY2(statusLine(window).startsWith(QStringLiteral("Done: 2 files decoded into")), qPrintable(statusLine(window)));

        // Again: the results are there already; the question says how many, and only Yes replaces
        // them, each row saying so.
        {
            AnsweredBoxes keep({toolkit::Answer::Yes, toolkit::Answer::No});
            child<QPushButton>(window, "decode")->click();
            QTRY_VERIFY(!window.runInProgress());
            QCOMPARE(keep.shown.size(), std::size_t(2));
            QCOMPARE(keep.shown[1].prompt, dialogs::resultsExistQuestion(Mode::Decode, 2, QDir::toNativeSeparators(
                                                                                             name("files/results"))));
            QVERIFY(keep.shown[1].buttons & toolkit::kDefaultButton2);
        }
        QCOMPARE(rowNamed(window, "sealed.txt").leftAs, dialogs::LeftReason::ResultKept);
        testsupport::writeFile(results / "sealed.txt", "an earlier, wrong result");
        child<QPushButton>(window, "decode")->click();
        QTRY_VERIFY(!window.runInProgress());
        QVERIFY2(statusLine(window).startsWith(QStringLiteral("Done: 2 files decoded into")), qPrintable(statusLine(window)));
        QVERIFY(endedAs(window, "sealed.txt", rewrite::batch::FileOutcome::Kind::Transformed));
        QVERIFY(rowNamed(window, "sealed.txt").replacing);
        QCOMPARE(testsupport::readFile(results / "sealed.txt"), kLetter);
    }

    // The whole window on the screen at 1024 x 768, whatever the scale (this runs again at twice
    // the size); nothing named is touched by opening or closing it.
    void fitsTheScreen()
    {
        ManyFilesWindow window({name("files")});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect room = window.screen()->availableGeometry();
        QVERIFY2(room.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                                     .arg(window.frameGeometry().x())
                                                                     .arg(window.frameGeometry().y())
                                                                     .arg(window.frameGeometry().width())
                                                                     .arg(window.frameGeometry().height())
                                                                     .arg(room.width())
                                                                     .arg(room.height())));
        const QSize smallest = window.minimumSizeHint();
        QVERIFY(smallest.width() <= room.width() && smallest.height() <= room.height());
        const QStringList cut = testsupport::textsThatDoNotFit(window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));

        // The State column holds a usual outcome whole at any scale, the table scrolling sideways
        // where the window is too narrow for every column; with room to spare it fills the table.
        auto* table = child<QTableView>(window, "fileTable");
        QHeaderView* header = table->horizontalHeader();
        const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        const int outcome = QFontMetrics(table->font()).horizontalAdvance(dialogs::rowNotTickedStatus()) + margins;
        const int state = header->sectionSize(FileTableModel::StateColumn);
        QVERIFY2(state >= outcome, qPrintable(QStringLiteral("State %1 wide, the outcome %2").arg(state).arg(outcome)));
        int columns = 0;
        for (int column = 0; column < header->count(); ++column) {
            columns += header->sectionSize(column);
        }
        QVERIFY2(columns >= table->viewport()->width(),
                 qPrintable(QStringLiteral("columns %1 wide in %2").arg(columns).arg(table->viewport()->width())));
        // Every size whole; a state of two lines whole in its row.
        const int size = QFontMetrics(table->font()).horizontalAdvance(dialogs::rowSizeText(std::uint64_t{150} << 20)) + margins;
        QVERIFY2(header->sectionSize(FileTableModel::SizeColumn) >= size,
                 qPrintable(QStringLiteral("Size %1 wide, 150.0 MiB %2").arg(header->sectionSize(FileTableModel::SizeColumn)).arg(size)));
        QVERIFY(table->verticalHeader()->defaultSectionSize() >= 2 * QFontMetrics(table->font()).lineSpacing());
        // With a second password box the window still fits, its texts whole.
        child<QPushButton>(window, "anotherPassword")->click();
        QApplication::processEvents();
        QVERIFY(window.minimumSizeHint().width() <= room.width());
        const QStringList cutWithTwo = testsupport::textsThatDoNotFit(window);
        QVERIFY2(cutWithTwo.isEmpty(), qPrintable(cutWithTwo.join(QLatin1Char('\n'))));
        window.close();
        QCOMPARE(testsupport::readFile(root() / "files" / "letter.txt"), kLetter);
    }
};

QTEST_MAIN(ManyFilesWindowTest)
#include "ManyFilesWindowTest.moc"
