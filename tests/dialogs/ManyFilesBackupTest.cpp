// The window for many files on a backup of 60 real files (BackupFixture.h), driven as a person
// drives it: passwords typed key by key, buttons clicked, each question answered in its real box
// with the keys a person presses (Enter takes the default button). It runs on the offscreen
// platform with the other tests, and on a real desktop (Xvfb and a window manager) from
// tests/dialogs/on-a-desktop, which also keeps pictures of the screen where it is told to
// (BRINDLEMOX_DESKTOP_PICTURES).
//
// What is checked is what a newcomer would meet: a nearly-right password ticks none of the files
// it would scramble, and a run with it changes no byte; two passwords decode every encoded file
// into a folder in one run, the rest copied; results there already are replaced only when the
// person says so; a read-only source leads to the folder question, not to failures.

#include "BackupFixture.h"

#include "dialogs/FileTableModel.h"
#include "dialogs/ManyFilesWindow.h"
#include "dialogs/StatusLabel.h"
#include "dialogs/StatusText.h"
#include "look/FileLook.h"
#include "platform/FileAccess.h"
#include "platform/FileExistence.h"
#include "tests/support/Controls.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedTmpfs.h"
#include "toolkit/FileOpenDialog.h"
#include "toolkit/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>

using dialogs::FileRow;
using dialogs::FileTableModel;
using dialogs::ManyFilesWindow;
using testsupport::child;
using Mode = dialogs::DialogMode;
using FitKind = look::Fit::Kind;
namespace fs = std::filesystem;

namespace {

// A question as its box showed it: its words and the button Enter would press.
struct Asked {
    QString text;
    QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
};

// Answers the boxes that come up, one after the other, each with the keys given for it, as a
// person reads and answers them; records what each asked. A box that comes when no answer is
// left is closed with Escape, and recorded too, so that a test sees it.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

class Boxes : public QObject {
public:
    static constexpr Key kEnter{Qt::Key_Return};
    static constexpr Key kYes{Qt::Key_Y, Qt::AltModifier};
    static constexpr Key kNo{Qt::Key_N, Qt::AltModifier};

    explicit Boxes(std::vector<Key> answers, std::function<void(const QString& what)> picture = {})
        : answers_(std::move(answers)), picture_(std::move(picture))
    {
        connect(&timer_, &QTimer::timeout, this, &Boxes::look);
        timer_.start(30);
    }

    std::vector<Asked> asked;

private:
    void look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box is answered once it is the active window, as a person sees it: before, its buttons'
        // shortcuts (Alt+Y) are not its own yet, and the key would be lost.
        if (!box || box == last_ || !box->isVisible() || !box->isActiveWindow()) {
            return;
        }
        last_ = box;
        asked.push_back({box->text(), box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton});
        if (picture_) {
            picture_(QStringLiteral("question-%1").arg(asked.size()));
        }
        const Key key = answered_ < answers_.size() ? answers_[answered_++] : Key{Qt::Key_Escape};
        QTest::keyClick(box, key.key, key.modifiers);
    }

    std::vector<Key> answers_;
    std::size_t answered_ = 0;
    std::function<void(const QString&)> picture_;
    QPointer<QMessageBox> last_;
    QTimer timer_;
};

// What a newcomer did: each click or key that is a step of its own, and each password typed.
struct Steps {
    int actions = 0;
    int passwords = 0;
};

} // namespace

class ManyFilesBackupTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    fs::path root() const { return fs::path(dir_.path().toStdU16String()); }
    fs::path source_;
    Steps steps_;
    int pictures_ = 0;

    // The whole screen, where the desktop run asks for pictures.
    void picture(const QString& what)
    {
        const QString folder = qEnvironmentVariable("BRINDLEMOX_DESKTOP_PICTURES");
        if (folder.isEmpty()) {
            return;
        }
        QDir().mkpath(folder);
        QApplication::processEvents();
        QApplication::primaryScreen()->grabWindow(0).save(
            QDir(folder).filePath(QStringLiteral("%1-%2-%3.png")
                                      .arg(QString::fromLatin1(QTest::currentTestFunction()))
                                      .arg(++pictures_, 2, 10, QLatin1Char('0'))
                                      .arg(what)));
    }

    // The window on `folder`, as a file manager opens it on a selection; its look is to be waited for.
    std::unique_ptr<ManyFilesWindow> openOn(const fs::path& folder)
    {
        auto window = std::make_unique<ManyFilesWindow>(QStringList{QString::fromStdU16String(folder.u16string())});
        window->show();
        window->activateWindow();
        // Keys go where the focus is: into the window once it is active.
        if (!QTest::qWaitForWindowActive(window.get())) {
            qWarning("the window for many files did not become the active window");
        }
        ++steps_.actions;   // the files handed to the program (Send To, a file manager's Open With)
        return window;
    }

    // Types a password into the box in focus, key by key, and waits for the look with it. False
    // where the focus is not in a password box (the keys would go elsewhere) or the look goes on.
    [[nodiscard]] bool typePassword(ManyFilesWindow& window, const std::string& password)
    {
        QWidget* box = QApplication::focusWidget();
        if (!box || !box->objectName().startsWith(QStringLiteral("txtpwd"))) {
            qWarning("the focus is not in a password box: %s", box ? qPrintable(box->objectName()) : "none");
            return false;
        }
        auto* edit = qobject_cast<QLineEdit*>(box);
        const qsizetype before = edit->text().size();
        QTest::keyClicks(box, QString::fromStdString(password));
        ++steps_.passwords;
        // With a screen reader listening, the keys reach the box only once it has heard them.
        const auto typed = static_cast<qsizetype>(password.size());
        return QTest::qWaitFor([&] { return edit->text().size() == before + typed; }, 10000) &&
               QTest::qWaitFor([&window] { return !window.lookInProgress(); }, 60000);
    }

    void click(QAbstractButton* button)
    {
        ++steps_.actions;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static int rowOf(ManyFilesWindow& window, const fs::path& file)
    {
        for (std::size_t i = 0; i < window.model().rows().size(); ++i) {
            if (window.model().rows()[i].path == file) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    static QString statusLine(ManyFilesWindow& window) { return child<dialogs::StatusLabel>(window, "sl")->line(); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QCOMPARE(backup::files().size(), std::size_t(60));
        QCOMPARE(backup::countWith(1), std::size_t(29));
        QCOMPARE(backup::countWith(2), std::size_t(15));
        source_ = root() / "Backup";
        backup::write(source_);
        // Every row's verdict is the look's own; the rows of the dialogs' look are compared below.
    }

    // A nearly-right password (a typo of the first): no file it would scramble is ticked, each
    // row says why, with the nearly-right question where the look has it, and is the very verdict
    // the dialogs and brindlemox-cli have; a run changes no byte; a tick by hand asks the dialogs'
    // question, No the default.
    void aNearlyRightPasswordTicksNothing()
    {
        const auto window = openOn(source_);
        QTRY_VERIFY_WITH_TIMEOUT(!window->lookInProgress(), 60000);
        QCOMPARE(window->model().direction(), Mode::Decode);
        QVERIFY(typePassword(*window, backup::kNearlyFirst));
        picture(QStringLiteral("nearly-right"));
        int nearly = -1;
        for (const backup::BackupFile& file : backup::files()) {
            const int at = rowOf(*window, source_ / file.place);
            QVERIFY(at >= 0);
            const FileRow& row = window->model().rows()[static_cast<std::size_t>(at)];
            const look::Fit fit = look::fitOf(row.path, {backup::kNearlyFirst}, look::Direction::Decode);
            QCOMPARE(row.fit.kind, fit.kind);
            QVERIFY2(!window->model().isTicked(static_cast<std::size_t>(at)),
                     qPrintable(QStringLiteral("%1: %2").arg(row.name, window->model().stateText(static_cast<std::size_t>(at)))));
            QCOMPARE(row.fit.kind, file.password == 0 ? FitKind::NotEncoded : FitKind::FitsNone);
            if (row.fit.kind == FitKind::FitsNone && row.fit.looks.front().doubt == look::Doubt::RestDoesNotDecode) {
                QVERIFY(window->model().stateText(static_cast<std::size_t>(at)).contains(QStringLiteral("nearly right")));
                nearly = at;
            }
        }
        QVERIFY2(nearly >= 0, "no file's look found the password nearly right");

        // DECODE: nothing is ticked, nothing is done.
        {
            Boxes boxes({});
            click(child<QPushButton>(*window, "decode"));
            QVERIFY(boxes.asked.empty());
        }
        QCOMPARE(statusLine(*window), dialogs::nothingTickedStatus());
        QCOMPARE(QString::fromStdString(backup::firstChanged(source_)), QString());

        // A tick by hand asks the dialogs' question about a nearly-right password; Enter says No.
        auto* table = child<QTableView>(*window, "fileTable");
        table->setFocus();
        table->setCurrentIndex(window->model().index(nearly, FileTableModel::FileColumn));
        Boxes boxes({Boxes::kEnter}, [this](const QString& what) { picture(what); });
        ++steps_.actions;
        QTest::keyClick(table, Qt::Key_Space);
        QTRY_COMPARE(boxes.asked.size(), std::size_t(1));
        const FileRow& row = window->model().rows()[static_cast<std::size_t>(nearly)];
        QCOMPARE(boxes.asked[0].text, dialogs::doubtQuestion(look::Doubt::RestDoesNotDecode, Mode::Decode, row.name,
                                                             row.fit.looks.front().after.name));
        QCOMPARE(boxes.asked[0].byDefault, QMessageBox::No);
        QTest::qWait(100);
        QVERIFY(!window->model().isTicked(static_cast<std::size_t>(nearly)));
        QCOMPARE(QString::fromStdString(backup::firstChanged(source_)), QString());
    }

    // Two passwords, and a folder for the results with the rest copied: one run decodes every
    // encoded file with the password it fits and copies the others as they are; the originals
    // stay as they were. Then a run again finds the results there: Enter keeps them; Yes
    // replaces them, each replaced result named in its row.
    void twoPasswordsDecodeEveryFileIntoAFolder()
    {
        steps_ = {};
        const fs::path out = root() / "Decoded";
        fs::create_directories(out);
        const auto window = openOn(source_);
        QTRY_VERIFY_WITH_TIMEOUT(!window->lookInProgress(), 60000);
        QVERIFY(typePassword(*window, backup::kFirstPassword));
        click(child<QPushButton>(*window, "anotherPassword"));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtpwd2"));
        QVERIFY(typePassword(*window, backup::kSecondPassword));
        // Enter in a password box moves on, as in the dialogs.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("anotherPassword"));
        for (const backup::BackupFile& file : backup::files()) {
            const auto at = static_cast<std::size_t>(rowOf(*window, source_ / file.place));
            const FileRow& row = window->model().rows()[at];
            QCOMPARE(window->model().isTicked(at), file.password != 0);
            if (file.password != 0) {
                QCOMPARE(row.fit.kind, FitKind::Fits);
                QCOMPARE(window->model().passwordNumbers().at(row.fit.password), file.password);
            }
        }
        {
            const toolkit::ScopedTestHook folder(toolkit::FolderDialog::testHook(),
                                                 [&](const QString&) { return QString::fromStdU16String(out.u16string()); });
            click(child<QRadioButton>(*window, "intoFolder"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window->lookInProgress(), 60000);
        QVERIFY(child<QCheckBox>(*window, "copyRest")->isEnabled());
        click(child<QCheckBox>(*window, "copyRest"));
        QVERIFY(child<QCheckBox>(*window, "copyRest")->isChecked());
        picture(QStringLiteral("two-passwords"));
        {
            Boxes boxes({Boxes::kEnter}, [this](const QString& what) { picture(what); });
            click(child<QPushButton>(*window, "decode"));
            QTRY_VERIFY_WITH_TIMEOUT(!window->runInProgress(), 120000);
            QCOMPARE(boxes.asked.size(), std::size_t(1));
            QVERIFY2(boxes.asked[0].text.startsWith(QStringLiteral("Decode the 44 ticked files (29 with password 1, 15 "
                                                                   "with password 2) into")),
                     qPrintable(boxes.asked[0].text));
            ++steps_.actions;   // Enter
        }
        picture(QStringLiteral("done"));
        int wrong = 0;
        for (const backup::BackupFile& file : backup::files()) {
            wrong += testsupport::readFile(out / file.place) == file.original ? 0 : 1;
            QCOMPARE(platform::factsOf(out / file.place)->modified, platform::factsOf(source_ / file.place)->modified);
        }
        QCOMPARE(wrong, 0);
        QCOMPARE(QString::fromStdString(backup::firstChanged(source_)), QString());
        QCOMPARE(statusLine(*window),
                 QStringLiteral("Done: 44 files decoded into %1 (password 1: 29, password 2: 15); 16 copied as they are "
                                "(16 not encoded); no file was changed")
                     .arg(QDir::toNativeSeparators(QString::fromStdU16String(out.u16string()))));
        qInfo("A newcomer's steps for the backup: %d actions, %d password entries, %d files wrongly transformed",
              steps_.actions, steps_.passwords, wrong);

        // Three results spoilt, as by a wrong run; again: the question says how many are there,
        // and Enter keeps them all.
        for (const std::size_t i : {0, 7, 30}) {
            testsupport::writeFile(out / backup::files()[i].place, "an earlier, wrong result");
        }
        {
            Boxes boxes({Boxes::kEnter, Boxes::kEnter});
            QTest::mouseClick(child<QPushButton>(*window, "decode"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!window->runInProgress(), 120000);
            QCOMPARE(boxes.asked.size(), std::size_t(2));
            QCOMPARE(boxes.asked[1].text, dialogs::resultsExistQuestion(Mode::Decode, 60, QDir::toNativeSeparators(
                                                                                            QString::fromStdU16String(out.u16string()))));
            QCOMPARE(boxes.asked[1].byDefault, QMessageBox::No);
        }
        QCOMPARE(testsupport::readFile(out / backup::files()[7].place), "an earlier, wrong result");
        const auto kept = static_cast<std::size_t>(rowOf(*window, source_ / backup::files()[7].place));
        QCOMPARE(window->model().rows()[kept].leftAs, dialogs::LeftReason::ResultKept);
        // Yes: every result replaced, the rows saying so.
        {
            Boxes boxes({Boxes::kEnter, Boxes::kYes});
            QTest::mouseClick(child<QPushButton>(*window, "decode"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!window->runInProgress(), 120000);
        }
        for (const backup::BackupFile& file : backup::files()) {
            QCOMPARE(testsupport::readFile(out / file.place), file.original);
        }
        QVERIFY(window->model().rows()[kept].replacing);
        QVERIFY(window->model().stateText(kept).contains(QStringLiteral("replacing the one there")));
    }

    // The backup on a medium that cannot be written: the look says so, and DECODE asks whether to
    // write the results into a folder instead, then for the folder; no file fails.
    void aReadOnlySourceLeadsToTheFolderQuestion()
    {
        const fs::path medium = root() / "Disc";
        fs::create_directories(medium);
        testsupport::ScopedTmpfs disc(medium, "64m");
        if (!disc.mounted()) {
            QSKIP(qPrintable(QStringLiteral("a read-only medium needs a tmpfs mounted, which needs root (%1)")
                                 .arg(QString::fromStdString(disc.error()))));
        }
        backup::write(medium);
        QVERIFY(disc.makeReadOnly());
        QCOMPARE(platform::whyNotWritable(medium / backup::files()[0].place), std::optional<std::string>("read-only file system"));
        const fs::path out = root() / "From the disc";
        fs::create_directories(out);

        steps_ = {};
        const auto window = openOn(medium);
        QTRY_VERIFY_WITH_TIMEOUT(!window->lookInProgress(), 60000);
        QVERIFY2(statusLine(*window).contains(QStringLiteral("cannot be rewritten in place")), qPrintable(statusLine(*window)));
        QVERIFY(typePassword(*window, backup::kFirstPassword));
        click(child<QPushButton>(*window, "anotherPassword"));
        QVERIFY(typePassword(*window, backup::kSecondPassword));
        QVERIFY(child<QRadioButton>(*window, "inPlace")->isChecked());
        const toolkit::ScopedTestHook folder(toolkit::FolderDialog::testHook(),
                                             [&](const QString&) { return QString::fromStdU16String(out.u16string()); });
        Boxes boxes({Boxes::kEnter, Boxes::kEnter}, [this](const QString& what) { picture(what); });
        click(child<QPushButton>(*window, "decode"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->runInProgress(), 120000);
        QCOMPARE(boxes.asked.size(), std::size_t(2));
        QCOMPARE(boxes.asked[0].text, dialogs::cannotRewriteManyQuestion(Mode::Decode, 44, 44, "read-only file system"));
        QVERIFY(child<QRadioButton>(*window, "intoFolder")->isChecked());
        for (const FileRow& row : window->model().rows()) {
            QVERIFY2(row.stage != FileRow::Stage::Failed, qPrintable(row.name));
        }
        steps_.actions += 3;   // the two questions answered, and the folder chosen
        int wrong = 0;
        for (const backup::BackupFile& file : backup::files()) {
            if (file.password != 0) {
                wrong += testsupport::readFile(out / file.place) == file.original ? 0 : 1;
            }
        }
        QCOMPARE(wrong, 0);
        QVERIFY2(statusLine(*window).startsWith(QStringLiteral("Done: 44 files decoded into")), qPrintable(statusLine(*window)));
        picture(QStringLiteral("done"));
        qInfo("A newcomer's steps for the backup on a read-only medium: %d actions, %d password entries, %d files "
              "wrongly transformed",
              steps_.actions, steps_.passwords, wrong);
    }
};

QTEST_MAIN(ManyFilesBackupTest)
#include "ManyFilesBackupTest.moc"
