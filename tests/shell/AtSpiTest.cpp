// What a screen reader hears of the window program on Linux. The windows run on a display of the
// test's own (Xvfb) with Qt's AT-SPI bridge switched on, on an accessibility bus of the test's own
// (a private session bus, on which at-spi-bus-launcher starts the accessibility bus); a client of
// that bus (AtSpiListener.py, through libatspi as Orca uses it) prints the events as a screen
// reader receives them, with what their source says of itself when the event is handled.

#include "dialogs/ManyFilesWindow.h"
#include "dialogs/PasswordConfirmation.h"
#include "dialogs/TransformDialog.h"
#include "platform/FileAccess.h"
#include "shell/Brindlemox.h"
#include "shell/StartUp.h"
#include "tests/support/Controls.h"
#include "toolkit/MessageBox.h"
#include "toolkit/System.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Mode = TransformDialog::Mode;

namespace {

// A program started in the background, with a pipe from its standard output (or the file
// descriptor it is told to write to) when asked for.
class Background {
public:
    // `outputFd`: where the child writes what is read back (1 for its standard output); -1: nothing.
    Background(const std::vector<std::string>& argv, int outputFd, bool withInput = false)
    {
        int out[2] = {-1, -1};
        int in[2] = {-1, -1};
        if ((outputFd >= 0 && ::pipe(out) != 0) || (withInput && ::pipe(in) != 0)) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            if (outputFd >= 0) {
                ::dup2(out[1], outputFd);
            }
            if (withInput) {
                ::dup2(in[0], 0);
            }
            const int null = ::open("/dev/null", O_WRONLY);
            if (outputFd != 2) {
                ::dup2(null, 2);
            }
            std::vector<char*> args;
            for (const std::string& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        if (outputFd >= 0) {
            ::close(out[1]);
            output_ = out[0];
        }
        if (withInput) {
            ::close(in[0]);
            input_ = in[1];
        }
    }
    ~Background()
    {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {output_, input_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool started() const { return pid_ > 0; }

    // The first line the program writes, waiting for it (at most `seconds`).
    std::string firstLine(int seconds)
    {
        std::string line;
        const int flags = ::fcntl(output_, F_GETFL);
        ::fcntl(output_, F_SETFL, flags & ~O_NONBLOCK);
        ::alarm(static_cast<unsigned>(seconds));
        char c = 0;
        while (::read(output_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        ::alarm(0);
        return line;
    }

    // Whatever it has written meanwhile, without waiting.
    std::string available()
    {
        ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
        std::string got;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(output_, buffer, sizeof buffer)) > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    void write(const std::string& text) { (void)!::write(input_, text.data(), text.size()); }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
};

// The display, the buses and the listener, set up before the application object, which connects
// to them; or why they could not be.
struct Desktop {
    std::unique_ptr<Background> bus;
    std::unique_ptr<Background> display;
    std::unique_ptr<Background> listener;
    QString missing;   // why the test cannot run here; empty when it can
    std::string pending;

    void start(const std::string& application)
    {
        for (const char* tool : {"/usr/bin/dbus-daemon", "/usr/bin/Xvfb", "/usr/libexec/at-spi-bus-launcher",
                                 "/usr/bin/python3"}) {
            if (::access(tool, X_OK) != 0) {
                missing = QStringLiteral("%1 is not installed (scripts/install-deps test installs it)").arg(tool);
                return;
            }
        }
        if (std::system("/usr/bin/python3 -c 'import gi; gi.require_version(\"Atspi\", \"2.0\")' 2>/dev/null") != 0) {
            missing = QStringLiteral("python3-pyatspi is not installed (scripts/install-deps test installs it)");
            return;
        }
        // A session bus of our own: the accessibility bus is started on it when first asked for.
        ::signal(SIGALRM, [](int) {});
        bus = std::make_unique<Background>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, 1);
        const std::string address = bus->started() ? bus->firstLine(20) : std::string();
        display = std::make_unique<Background>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten",
                                     "tcp"},
            3);
        const std::string number = display->started() ? display->firstLine(20) : std::string();
        if (address.empty() || number.empty()) {
            missing = QStringLiteral("the session bus or the X display did not start");
            return;
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        ::unsetenv("AT_SPI_BUS_ADDRESS");
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // As a screen reader's start would: Qt's bridge reports to the accessibility bus.
        ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        listener = std::make_unique<Background>(
            std::vector<std::string>{"/usr/bin/python3", BRINDLEMOX_ATSPI_LISTENER, application}, 1, true);
        if (listener->firstLine(30).find("ready") == std::string::npos) {
            missing = QStringLiteral("the accessibility bus did not start");
        }
    }

    // The listener's records so far.
    std::vector<QJsonObject> records()
    {
        pending += listener->available();
        std::vector<QJsonObject> out;
        std::size_t start = 0;
        std::size_t end = 0;
        while ((end = pending.find('\n', start)) != std::string::npos) {
            out.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(pending.substr(start, end - start))).object());
            start = end + 1;
        }
        pending.erase(0, start);
        return out;
    }
};

Desktop& desktop()
{
    static Desktop d;
    return d;
}

} // namespace

class AtSpiTest : public QObject {
    Q_OBJECT

    std::vector<QJsonObject> heard_;
    std::vector<toolkit::ShownMessage> messages_;
    std::unique_ptr<toolkit::ScopedTestHook<void(const toolkit::ShownMessage&)>> messageHook_;
    std::unique_ptr<toolkit::ScopedTestHook<void()>> beepHook_;
    std::unique_ptr<toolkit::ScopedTestHook<std::optional<QString>(const dialogs::ConfirmationAsked&)>> retypedHook_;
    std::unique_ptr<QTemporaryDir> dir_;

    // Every event heard so far (the window thread answers the listener's questions meanwhile).
    const std::vector<QJsonObject>& heard()
    {
        QCoreApplication::processEvents();
        for (QJsonObject& r : desktop().records()) {
            heard_.push_back(std::move(r));
        }
        return heard_;
    }

    // The lines a screen reader was told of as notifications: the source's name, read as the event
    // was handled ("dead" when the source had gone by then).
    QStringList notifications()
    {
        QStringList lines;
        for (const QJsonObject& r : heard()) {
            if (r.value("event").toString() == QLatin1String("object:state-changed:showing") &&
                r.value("detail1").toInt() == 1) {
                const QJsonValue source = r.value("source");
                lines << (source.isObject() && source.toObject().value("role").toString() == QLatin1String("notification")
                              ? source.toObject().value("name").toString()
                              : QStringLiteral("(%1)").arg(source.isObject() ? source.toObject().value("role").toString()
                                                                              : source.toString()));
            }
        }
        return lines;
    }

    // The application's objects as the listener reads them.
    void readTree(QJsonArray& found)
    {
        desktop().listener->write("tree\n");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonObject& r : heard()) {
                    if (r.contains("tree")) {
                        found = r.value("tree").toArray();
                        std::erase_if(heard_, [](const QJsonObject& o) { return o.contains("tree"); });
                        return true;
                    }
                }
                return false;
            }(),
            10000);
    }

    // Waits until the listener has heard all there was to hear for a while.
    void settle()
    {
        std::size_t count = heard().size();
        for (int quiet = 0; quiet < 6;) {
            QTest::qWait(50);
            quiet = heard().size() == count ? quiet + 1 : 0;
            count = heard().size();
        }
    }

    QString path(const QString& name) const { return QDir(dir_->path()).filePath(name); }

private slots:
    void initTestCase()
    {
        if (!desktop().missing.isEmpty()) {
            QSKIP(qPrintable(desktop().missing));
        }
    }

    void init()
    {
        heard_.clear();
        messages_.clear();
        dir_ = std::make_unique<QTemporaryDir>();
        messageHook_ = std::make_unique<toolkit::ScopedTestHook<void(const toolkit::ShownMessage&)>>(
            toolkit::MessageBox::testHook(), [this](const toolkit::ShownMessage& m) { messages_.push_back(m); });
        beepHook_ = std::make_unique<toolkit::ScopedTestHook<void()>>(toolkit::beepTestHook(), [] {});
        // Encode asks for the password again: the same is typed.
        retypedHook_ = std::make_unique<toolkit::ScopedTestHook<std::optional<QString>(const dialogs::ConfirmationAsked&)>>(
            dialogs::PasswordConfirmation::testHook(), [](const dialogs::ConfirmationAsked& asked) {
                return std::optional<QString>(testsupport::child<QLineEdit>(*asked.parent, "etxtpwd")->text());
            });
    }

    void cleanup()
    {
        messageHook_.reset();
        beepHook_.reset();
        retypedHook_.reset();
        dir_.reset();
    }

    // A dialog opens with an empty status line: a screen reader hears nothing of it (no empty
    // "notification"), in either dialog, the first time it opens or again.
    void anEmptyStatusLineIsNotSpoken()
    {
        for (const Mode mode : {Mode::Encode, Mode::Decode, Mode::Encode}) {
            TransformDialog dialog(mode);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            settle();
            QVERIFY2(!notifications().contains(QString()), qPrintable(notifications().join('|')));
            // A line set afterwards is still told.
            QLabel* sl = testsupport::child<QLabel>(dialog, "sl");
            QVERIFY(sl->text().isEmpty());
            testsupport::child<QLineEdit>(dialog, mode == Mode::Encode ? "etxtpwd" : "txtpwd")->setFocus();
            testsupport::child<QLineEdit>(dialog, mode == Mode::Encode ? "etxtpwd" : "txtpwd")->insert(QStringLiteral("ab"));
            QTRY_VERIFY2_WITH_TIMEOUT(notifications().contains(QStringLiteral("You have a 3 Char password")),
                                      qPrintable(notifications().join('|')), 10000);
            dialog.close();
            settle();
            heard_.clear();
        }
    }

    // Every line that the status line shows for an outcome reaches a screen reader as a
    // notification whose name is the whole line, with the focus where it was.
    void theStatusLineIsSpoken_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("expected");   // %1: the file's path
        QTest::newRow("too short") << 0 << "You have a 3 Char password";
        QTest::newRow("no such file") << 1 << "This file does not exist.";
        QTest::newRow("refused paste") << 2
                                       << "Password unchanged: what was typed or pasted holds a character that "
                                          "cannot be used";
        QTest::newRow("cannot be opened") << 3 << "";   // the line the dialog shows
        // The file by its name before its folder, so that its name is heard.
        QTest::newRow("written") << 4 << "File Written to data.bin, in the folder %2";
    }
    void theStatusLineIsSpoken()
    {
        QFETCH(int, outcome);
        QFETCH(QString, expected);
        const QString file = path(QStringLiteral("data.bin"));
        QFile data(file);
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("some bytes");
        data.close();
        if (expected.contains(QLatin1String("%1"))) {
            expected = expected.arg(file);
        }
        if (expected.contains(QLatin1String("%2"))) {
            expected = expected.arg(QDir::toNativeSeparators(dir_->path()));
        }

        qsizetype heardBefore = 0;
        auto dialog = std::make_unique<TransformDialog>(Mode::Encode);
        auto* box = testsupport::child<QLineEdit>(*dialog, "etxtpwd");
        auto* name = testsupport::child<QLineEdit>(*dialog, "filenamebox");
        auto* ok = testsupport::child<QPushButton>(*dialog, "ok");
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->activateWindow();   // there is no window manager to do it
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        name->setText(outcome == 1 ? path(QStringLiteral("missing")) : file);
        settle();
        heardBefore = notifications().size();
        box->setFocus();
        box->insert(outcome == 0 ? QStringLiteral("ab") : QStringLiteral("abcd"));
        if (outcome == 2) {
            // What was heard so far is past: the paste is what counts.
            settle();
            heardBefore = notifications().size();
            box->insert(QStringLiteral("xy\u03A9z"));
        }
        if (outcome == 3) {
            rewrite::TransformOptions refused;
            refused.open = [](const std::filesystem::path&) -> std::unique_ptr<platform::RandomAccessFile> {
                throw platform::FileError("Permission denied");
            };
            dialog->setTransformOptions(refused);
        }
        QPointer<QWidget> focusBefore = QApplication::focusWidget();
        std::size_t heardAtClick = 0;
        if (outcome == 1 || outcome == 3 || outcome == 4) {
            settle();
            heardBefore = notifications().size();
            // As the program does, the dialog goes as soon as it has closed.
            connect(dialog.get(), &QDialog::finished, this, [&dialog] { dialog.release()->deleteLater(); });
            ok->setFocus(Qt::MouseFocusReason);   // as the click's press gives it
            settle();
            heardBefore = notifications().size();
            focusBefore = QApplication::focusWidget();
            heardAtClick = heard().size();
            ok->click();
        }
        if (expected.isEmpty()) {
            QTRY_VERIFY(testsupport::child<QLabel>(*dialog, "sl")->accessibleDescription().startsWith("File unchanged:"));
            expected = testsupport::child<QLabel>(*dialog, "sl")->accessibleDescription();
            QVERIFY2(expected.contains(QLatin1String("Permission denied")), qPrintable(expected));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(notifications().contains(expected), qPrintable(notifications().join('|')), 10000);
        if (outcome != 1 && outcome != 4) {
            QCOMPARE(QApplication::focusWidget(), focusBefore.data());
        }
        // Told once, not once for each time the handler set it. (The listener reads the name
        // when it handles the event, as a screen reader does, so it counts the events.)
        settle();
        QCOMPARE(notifications().size() - heardBefore, outcome >= 3 ? 2 : 1);   // after "Writting file ..."
        if (outcome == 4) {
            // The dialog stays until the line can be heard, the focus where it was: no control's
            // name is spoken in front of the line, or instead of it, before the window goes.
            QVERIFY(dialog);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog, TransformDialog::kLongestToldBeforeClosingMs + 5000);
            settle();
            QStringList focused;
            for (std::size_t i = heardAtClick; i < heard().size(); ++i) {
                const QJsonObject& r = heard()[i];
                if (r.value("event").toString() == QLatin1String("object:state-changed:focused") &&
                    r.value("detail1").toInt() == 1) {
                    focused << (r.value("source").isObject() ? r.value("source").toObject().value("name").toString()
                                                             : r.value("source").toString());
                }
            }
            QVERIFY2(focused.isEmpty(), qPrintable(focused.join('|')));
        }
    }

    // A finished batch: the summary line is spoken as the dialogs' status line is, and the list is
    // a table whose rows read as the file, its tick and its state.
    void aFinishedBatchIsSpoken()
    {
        QStringList named;
        for (const char* name : {"first.bin", "second.bin"}) {
            QFile data(path(QString::fromLatin1(name)));
            QVERIFY(data.open(QIODevice::WriteOnly));
            data.write(QByteArray(3000, '\x9c'));
            data.close();
            named << data.fileName();
        }
        dialogs::ManyFilesWindow window(named, Mode::Decode);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* box = testsupport::child<QLineEdit>(window, "txtpwd");
        box->insert(QStringLiteral("Pa55word"));
        QTRY_VERIFY(!window.lookInProgress());
        // Neither file looks right with the password: both are ticked by hand, each after the
        // question the dialogs ask, answered Yes, as is the question before the run.
        const toolkit::ScopedTestHook yes(toolkit::MessageBox::answerHook(), [this](const toolkit::ShownMessage& m) {
            messages_.push_back(m);
            return toolkit::Answer::Yes;
        });
        for (int row = 0; row < 2; ++row) {
            window.model().setData(window.model().index(row, 0), Qt::Checked, Qt::CheckStateRole);
        }
        QTRY_COMPARE(window.model().tickedCount(), 2);
        settle();
        testsupport::child<QPushButton>(window, "decode")->click();
        QTRY_VERIFY(!window.runInProgress());
        const QString summary = QStringLiteral("Done: 2 files decoded");
        QTRY_VERIFY2_WITH_TIMEOUT(notifications().contains(summary), qPrintable(notifications().join('|')), 10000);
        QCOMPARE(messages_.size(), std::size_t(3));   // a question for each tick, and the one before the run

        // What the bridge reads of the list: a table, and a row's first cell, the file and its state.
        QAccessibleInterface* list =
            QAccessible::queryAccessibleInterface(testsupport::child<QTableView>(window, "fileTable"));
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::Table);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Files"));
        QVERIFY(list->tableInterface());
        QAccessibleInterface* cell = list->tableInterface()->cellAt(0, 0);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("first.bin, ticked: File decoded"));
    }

    // A dialog opened on a file (as a file manager opens it) says which file as it opens: the
    // window a screen reader announces is named with the file's name before its folder. Two
    // dialogs on two files sound different.
    void aDialogOpenedOnAFileSaysWhich()
    {
        const QString file = path(QStringLiteral("holiday.jpg"));
        const QPointer<TransformDialog> dialog = shell::showDialogAlone(Mode::Decode, file);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        dialog->activateWindow();   // there is no window manager to do it
        QVERIFY(QTest::qWaitForWindowActive(dialog.data()));
        const QString expected = QStringLiteral("Decode 1.0, for holiday.jpg, in the folder %1")
                                     .arg(QDir::toNativeSeparators(dir_->path()));
        const auto announced = [&] {
            for (const QJsonObject& r : heard()) {
                if (r.value("event").toString() == QLatin1String("window:activate") && r.value("source").isObject() &&
                    r.value("source").toObject().value("name").toString() == expected) {
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(announced(), 10000);
        dialog->close();
        settle();
    }
};

int main(int argc, char** argv)
{
    const std::string application = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString();
    desktop().start(application);
    QApplication app(argc, argv);
    AtSpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AtSpiTest.moc"
