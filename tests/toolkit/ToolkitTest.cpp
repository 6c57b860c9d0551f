// The window-toolkit layer on the offscreen platform: the real Qt dialogs behind the wrappers,
// and the keystroke injection and event pump that the transform dialogs rely on.

#include "toolkit/FileOpenDialog.h"
#include "toolkit/MessageBox.h"
#include "toolkit/PathText.h"
#include "toolkit/System.h"
#include "toolkit/TerminationSignals.h"
#include "toolkit/WindowFonts.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <optional>

namespace {

// Runs `inspect` on the modal dialog once it is up; `inspect` also ends the dialog.
void whenModalIsUp(std::function<void(QWidget*)> inspect)
{
    QTimer::singleShot(0, qApp, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        inspect(modal);
    });
}

// Where Qt's file dialog keeps the state that every Qt program of the user shares: a key of the
// registry on Windows (in the build's own Wine prefix under Wine), a file elsewhere (in the
// folder that initTestCase gives the tests).
bool sharedStoreExists()
{
#ifdef Q_OS_WIN
    return QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat)
        .childGroups()
        .contains(QStringLiteral("QtProject"), Qt::CaseInsensitive);
#else
    return QFileInfo::exists(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName());
#endif
}

// A box draws its text and its buttons in the dialogs' face and size, as installed, never in the
// system's message face (which a Windows without Tahoma or Segoe UI draws in a serif).
void expectTheDialogsFace(const QMessageBox& box)
{
    const QString face = toolkit::installedFace(QString::fromLatin1(toolkit::kDialogFace));
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(text);
    QList<const QWidget*> drawn{text};
    for (const QAbstractButton* button : box.buttons()) {
        drawn.append(button);
    }
    for (const QWidget* widget : drawn) {
        QCOMPARE(QFontInfo(widget->font()).family(), face);
        QCOMPARE(widget->font().pointSize(), toolkit::kDialogPoints);
    }
}

void removeSharedStore()
{
#ifdef Q_OS_WIN
    QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat).remove(QStringLiteral("QtProject"));
#else
    QFile::remove(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName());
#endif
}

QMap<QString, QVariant> sharedDialogState()
{
    if (!sharedStoreExists()) {
        return {};   // opening the settings would make the registry key on Windows
    }
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.beginGroup(QStringLiteral("FileDialog"));
    QMap<QString, QVariant> state;
    for (const QString& key : settings.allKeys()) {
        state.insert(key, settings.value(key));
    }
    return state;
}

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

class TestToolkit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Settings that Qt writes on its own go into a folder of the tests', not the user's
        // (where Qt keeps them in files: on Windows they are in the registry).
        QVERIFY(settingsFolder_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder_.path());
    }

    void messageBoxShowsIconTitleAndOneOkButton_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("shownTitle");
        QTest::newRow("no icon, no title") << 0 << "" << int(QMessageBox::NoIcon) << "Brindlemox";
        QTest::newRow("warning") << 48 << "Careful" << int(QMessageBox::Warning) << "Careful";
        QTest::newRow("information") << 64 << "Encoder" << int(QMessageBox::Information) << "Encoder";
    }
    void messageBoxShowsIconTitleAndOneOkButton()
    {
        QFETCH(int, buttons);
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(QString, shownTitle);

        bool seen = false;
        whenModalIsUp([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                return;
            }
            seen = true;
            QCOMPARE(box->text(), QStringLiteral("Please wait"));
            QCOMPARE(box->windowTitle(), shownTitle);
            QCOMPARE(int(box->icon()), icon);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->standardButton(box->buttons().front()), QMessageBox::Ok);
            QCOMPARE(box->windowModality(), Qt::ApplicationModal);
            expectTheDialogsFace(*box);
            box->buttons().front()->click();
        });
        toolkit::MessageBox::show(QStringLiteral("Please wait"), buttons, title);
        QVERIFY(seen);
    }

    void messageBoxHookSeesWhatTheUserWouldSee()
    {
        std::vector<toolkit::ShownMessage> shown;
        {
            const toolkit::ScopedTestHook hook(toolkit::MessageBox::testHook(),
                                               [&](const toolkit::ShownMessage& m) { shown.push_back(m); });
            toolkit::MessageBox::show(QStringLiteral("one"));
            toolkit::MessageBox::show(QStringLiteral("two"), toolkit::kInformation, QStringLiteral("Decoder"));
        }
        QVERIFY(!toolkit::MessageBox::testHook());
        QCOMPARE(shown.size(), std::size_t(2));
        QCOMPARE(shown[0].title, QStringLiteral("Brindlemox"));
        QCOMPARE(shown[0].buttons, 0);
        QCOMPARE(shown[1].title, QStringLiteral("Decoder"));
        QCOMPARE(shown[1].buttons, 64);
    }

    // The question box: the question icon, Yes and No with No the default, so that Enter
    // answers No; Escape answers No too. Each way of answering gives its answer.
    void aQuestionBoxAnswersAsItsButtonsSay_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << "Yes" << int(toolkit::Answer::Yes);
        QTest::newRow("No") << "No" << int(toolkit::Answer::No);
        QTest::newRow("Enter") << "Enter" << int(toolkit::Answer::No);
        QTest::newRow("Escape") << "Escape" << int(toolkit::Answer::No);
    }
    void aQuestionBoxAnswersAsItsButtonsSay()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        bool seen = false;
        whenModalIsUp([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                return;
            }
            seen = true;
            QCOMPARE(box->text(), QStringLiteral("Decode it anyway?"));
            QCOMPARE(box->windowTitle(), QStringLiteral("Decoder"));
            QCOMPARE(int(box->icon()), int(QMessageBox::Question));
            QCOMPARE(box->buttons().size(), 2);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            QCOMPARE(box->windowModality(), Qt::ApplicationModal);
            expectTheDialogsFace(*box);
            if (how == QLatin1String("Enter")) {
                QTest::keyClick(box, Qt::Key_Return);
            } else if (how == QLatin1String("Escape")) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->button(how == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No)->click();
            }
        });
        const toolkit::Answer given =
            toolkit::MessageBox::ask(QStringLiteral("Decode it anyway?"),
                                     toolkit::kYesNo + toolkit::kQuestion + toolkit::kDefaultButton2,
                                     QStringLiteral("Decoder"));
        QVERIFY(seen);
        QCOMPARE(int(given), answer);
    }

    // A test answers a question with the answer hook; with only the recording hook, it sees the
    // question and the default button answers.
    void aQuestionsHooksAnswerIt()
    {
        const int buttons = toolkit::kYesNo + toolkit::kQuestion + toolkit::kDefaultButton2;
        std::vector<toolkit::ShownMessage> recorded;
        const toolkit::ScopedTestHook hook(toolkit::MessageBox::testHook(),
                                           [&](const toolkit::ShownMessage& m) { recorded.push_back(m); });
        QCOMPARE(toolkit::MessageBox::ask(QStringLiteral("Go on?"), buttons), toolkit::Answer::No);
        QCOMPARE(toolkit::MessageBox::ask(QStringLiteral("Go on?"), toolkit::kYesNo), toolkit::Answer::Yes);
        QCOMPARE(recorded.size(), std::size_t(2));
        QCOMPARE(recorded[0].title, QStringLiteral("Brindlemox"));
        QCOMPARE(recorded[0].buttons, buttons);
        {
            std::vector<QString> asked;
            const toolkit::ScopedTestHook answer(toolkit::MessageBox::answerHook(),
                                                 [&](const toolkit::ShownMessage& m) {
                                                     asked.push_back(m.prompt);
                                                     return toolkit::Answer::Yes;
                                                 });
            QCOMPARE(toolkit::MessageBox::ask(QStringLiteral("Really?"), buttons), toolkit::Answer::Yes);
            QCOMPARE(asked, std::vector<QString>{QStringLiteral("Really?")});
        }
        QCOMPARE(recorded.size(), std::size_t(2));
        QVERIFY(!toolkit::MessageBox::answerHook());
    }

    void fileOpenDialogGivesTheChosenPathOrNothing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = QDir(dir.path()).filePath(QStringLiteral("chosen.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        toolkit::FileOpenDialog dialog;
        dialog.DialogTitle = QStringLiteral("Select a file to Encode    Halvern 97 Pro");

        // Cancel: no file name.
        bool seen = false;
        whenModalIsUp([&](QWidget* modal) {
            auto* fd = qobject_cast<QFileDialog*>(modal);
            if (!fd) {
                return;
            }
            seen = true;
            QCOMPARE(fd->windowTitle(), dialog.DialogTitle);
            // Wide enough that the list's columns are not cut.
            QVERIFY2(fd->width() >= 700, qPrintable(QString::number(fd->width())));
            QCOMPARE(fd->fileMode(), QFileDialog::ExistingFile);
            // No filter of our own: every file is offered.
            QVERIFY(fd->nameFilters().size() <= 1);
            fd->reject();
        });
        dialog.ShowOpen();
        QVERIFY(seen);
        QVERIFY(dialog.FileName().isEmpty());

        // A choice: its full path, with the system's separators.
        seen = false;
        whenModalIsUp([&](QWidget* modal) {
            auto* fd = qobject_cast<QFileDialog*>(modal);
            if (!fd) {
                return;
            }
            seen = true;
            fd->selectFile(file);
            QMetaObject::invokeMethod(fd, "accept");
        });
        dialog.ShowOpen();
        QVERIFY(seen);
        QCOMPARE(dialog.FileName(), QDir::toNativeSeparators(file));
    }

    // Qt's own dialog at its opening size shows the Type and Date columns whole, the Name column
    // taking what is left: a long name, a type and a date of the widest form all fit.
    void fileOpenDialogColumnsAreNotCut()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = QDir(dir.path()).filePath(QStringLiteral("a rather long file name of a report.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A date of the widest form: two-digit day and month, a late hour.
        QVERIFY(f.setFileTime(QDateTime(QDate(2024, 12, 28), QTime(23, 58, 58)), QFileDevice::FileModificationTime));
        f.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a folder")));

        toolkit::FileOpenDialog dialog;
        dialog.DialogTitle = QStringLiteral("Select a file to Encode");
        QStringList problems;
        bool seen = false;
        whenModalIsUp([&](QWidget* modal) {
            auto* fd = qobject_cast<QFileDialog*>(modal);
            if (!fd) {
                return;
            }
            seen = true;
            fd->setDirectory(dir.path());
            auto* view = fd->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (!view || !view->isVisible()) {
                problems << QStringLiteral("no details view");
                fd->reject();
                return;
            }
            // Once the folder is listed and the dialog has settled.
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 2);
            QTest::qWait(100);
            QHeaderView* header = view->header();
            // An item's text is shortened when it is wider than its cell less the style's margin
            // on each side.
            const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
            const QFontMetrics metrics(view->font());
            for (int column = 1; column < header->count(); ++column) {
                for (int row = 0; row < 2 && !header->isSectionHidden(column); ++row) {
                    const QString text = view->model()->index(row, column, view->rootIndex()).data().toString();
                    const int needed = metrics.horizontalAdvance(text) + margins;
                    if (needed > header->sectionSize(column)) {
                        problems << QStringLiteral("column %1 \"%2\": needs %3, has %4")
                                        .arg(column).arg(text).arg(needed).arg(header->sectionSize(column));
                    }
                }
            }
            // The Name column keeps a fair share, and no column runs past the view's right edge.
            if (header->sectionSize(0) < view->viewport()->width() / 3) {
                problems << QStringLiteral("name column %1 of %2").arg(header->sectionSize(0)).arg(view->viewport()->width());
            }
            if (header->length() > view->viewport()->width()) {
                problems << QStringLiteral("columns %1 wide in a view of %2").arg(header->length()).arg(view->viewport()->width());
            }
            fd->reject();
        });
        dialog.ShowOpen();
        QVERIFY(seen);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Browse opens where the person's files are: in the folder of the name already typed, else in
    // their Documents folder (their home folder when they have none); never in the working folder,
    // which for a program started from the Start menu is its installation folder.
    void fileOpenDialogOpensInTheTypedNamesFolderOrInDocuments_data()
    {
        // In the test's folder: program/ (the working folder, holding letter.txt),
        // letters/letter.txt, home/ (the home folder where the test can choose it).
        QTest::addColumn<QString>("typed");      // "@" stands for the test's folder
        QTest::addColumn<bool>("withDocuments"); // home/Documents exists (not on Windows)
        QTest::addColumn<QString>("opensIn");    // "@/...", or "documents", or "home"
        QTest::addColumn<QString>("selected");   // the name shown selected, if any

        QTest::newRow("nothing typed") << "" << true << "documents" << "";
        QTest::newRow("a file") << "@/letters/letter.txt" << true << "@/letters" << "letter.txt";
        QTest::newRow("a folder") << "@/letters" << true << "@/letters" << "";
        QTest::newRow("a name in a folder that is not there") << "@/gone/letter.txt" << true << "documents" << "";
        QTest::newRow("a name without its folder") << "letter.txt" << true << "documents" << "";
        QTest::newRow("blanks") << "   " << true << "documents" << "";
#ifndef Q_OS_WIN
        QTest::newRow("nothing typed, no Documents folder") << "" << false << "home" << "";
#endif
    }
    void fileOpenDialogOpensInTheTypedNamesFolderOrInDocuments()
    {
        QFETCH(QString, typed);
        QFETCH(bool, withDocuments);
        QFETCH(QString, opensIn);
        QFETCH(QString, selected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        for (const char* folder : {"program", "letters", "home"}) {
            QVERIFY(root.mkpath(QLatin1String(folder)));
        }
        for (const char* file : {"program/letter.txt", "letters/letter.txt", "program/brindlemox.exe"}) {
            QFile f(root.filePath(QLatin1String(file)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        typed.replace(QLatin1Char('@'), root.path());
        opensIn.replace(QLatin1Char('@'), root.path());

        const QString previousFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root.filePath(QStringLiteral("program"))));
        const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(previousFolder); });
#ifdef Q_OS_WIN
        Q_UNUSED(withDocuments);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString home = QDir::homePath();
#else
        // Where the system looks for the home and the Documents folder.
        const QByteArray previousHome = qgetenv("HOME");
        const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
        const auto restoreEnvironment = qScopeGuard([&] {
            qputenv("HOME", previousHome);
            previousConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", previousConfig);
        });
        const QString home = root.filePath(QStringLiteral("home"));
        const QString documents = home + QStringLiteral("/Documents");
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        if (withDocuments) {
            QVERIFY(QDir().mkpath(documents));
        }
#endif
        if (opensIn == QLatin1String("documents")) {
            opensIn = documents;
        } else if (opensIn == QLatin1String("home")) {
            opensIn = home;
        }
        QVERIFY2(QFileInfo(opensIn).isDir(), qPrintable(opensIn));

        toolkit::FileOpenDialog dialog;
        dialog.DialogTitle = QStringLiteral("Select a file to Encode");
        dialog.setFileName(typed);
        bool seen = false;
        whenModalIsUp([&](QWidget* modal) {
            auto* fd = qobject_cast<QFileDialog*>(modal);
            if (!fd) {
                return;
            }
            seen = true;
            const QString shown = fd->directory().absolutePath();
            fd->reject();
            QCOMPARE(canonical(shown), canonical(opensIn));
            QVERIFY(canonical(shown) != canonical(QDir::currentPath()));
            if (!selected.isEmpty()) {
                QCOMPARE(fd->selectedFiles(), QStringList{QDir(opensIn).filePath(selected)});
            }
        });
        dialog.ShowOpen();
        QVERIFY(seen);
        QVERIFY(dialog.FileName().isEmpty());   // cancelled: no name, as before
    }

    // Qt's own file dialogs (Browse, and Save As) lie whole inside the free area of their screen,
    // the Open or Save and Cancel buttons within reach, at any scale and on any screen size (the
    // runs on small screens at 150% and 200%); where there is room they open at their full size.
    void fileDialogsFitTheScreen()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize fullSize(760, 480);
        const bool roomy = area.width() * 9 / 10 >= fullSize.width() && area.height() * 9 / 10 >= fullSize.height();
        for (const bool save : {false, true}) {
            QRect shown;
            QRect buttons;
            bool seen = false;
            whenModalIsUp([&](QWidget* modal) {
                auto* fd = qobject_cast<QFileDialog*>(modal);
                if (!fd) {
                    return;
                }
                seen = true;
                QTest::qWait(50);   // laid out and placed
                shown = fd->frameGeometry();
                if (const auto* box = fd->findChild<QDialogButtonBox*>()) {
                    buttons = QRect(box->mapToGlobal(QPoint(0, 0)), box->size());
                }
                fd->reject();
            });
            if (save) {
                toolkit::FileSaveDialog dialog;
                dialog.DialogTitle = QStringLiteral("Save As");
                dialog.setFileName(QStringLiteral("report.txt"));
                dialog.ShowSave();
            } else {
                toolkit::FileOpenDialog dialog;
                dialog.DialogTitle = QStringLiteral("Select a file to Encode    Halvern 97 Pro");
                dialog.ShowOpen();
            }
            QVERIFY(seen);
            const QString where = QStringLiteral("%1: %2x%3 at %4,%5 on %6x%7 at %8,%9")
                                      .arg(save ? QStringLiteral("Save As") : QStringLiteral("Browse"))
                                      .arg(shown.width()).arg(shown.height()).arg(shown.x()).arg(shown.y())
                                      .arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
            QVERIFY2(area.contains(shown), qPrintable(where));
            QVERIFY2(!buttons.isEmpty() && area.contains(buttons), qPrintable(where));
            if (roomy) {
                QVERIFY2(shown.size().width() >= fullSize.width() && shown.size().height() >= fullSize.height(),
                         qPrintable(where));
            }
        }
    }

    // Qt's file dialog writes its state (last folder, history, view) into settings that every Qt
    // program of the user shares, when the dialog object goes. This program keeps no settings:
    // after Browse, what was there before is there as it was, and where nothing was, nothing is.
    void fileOpenDialogLeavesNoSettingsBehind_data()
    {
        QTest::addColumn<bool>("othersThere");
        QTest::newRow("nothing there before") << false;
        QTest::newRow("another Qt program's state there") << true;
    }
    void fileOpenDialogLeavesNoSettingsBehind()
    {
        QFETCH(bool, othersThere);
#ifdef Q_OS_WIN
        // On Windows itself this is the user's registry: another program's state stays untouched.
        const bool usersOwn = sharedStoreExists();
        if (usersOwn && !othersThere) {
            QSKIP("another Qt program keeps its settings here; the test leaves them alone");
        }
#else
        removeSharedStore();   // the tests' own settings folder
        const bool usersOwn = false;
#endif
        const auto cleanUp = qScopeGuard([&] {
            if (!usersOwn) {
                removeSharedStore();
            }
        });
        if (othersThere && !usersOwn) {
            // As another Qt program's file dialog leaves them.
            QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
            settings.setValue(QStringLiteral("FileDialog/lastVisited"), QUrl::fromLocalFile(QDir::tempPath()).toString());
            settings.setValue(QStringLiteral("FileDialog/viewMode"), QStringLiteral("Detail"));
            settings.setValue(QStringLiteral("FileDialog/history"), QStringList{QUrl::fromLocalFile(QDir::tempPath()).toString()});
        }
        const QMap<QString, QVariant> before = sharedDialogState();
        QCOMPARE(sharedStoreExists(), othersThere);
        QCOMPARE(before.isEmpty(), !othersThere);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = QDir(dir.path()).filePath(QStringLiteral("chosen.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        // Once cancelled, once with a file chosen in another folder than the one it opened in.
        for (const bool choose : {false, true}) {
            toolkit::FileOpenDialog dialog;
            bool seen = false;
            whenModalIsUp([&](QWidget* modal) {
                auto* fd = qobject_cast<QFileDialog*>(modal);
                if (!fd) {
                    return;
                }
                seen = true;
                if (choose) {
                    fd->selectFile(file);
                    QMetaObject::invokeMethod(fd, "accept");
                } else {
                    fd->reject();
                }
            });
            dialog.ShowOpen();
            QVERIFY(seen);
            QCOMPARE(dialog.FileName().isEmpty(), !choose);
            QCOMPARE(sharedStoreExists(), othersThere);
            QCOMPARE(sharedDialogState(), before);
        }
    }

    // "{TAB}" is posted to the focused control: the focus moves only once events are handled.
    void sendKeysPostsATabToTheFocusedControl()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new QLineEdit(&window);
        auto* second = new QLineEdit(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        QCOMPARE(QApplication::focusWidget(), first);

        toolkit::sendKeys(QStringLiteral("{TAB}"));
        QCOMPARE(QApplication::focusWidget(), first);
        QTRY_COMPARE(QApplication::focusWidget(), second);
        QVERIFY(first->text().isEmpty());

        toolkit::sendKeys(QStringLiteral("x"));   // only {TAB} is understood
        QTest::qWait(10);
        QCOMPARE(QApplication::focusWidget(), second);
        QVERIFY(second->text().isEmpty());
    }

    void doEventsHandlesWhatIsPending()
    {
        int ran = 0;
        QMetaObject::invokeMethod(qApp, [&] { ++ran; }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(qApp, [&] { ++ran; }, Qt::QueuedConnection);
        QCOMPARE(ran, 0);
        toolkit::doEvents();
        QCOMPARE(ran, 2);
    }

#ifdef Q_OS_UNIX
    // A real signal, raised in this process, arrives on the window thread. (Windows ends a window
    // program's session with window messages, not signals: TerminationSignals does nothing there,
    // and test_shell_program_end sends the message.)
    void terminationSignalsArriveOnTheWindowThread()
    {
        struct sigaction before = {};
        ::sigaction(SIGTERM, nullptr, &before);
        std::optional<toolkit::TerminationSignals> watcher(std::in_place);
        QSignalSpy received(&*watcher, &toolkit::TerminationSignals::received);
        QCOMPARE(::raise(SIGTERM), 0);
        QCOMPARE(::raise(SIGHUP), 0);
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received[0][0].toInt(), SIGTERM);
        QCOMPARE(received[1][0].toInt(), SIGHUP);
        // Gone: the signals have their earlier handling back.
        watcher.reset();
        struct sigaction now = {};
        ::sigaction(SIGTERM, nullptr, &now);
        QVERIFY(now.sa_handler == before.sa_handler);
    }
#endif

    // The fonts that the windows' controls get from useInstalledFaces draw every letter the
    // windows show. (Under Wine, Liberation Sans at the dialog size drawn unsmoothed loses its
    // capital I: "EX T" instead of "EXIT".)
    void theWindowsFontsDrawEveryLetter_data()
    {
        QTest::addColumn<QString>("named");   // empty: a control that names no face
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");
        QTest::newRow("dialog font") << QString() << 0 << false;
        QTest::newRow("main window buttons") << QStringLiteral("MS Sans Serif") << 18 << false;
        QTest::newRow("main window labels") << QStringLiteral("MS Serif") << 12 << true;
    }
    void theWindowsFontsDrawEveryLetter()
    {
        QFETCH(QString, named);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QWidget window;
        auto* control = new QLabel(&window);
        if (!named.isEmpty()) {
            QFont font(named, points);
            font.setBold(bold);
            control->setFont(font);
        }
        toolkit::useInstalledFaces(window);
        const QFont font = control->font();
        // An outline face, drawn at any size (not a bitmap face, made for a few sizes only).
        QVERIFY2(QFontDatabase::isSmoothlyScalable(QFontInfo(font).family()), qPrintable(QFontInfo(font).family()));

        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        QString blank;
        for (const QChar letter : letters) {
            QImage image(64, 64, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(image.rect(), Qt::AlignCenter, QString(letter));
            }
            bool ink = false;
            for (int y = 0; y < image.height() && !ink; ++y) {
                for (int x = 0; x < image.width() && !ink; ++x) {
                    ink = qGray(image.pixel(x, y)) < 128;
                }
            }
            if (!ink) {
                blank += letter;
            }
        }
        QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("%1 %2 pt draws nothing for: %3")
                                                 .arg(QFontInfo(font).family())
                                                 .arg(QFontInfo(font).pointSize())
                                                 .arg(blank)));
    }

    void beepHookStandsInForTheSound()
    {
        int beeps = 0;
        {
            const toolkit::ScopedTestHook hook(toolkit::beepTestHook(), [&] { ++beeps; });
            toolkit::beep();
        }
        QVERIFY(!toolkit::beepTestHook());
        QCOMPARE(beeps, 1);
    }

    // A file's name between the system and the windows: text names its path again, but for a
    // Linux name that is not valid UTF-8, which shows with U+FFFD and is kept as its bytes (from a
    // drop's URL too), never turned into the name of another file.
    void namesBetweenTheSystemAndTheWindows()
    {
        const QString plain = QDir::toNativeSeparators(QDir::tempPath() + QStringLiteral("/caf\u00E9 \U0001F600.txt"));
        const std::filesystem::path path = toolkit::pathFromText(plain);
        QCOMPARE(toolkit::displayName(path), plain);
        QVERIFY(toolkit::shownExactly(path));
        QCOMPARE(toolkit::localFilePath(QUrl::fromLocalFile(plain)).native(), path.native());
        QVERIFY(toolkit::localFilePath(QUrl(QStringLiteral("https://example.invalid/a.txt"))).empty());
#ifndef Q_OS_WIN
        const std::filesystem::path bytes = std::string("/tmp/bad\xFF\xFE.bin");
        QCOMPARE(toolkit::displayName(bytes), QStringLiteral("/tmp/bad\uFFFD\uFFFD.bin"));
        QVERIFY(!toolkit::shownExactly(bytes));
        QVERIFY(toolkit::pathFromText(toolkit::displayName(bytes)).native() != bytes.native());
        for (const char* url : {"file:///tmp/bad%FF%FE.bin", "file://localhost/tmp/bad%FF%FE.bin"}) {
            QCOMPARE(toolkit::localFilePath(QUrl::fromEncoded(url)).native(), bytes.native());
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, toolkit::pathFromText(QString(QChar(0xD800))));
#endif
    }

private:
    QTemporaryDir settingsFolder_;
};

QTEST_MAIN(TestToolkit)
#include "ToolkitTest.moc"
