// The window program's arguments: a file named by a file manager opens the dialog that fits it
// (or the one asked for) alone, several files or a folder the window for many files, and the
// program ends when it closes; what cannot be taken is told in a box.

#include "dialogs/ManyFilesWindow.h"
#include "dialogs/TransformDialog.h"
#include "shell/StartUp.h"
#include "tests/shell/ShellTestHelpers.h"
#include "tests/support/Controls.h"
#include "tests/support/Files.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QPointer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using Kind = shell::StartRequest::Kind;
using Mode = dialogs::DialogMode;
using testsupport::child;
Q_DECLARE_METATYPE(shell::StartRequest::Kind)
Q_DECLARE_METATYPE(dialogs::DialogMode)

namespace {

using shelltest::visibleWindows;

using shelltest::QuitCounter;

// A text file (of a known kind) and a file of random bytes (of none, as an encoded file is).
const std::string kLetter = "Dear Sir, the figures you asked for are below; yours, A. Clerk.\n";

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT

private:
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        testsupport::writeFile(path(QStringLiteral("letter.txt")).toStdU16String(), kLetter);
        testsupport::writeFile(path(QStringLiteral("letter.enc")).toStdU16String(), testsupport::randomBytes(3000, 2));
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
        testsupport::writeFile(path(QStringLiteral("folder/inside.bin")).toStdU16String(), testsupport::randomBytes(500, 3));
        QDir::setCurrent(dir_.path());   // relative names are taken from here
    }
    void cleanup() { shelltest::closeAllWindows(); }

    void whatTheArgumentsAskFor_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("mode");   // -1: none chosen
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("said");   // in the box
        const int none = -1;
        const int encode = int(Mode::Encode);
        const int decode = int(Mode::Decode);
        QTest::newRow("nothing") << QStringList{} << Kind::StartUpScreen << none << "" << "";
        QTest::newRow("a file") << QStringList{"a b.pdf"} << Kind::Dialog << none << "a b.pdf" << "";
        QTest::newRow("--encode") << QStringList{"--encode", "x"} << Kind::Dialog << encode << "x" << "";
        QTest::newRow("--decode after") << QStringList{"x", "--decode"} << Kind::Dialog << decode << "x" << "";
        QTest::newRow("-- then a dash") << QStringList{"--decode", "--", "--encode"} << Kind::Dialog << decode
                                         << "--encode" << "";
        QTest::newRow("-") << QStringList{"-"} << Kind::Dialog << none << "-" << "";
        QTest::newRow("two files") << QStringList{"a", "b"} << Kind::ManyFiles << none << "" << "";
        QTest::newRow("two to decode") << QStringList{"--decode", "a", "b"} << Kind::ManyFiles << decode << "" << "";
        QTest::newRow("a folder") << QStringList{"folder"} << Kind::ManyFiles << none << "" << "";
        QTest::newRow("an empty name among") << QStringList{"a", ""} << Kind::Refused << none << ""
                                             << "The file's name is empty.";
        QTest::newRow("both ways") << QStringList{"--encode", "--decode", "a"} << Kind::Refused << none << ""
                                   << "--encode and --decode cannot go together.";
        QTest::newRow("no file") << QStringList{"--encode"} << Kind::Dialog << encode << "" << "";
        QTest::newRow("unknown option") << QStringList{"--frobnicate", "a"} << Kind::Refused << none << ""
                                        << "does not know the option \u201C--frobnicate\u201D";
        QTest::newRow("empty name") << QStringList{""} << Kind::Refused << none << "" << "The file's name is empty.";
        QTest::newRow("help") << QStringList{"a", "--help"} << Kind::Told << none << "" << "brindlemox --decode FILE";
    }
    void whatTheArgumentsAskFor()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Kind, kind);
        QFETCH(int, mode);
        QFETCH(QString, file);
        QFETCH(QString, said);
        const shell::StartRequest request = shell::readArguments(arguments);
        QCOMPARE(request.kind, kind);
        QCOMPARE(request.mode.has_value(), mode >= 0);
        if (request.mode) {
            QCOMPARE(int(*request.mode), mode);
        }
        QCOMPARE(request.file, file);
        if (kind == Kind::ManyFiles) {
            QCOMPARE(request.files, QStringList(arguments).filter(QRegularExpression(QStringLiteral("^[^-]"))));
        }
        QVERIFY2(request.text.contains(said), qPrintable(request.text));
        if (kind == Kind::Refused) {
            QVERIFY(request.text.contains(QStringLiteral("brindlemox --encode FILE")));   // and how to start it
        }
    }

    // The dialog for the file alone, chosen by the file's bytes or by the option, the full name
    // in its box and the focus in the password box; no start-up screen, no main window. A missing
    // file or a folder opens the dialog too, which says what it is when its button is pressed.
    void aFileOpensItsDialogAlone_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("whenPressed");   // the status line after the button; empty: no press
        QTest::newRow("text") << QStringList{"letter.txt"} << "letter.txt" << Mode::Encode << "";
        QTest::newRow("no known kind") << QStringList{"letter.enc"} << "letter.enc" << Mode::Decode << "";
        QTest::newRow("--decode text") << QStringList{"--decode", "letter.txt"} << "letter.txt" << Mode::Decode << "";
        QTest::newRow("--encode no kind") << QStringList{"--encode", "letter.enc"} << "letter.enc" << Mode::Encode
                                          << "";
        QTest::newRow("missing") << QStringList{"missing.pdf"} << "missing.pdf" << Mode::Encode
                                 << "This file does not exist.";
        // A desktop's Decode action chosen from the menu, on no file.
        QTest::newRow("--decode alone") << QStringList{"--decode"} << "" << Mode::Decode << "";
    }
    void aFileOpensItsDialogAlone()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, name);
        QFETCH(Mode, mode);
        QFETCH(QString, whenPressed);
        shelltest::MessageBoxRecorder boxes;
        QCOMPARE(shell::start(arguments), std::nullopt);

        const QList<QWidget*> shown = visibleWindows();
        QCOMPARE(shown.size(), 1);
        auto* dialog = qobject_cast<TransformDialog*>(shown[0]);
        QVERIFY(dialog);
        QCOMPARE(dialog->mode(), mode);
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* password = child<QLineEdit>(*dialog, mode == Mode::Encode ? "etxtpwd" : "txtpwd");
        auto* nameBox = child<QLineEdit>(*dialog, "filenamebox");
        QCOMPARE(nameBox->text(), name.isEmpty() ? QString() : QDir::toNativeSeparators(path(name)));
        QCOMPARE(QApplication::focusWidget(), name.isEmpty() ? nameBox : password);
        QVERIFY(boxes.shown.empty());
        if (!whenPressed.isEmpty()) {
            QTest::keyClicks(password, QStringLiteral("Pa55word"));
            QTest::mouseClick(child<QPushButton>(*dialog, "ok"), Qt::LeftButton);
            QCOMPARE(child<QLabel>(*dialog, "sl")->text(), whenPressed);
            QVERIFY(dialog->isVisible());
        }
    }

    // A name that is not valid UTF-8 (a Linux file's name is bytes) reaches the file system as the
    // same bytes: the dialog shows it as text can (U+FFFD for what is not), and rewrites that very
    // file, not a decoy whose name is the shown text.
    void aNameThatIsNotTextReachesItsFile()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names files in UTF-16, which text holds exactly");
#else
        shelltest::MessageBoxRecorder boxes;
        const shelltest::PasswordRetyped retyped;
        const std::filesystem::path real = std::string("bad\xFF\xFE.bin");
        const std::filesystem::path decoy = std::string("bad\xEF\xBF\xBD\xEF\xBF\xBD.bin");   // U+FFFD twice
        // QTemporaryDir removes only what it can name as text: the test removes the file it cannot.
        struct RemovedAfter {
            std::filesystem::path file;
            ~RemovedAfter() { std::filesystem::remove(file); }
        } removed{std::filesystem::absolute(real)};
        testsupport::writeFile(real, kLetter);
        testsupport::writeFile(decoy, kLetter);
        const QString shown = QStringLiteral("bad\uFFFD\uFFFD.bin");

        const std::vector<std::filesystem::path> arguments{std::filesystem::path("--encode"), real};
        const shell::StartRequest request = shell::readArguments(arguments);
        QCOMPARE(request.kind, Kind::Dialog);
        QCOMPARE(request.path.native(), real.native());
        QCOMPARE(request.file, shown);

        QCOMPARE(shell::start(arguments), std::nullopt);
        const QList<QWidget*> windows = visibleWindows();
        QCOMPARE(windows.size(), 1);
        const QPointer<TransformDialog> dialog = qobject_cast<TransformDialog*>(windows[0]);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QCOMPARE(child<QLineEdit>(*dialog, "filenamebox")->text(), path(shown));
        QTest::keyClicks(child<QLineEdit>(*dialog, "etxtpwd"), QStringLiteral("Pa55word"));
        QTest::mouseClick(child<QPushButton>(*dialog, "ok"), Qt::LeftButton);
        QTRY_VERIFY(!dialog || !dialog->isVisible());

        QVERIFY(testsupport::readFile(real) != kLetter);   // encoded
        QCOMPARE(testsupport::readFile(real).size(), kLetter.size());
        QCOMPARE(testsupport::readFile(decoy), kLetter);   // untouched
        QCOMPARE(boxes.shown.size(), std::size_t(1));      // the box before the run
#endif
    }

    // Closing the dialog ends the program, as closing the main window does.
    void closingTheDialogEndsTheProgram()
    {
        QuitCounter counter;
        QTimer::singleShot(0, qApp, [] {
            QCOMPARE(shell::start({QStringLiteral("letter.txt")}), std::nullopt);
            QTimer::singleShot(0, qApp, [] {
                child<QPushButton>(*qobject_cast<QWidget*>(visibleWindows().front()), "QUIT")->click();
            });
        });
        QTimer sentinel;
        sentinel.setSingleShot(true);
        connect(&sentinel, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
        sentinel.start(60000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(counter.quits, 1);
        QCOMPARE(visibleWindows(), QList<QWidget*>());
    }

    // Several files, or a folder, open one window for all of them, with no box (300 files used to
    // make a box taller than the screen); a folder stands for the files below it; EXIT closes it.
    void severalFilesOpenOneWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<Mode>("leaning");
        QTest::newRow("two files") << QStringList{"letter.txt", "letter.enc"}
                                   << QStringList{"letter.txt", "letter.enc"} << Mode::Encode;
        QTest::newRow("--decode") << QStringList{"--decode", "letter.txt", "letter.enc"}
                                  << QStringList{"letter.txt", "letter.enc"} << Mode::Decode;
        QTest::newRow("a folder") << QStringList{"--decode", "folder"} << QStringList{"inside.bin"} << Mode::Decode;
    }
    void severalFilesOpenOneWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, rows);
        QFETCH(Mode, leaning);
        shelltest::MessageBoxRecorder boxes;
        QCOMPARE(shell::start(arguments), std::nullopt);
        QVERIFY(boxes.shown.empty());
        const QList<QWidget*> shown = visibleWindows();
        QCOMPARE(shown.size(), 1);
        auto* window = qobject_cast<dialogs::ManyFilesWindow*>(shown[0]);
        QVERIFY(window);
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        QStringList listed;
        for (const dialogs::FileRow& row : window->model().rows()) {
            listed << row.name;
        }
        QCOMPARE(listed, rows);
        QTRY_VERIFY(!window->lookInProgress());
        QCOMPARE(window->model().direction(), leaning);
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(*window, "txtpwd"));

        const QPointer<QWidget> alive(window);
        child<QPushButton>(*window, "QUIT")->click();
        QTRY_VERIFY(!alive);
    }

    // What cannot be taken is told in a box, with how to start the program, and no window opens;
    // --help is told the same way, as information.
    void whatCannotBeTakenIsToldInABox()
    {
        shelltest::MessageBoxRecorder boxes;
        QCOMPARE(shell::start({QStringLiteral("a.pdf"), QStringLiteral("")}), std::optional<int>(2));
        QCOMPARE(shell::start({QStringLiteral("--help")}), std::optional<int>(0));
        QCOMPARE(visibleWindows(), QList<QWidget*>());
        QCOMPARE(boxes.shown.size(), std::size_t(2));
        QCOMPARE(boxes.shown[0].title, QStringLiteral("Brindlemox"));
        QCOMPARE(boxes.shown[0].buttons, toolkit::kExclamation);
        QVERIFY(boxes.shown[0].prompt.contains(QStringLiteral("The file's name is empty.")));
        QCOMPARE(boxes.shown[1].buttons, toolkit::kInformation);
        QVERIFY(boxes.shown[1].prompt.contains(QStringLiteral("brindlemox FILE FILE...")));
    }

    // With no argument the program starts as it always has.
    void withoutArgumentsTheStartUpScreen()
    {
        QCOMPARE(shell::start(QStringList{}), std::nullopt);
        const QList<QWidget*> shown = visibleWindows();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0]->objectName(), QStringLiteral("frmAbout"));
    }
};

QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
