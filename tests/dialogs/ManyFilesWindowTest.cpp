// The window for many files: the rows a walk gives, the look and the ticks it sets, a run of the
// ticked files with each row's outcome and a summary, the password asked twice before an encode,
// a stop in every way there is, and the ways in from the dialogs (a drop, Browse). Real files in a
// temporary folder; the expected bytes come from the closed form.

#include "dialogs/ManyFilesWindow.h"
#include "dialogs/PasswordConfirmation.h"
#include "dialogs/StatusText.h"
#include "dialogs/TransformDialog.h"
#include "tests/cipher/ReferenceCipher.h"
#include "tests/support/Controls.h"
#include "tests/support/Files.h"
#include "toolkit/FileOpenDialog.h"
#include "toolkit/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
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
        QVERIFY2(noise.data(Qt::AccessibleTextRole).toString().startsWith(QStringLiteral("noise.bin, not ticked: Not ticked")),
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
    // the window stays open. A file ticked by hand, with the keyboard, is decoded too.
    void decodeTheTickedFiles()
    {
        ManyFilesWindow window({name("files")});
        window.show();
        typePassword(window, kPassword);
        // Tick noise.bin by hand: Space on its row.
        auto* table = child<QTableView>(window, "fileTable");
        table->setFocus();
        table->setCurrentIndex(window.model().index(rowOf(window, "noise.bin"), FileTableModel::FileColumn));
        QTest::keyClick(table, Qt::Key_Space);
        QVERIFY(tickedOf(window, "noise.bin"));
        QVERIFY(stateOf(window, "noise.bin").startsWith(QStringLiteral("Ticked by hand.")));

        YesToEveryBox boxes;
        child<QPushButton>(window, "decode")->click();
        QTRY_VERIFY(!window.runInProgress());
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].title, QStringLiteral("Decoder"));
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
#ifdef _WIN32
        QCOMPARE(statusLine(window), QStringLiteral("Done: 3 files decoded; 1 not ticked, not touched"));
#else
        QCOMPARE(statusLine(window), QStringLiteral("Done: 3 files decoded; 2 not ticked, not touched"));
#endif
        QCOMPARE(child<QProgressBar>(window, "progress")->value(), 1000);
        QVERIFY(window.isVisible());
        QVERIFY(child<QLineEdit>(window, "txtpwd")->isEnabled());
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

    // With the keyboard alone: the focus starts in the password box, Tab goes on to ENCODE, DECODE,
    // EXIT and the list, and Enter presses the button in focus (never one that does not have it).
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

        // Again: the results are there already, and are left as they are; the rows say so.
        child<QPushButton>(window, "decode")->click();
        QTRY_VERIFY(!window.runInProgress());
        QVERIFY2(statusLine(window).contains(QStringLiteral("2 failed")), qPrintable(statusLine(window)));
        QVERIFY(endedAs(window, "sealed.txt", rewrite::batch::FileOutcome::Kind::Failed));
        QCOMPARE(rowNamed(window, "sealed.txt").outcome->intoError->cause(), rewrite::TransformIntoError::Cause::OutputExists);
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
        QCOMPARE(testsupport::textsThatDoNotFit(window), QStringList());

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
        window.close();
        QCOMPARE(testsupport::readFile(root() / "files" / "letter.txt"), kLetter);
    }
};

QTEST_MAIN(ManyFilesWindowTest)
#include "ManyFilesWindowTest.moc"
