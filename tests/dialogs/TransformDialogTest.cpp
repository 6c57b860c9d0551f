// The Encode and Decode dialogs, driven through their real widgets on the offscreen platform.

#include "dialogs/StatusLabel.h"
#include "dialogs/TransformDialog.h"

#include "ReferenceCipher.h"
#include "dialogs/PasswordConfirmation.h"
#include "cipher/Password.h"
#include "platform/FileAccess.h"
#include "rewrite/journal/Journal.h"
#include "rewrite/TransformFile.h"
#include "tests/support/Controls.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/KeepingStore.h"
#include "tests/support/SlowFile.h"
#include "toolkit/FileOpenDialog.h"
#include "toolkit/MessageBox.h"
#include "toolkit/System.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#undef MessageBox   // windows.h's, which would rename toolkit::MessageBox
#undef far          // and its 16-bit pointer words, which would swallow a name below
#undef near
#endif

using Mode = TransformDialog::Mode;
Q_DECLARE_METATYPE(TransformDialog::Mode)

namespace {

// One dialog on screen and its controls, found by their names.
struct Dialog {
    explicit Dialog(Mode m) : mode(m), window(std::make_unique<TransformDialog>(m))
    {
        filenamebox = find<QLineEdit>("filenamebox");
        password = find<QLineEdit>(m == Mode::Encode ? "etxtpwd" : "txtpwd");
        ok = find<QPushButton>("ok");
        quit = find<QPushButton>("QUIT");
        browse = find<QPushButton>("Browse");
        sl = find<QLabel>("sl");
    }

    bool show()
    {
        window->show();
        return QTest::qWaitForWindowActive(window.get());
    }

    template <typename T>
    T* find(const char* name) const
    {
        return testsupport::child<T>(*window, name);
    }

    // Types into the password box as the user would, with the focus in it.
    void typePassword(const QString& text)
    {
        password->setFocus();
        QTest::keyClicks(password, text);
    }

    Mode mode;
    std::unique_ptr<TransformDialog> window;
    QLineEdit* filenamebox = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* quit = nullptr;
    QPushButton* browse = nullptr;
    QLabel* sl = nullptr;
};

// The shared whole-file helpers in the dialogs' types; they throw, and so fail the test, when
// the file cannot be read or written.
QByteArray readAll(const QString& path)
{
    return QByteArray::fromStdString(testsupport::readFile(path.toStdU16String()));
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    testsupport::writeFile(path.toStdU16String(), bytes.toStdString());
}

QByteArray pattern(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 37 + i / 251) & 0xFF);
    }
    return bytes;
}

QWidget* focused()
{
    return QApplication::focusWidget();
}

// Writes are refused after the first `goodWrites`, and so is the putting back of what was
// written: a disk that fills up part way through the file.
std::unique_ptr<platform::RandomAccessFile> failingWrites(const std::filesystem::path& path, int goodWrites)
{
    auto file = std::make_unique<testsupport::ForwardingFile>(platform::openExistingForUpdate(path));
    file->writes.failFrom(goodWrites);
    return file;
}

// `original` as the cipher's definition transforms it with an ASCII password.
QByteArray transformed(const QByteArray& original, const char* password)
{
    const std::string bytes = reference::transformedBytes(original.toStdString(), password);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Whether the status label's text is shown whole on its one line.
bool fitsTheLabel(const QLabel& sl)
{
    return QFontMetrics(sl.font()).horizontalAdvance(sl.text()) <= sl.contentsRect().width() &&
           !sl.text().contains(QLatin1Char('\n'));
}

// Runs `action` once, from the event loop, as soon as `ready()` holds.
void once(QObject* owner, std::function<bool()> ready, std::function<void()> action)
{
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ready, action] {
        if (ready()) {
            poll->stop();
            poll->deleteLater();
            action();
        }
    });
    poll->start(5);
}

} // namespace

class TestTransformDialog : public QObject {
    Q_OBJECT

private:
    QString path(const QString& name) const { return QDir(dir_->path()).filePath(name); }
    static void addModes()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("Encode") << Mode::Encode;
        QTest::newRow("Decode") << Mode::Decode;
    }

    // The boxes, file dialogs and beeps of one test, recorded instead of shown.
    struct Hooks {
        toolkit::ScopedTestHook<void(const toolkit::ShownMessage&)> messageBox;
        toolkit::ScopedTestHook<toolkit::Answer(const toolkit::ShownMessage&)> question;
        toolkit::ScopedTestHook<QString(const QString&)> fileOpenDialog;
        toolkit::ScopedTestHook<void()> beep;
        toolkit::ScopedTestHook<std::optional<QString>(const dialogs::ConfirmationAsked&)> confirmation;
    };

    // A dialog whose run takes its time: 16 batches of 4 KiB, `perWrite` each.
    std::shared_ptr<testsupport::SlowFileControl> slowRun(Dialog& d, const QString& file,
                                                          const QByteArray& original,
                                                          std::chrono::milliseconds perWrite)
    {
        auto control = std::make_shared<testsupport::SlowFileControl>();
        control->perWrite = perWrite;
        rewrite::TransformOptions slow;
        slow.open = testsupport::SlowFile::opener(control);
        slow.batchBytes = 4096;
        d.window->setTransformOptions(slow);
        writeAll(file, original);
        d.filenamebox->setText(file);
        d.typePassword(QStringLiteral("Pa55word"));
        return control;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Hooks> hooks_;
    std::vector<toolkit::ShownMessage> messages_;
    std::vector<toolkit::ShownMessage> questions_;
    toolkit::Answer nextAnswer_ = toolkit::Answer::Yes;
    std::vector<QString> browseTitles_;
    QString nextBrowseAnswer_;
    int beeps_ = 0;
    // The password asked for again before encoding: what is typed into the box (by default the
    // password in the dialog's box); no answer: Cancel.
    std::vector<dialogs::ConfirmationAsked> confirmations_;
    std::optional<std::optional<QString>> retyped_;

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // Journals in a state folder of each test's own: a run that fails part way keeps its
        // journal, which must never meet a later test's (or a later run's) file on a reused inode
        // or file index, where it would turn that test's run into the finishing of another.
#ifdef _WIN32
        QVERIFY(SetEnvironmentVariableW(L"LOCALAPPDATA", reinterpret_cast<const wchar_t*>(
                                                             QDir::toNativeSeparators(path(QStringLiteral("state"))).utf16())));
#else
        qputenv("XDG_STATE_HOME", QFile::encodeName(path(QStringLiteral("state"))));
#endif
        messages_.clear();
        questions_.clear();
        nextAnswer_ = toolkit::Answer::Yes;
        browseTitles_.clear();
        nextBrowseAnswer_.clear();
        beeps_ = 0;
        confirmations_.clear();
        retyped_.reset();
        hooks_.reset(new Hooks{
            {toolkit::MessageBox::testHook(), [this](const toolkit::ShownMessage& m) { messages_.push_back(m); }},
            // The files of these tests are of no known kind: the look before a rewrite asks about
            // most of them, and the answer is to go on (the questions have tests of their own).
            {toolkit::MessageBox::answerHook(),
             [this](const toolkit::ShownMessage& m) {
                 questions_.push_back(m);
                 return nextAnswer_;
             }},
            {toolkit::FileOpenDialog::testHook(),
             [this](const QString& title) {
                 browseTitles_.push_back(title);
                 return nextBrowseAnswer_;
             }},
            {toolkit::beepTestHook(), [this] { ++beeps_; }},
            {dialogs::PasswordConfirmation::testHook(),
             [this](const dialogs::ConfirmationAsked& asked) -> std::optional<QString> {
                 confirmations_.push_back(asked);
                 if (retyped_) {
                     return *retyped_;
                 }
                 return testsupport::child<QLineEdit>(*asked.parent, "etxtpwd")->text();
             }},
        });
    }

    void cleanup()
    {
        hooks_.reset();
        dir_.reset();
    }

    // ---- the window definitions ------------------------------------------------------------

    void opensInItsInitialState_data() { addModes(); }
    void opensInItsInitialState()
    {
        QFETCH(Mode, mode);
        const bool enc = mode == Mode::Encode;
        Dialog d(mode);
        QVERIFY(d.show());

        QCOMPARE(d.window->objectName(), enc ? QStringLiteral("frmencode") : QStringLiteral("frmDecode"));
        QCOMPARE(d.window->windowTitle(), enc ? QStringLiteral("Encode 1.0    ") : QStringLiteral("Decode 1.0 "));
        QCOMPARE(d.window->size(), enc ? QSize(499, 162) : QSize(500, 165));
        const Qt::WindowFlags flags = d.window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(d.window->minimumSize() != d.window->maximumSize());   // resizable

        QCOMPARE(focused(), d.filenamebox);
        QVERIFY(!d.ok->isEnabled());
        QVERIFY(d.filenamebox->text().isEmpty());
        QVERIFY(d.password->text().isEmpty());
        QVERIFY(d.sl->text().isEmpty());

        // Kind, container, pixel geometry (twips / 15), text and tooltip of every control.
        struct Expected {
            const char* name;
            const char* container;
            QRect geometry;
            QString text;
            QString toolTip;
        };
        const QString word = enc ? QStringLiteral("Encode") : QStringLiteral("Decode");
        const QString window = d.window->objectName();
        const std::vector<Expected> table = {
            {"sbar", nullptr, {0, 120, 497, 41}, QStringLiteral("Status Bar"), {}},
            {"sl", "sbar", {8, 16, 481, 17}, {}, {}},
            {"Frame1", nullptr, {280, 64, 217, 57}, QStringLiteral("Option"), {}},
            {"QUIT", "Frame1", {enc ? 80 : 72, 16, 57, 25}, QStringLiteral("EXIT"), {}},
            {"ok", "Frame1", {8, 16, 57, 25}, word.toUpper(), QStringLiteral("To start to %1 file").arg(word)},
            {"password", nullptr, {0, 64, 273, 57}, QStringLiteral("Enter Password Here"), {}},
            {enc ? "etxtpwd" : "txtpwd", "password", {8, 24, 257, 25}, {}, QStringLiteral("Enter your password here")},
            {"Filename", nullptr, {0, 0, 497, 57}, QStringLiteral("Enter File Name to %1").arg(word), {}},
            {"Browse", "Filename", {384, 16, 105, 25}, QStringLiteral("Browse"), QStringLiteral("To Browse for a file")},
            {"filenamebox", "Filename", {8, 16, 369, 25}, {},
             QStringLiteral("Enter a Filename here or user the Browse Button")},
        };
        for (const Expected& e : table) {
            auto* w = d.find<QWidget>(e.name);
            QVERIFY2(w, e.name);
            QCOMPARE(w->parentWidget()->objectName(), e.container ? QString::fromLatin1(e.container) : window);
            QCOMPARE(w->geometry(), e.geometry);
            QCOMPARE(w->toolTip(), e.toolTip);
            if (auto* frame = qobject_cast<QGroupBox*>(w)) {
                QCOMPARE(frame->title(), e.text);
                QCOMPARE(frame->focusPolicy(), Qt::NoFocus);
            } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                QCOMPARE(button->text(), e.text);
                QVERIFY(!button->isDefault());
                QVERIFY(!button->autoDefault());
            }
        }
        // The captions leave room at their buttons' edges, and a status line with descenders
        // fits inside the label's border.
        for (QPushButton* button : {d.ok, d.quit, d.browse}) {
            const int caption = QFontMetrics(button->font()).horizontalAdvance(button->text());
            QVERIFY2(caption + 8 <= button->width(),
                     qPrintable(QStringLiteral("%1: %2 of %3 (%4)").arg(button->objectName()).arg(caption)
                                    .arg(button->width()).arg(QFontInfo(button->font()).family())));
        }
        QVERIFY(QFontMetrics(d.sl->font()).height() <= d.sl->contentsRect().height());
        QCOMPARE(d.sl->focusPolicy(), Qt::NoFocus);
        QCOMPARE(d.password->echoMode(), QLineEdit::Password);
        QCOMPARE(d.password->maxLength(), 24);
        QCOMPARE(d.password->maxLength(), int(cipher::kLongestPassword));   // the one rule
        // The file-name box has no limit that a path could reach.
        QVERIFY(d.filenamebox->maxLength() >= 32767);
        QCOMPARE(d.filenamebox->echoMode(), QLineEdit::Normal);
        // The dialogs' icon: one icon of two images, 16 and 32 pixels.
        const QList<QSize> sizes = d.window->windowIcon().availableSizes();
        QVERIFY(sizes.contains(QSize(16, 16)));
        QVERIFY(sizes.contains(QSize(32, 32)));
    }

    // In the default dialog font (MS Sans Serif or a face of its widths) every caption, frame
    // title and status message fits its box.
    void textsFitTheirBoxes_data() { addModes(); }
    void textsFitTheirBoxes()
    {
        QFETCH(Mode, mode);
        Dialog d(mode);
        for (const QString& status : {QString(), QStringLiteral("You have a 3 Char password"),
                                      QStringLiteral("File Name is required."),
                                      QStringLiteral("This file does not exist."),
                                      QStringLiteral("Writting file Please WAIT......")}) {
            d.sl->setText(status);
            const QStringList cut = testsupport::textsThatDoNotFit(*d.window);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        }
    }

    void coloursOfTheDefinition_data() { addModes(); }
    void coloursOfTheDefinition()
    {
        QFETCH(Mode, mode);
        Dialog d(mode);
        QVERIFY(d.show());
        // Caption colours of the four frames, as drawn.
        const std::vector<std::pair<const char*, QColor>> frames = {
            {"Filename", QColor(0, 0, 255)},
            {"password", QColor(255, 0, 0)},
            {"Frame1", QColor(0, 128, 0)},
            {"sbar", QColor(0, 0, 128)},
        };
        for (const auto& [name, colour] : frames) {
            auto* frame = d.find<QGroupBox>(name);
            const QImage image = frame->grab(QRect(0, 0, frame->width(), 14)).toImage();
            // Text is smoothed, and an 8-point face's thin strokes may nowhere reach the colour
            // itself: the cores of the strokes come near it. The standard black must not show.
            int hits = 0;
            int black = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel(image.pixel(x, y));
                    const int distance = qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green()) +
                                         qAbs(pixel.blue() - colour.blue());
                    hits += distance <= 90;
                    black += pixel == QColor(Qt::black);
                }
            }
            QVERIFY2(hits > 0 && black == 0,
                     qPrintable(QStringLiteral("%1: %2, %3").arg(QLatin1String(name)).arg(hits).arg(black)));
        }
        // The status label: light grey behind dark red text.
        d.sl->setText(QStringLiteral("IIIIIIII"));
        const QImage label = d.sl->grab().toImage();
        QCOMPARE(QColor(label.pixel(label.width() - 10, label.height() / 2)), QColor(224, 224, 224));
        QCOMPARE(d.sl->palette().color(QPalette::WindowText), QColor(192, 0, 0));
        // The password box: blue on white; the file-name box keeps the standard colours.
        QCOMPARE(d.password->palette().color(QPalette::Text), QColor(0, 0, 255));
        QCOMPARE(d.password->palette().color(QPalette::Base), QColor(255, 255, 255));
        QCOMPARE(d.filenamebox->palette().color(QPalette::Text),
                 QApplication::palette(d.filenamebox).color(QPalette::Text));
    }

    void opensWhereItShould_data() { addModes(); }
    void opensWhereItShould()
    {
        QFETCH(Mode, mode);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        for (int showing = 0; showing < 2; ++showing) {
            Dialog d(mode);
            QVERIFY(d.show());
            const QRect client = d.window->geometry();
            if (mode == Mode::Encode) {
                QCOMPARE(client.topLeft(), screen.topLeft() + QPoint(216, 250));
            } else {
                QVERIFY(qAbs(client.center().x() - screen.center().x()) <= 1);
                QVERIFY(qAbs(client.center().y() - screen.center().y()) <= 1);
            }
            d.window->move(d.window->pos() + QPoint(40, 30));   // moved by the user: not kept
        }
    }

    void resizingMovesNothing_data() { addModes(); }
    void resizingMovesNothing()
    {
        QFETCH(Mode, mode);
        Dialog d(mode);
        QVERIFY(d.show());
        std::vector<std::pair<QWidget*, QRect>> before;
        for (QWidget* w : d.window->findChildren<QWidget*>()) {
            before.emplace_back(w, w->geometry());
        }
        for (const QSize size : {QSize(900, 500), QSize(200, 80)}) {
            d.window->resize(size);
            QTRY_COMPARE(d.window->size(), size);
            for (const auto& [w, geometry] : before) {
                QCOMPARE(w->geometry(), geometry);
            }
        }
    }

    // ---- the password box --------------------------------------------------------------------

    void passwordLengthRule_data() { addModes(); }
    void passwordLengthRule()
    {
        QFETCH(Mode, mode);
        Dialog d(mode);
        QVERIFY(d.show());
        d.password->setFocus();
        const QString shortText = QStringLiteral("You have a 3 Char password");
        const std::vector<std::pair<bool, QString>> afterEachKey = {
            {false, shortText}, {false, shortText}, {true, QString()}, {true, QString()}};
        for (std::size_t i = 0; i < afterEachKey.size(); ++i) {
            QTest::keyClick(d.password, static_cast<char>('a' + i));
            QCOMPARE(d.ok->isEnabled(), afterEachKey[i].first);
            QCOMPARE(d.sl->text(), afterEachKey[i].second);
        }
        QTest::keyClick(d.password, Qt::Key_Backspace);   // three left
        QVERIFY(d.ok->isEnabled());
        QVERIFY(d.sl->text().isEmpty());
        QTest::keyClick(d.password, Qt::Key_Backspace);   // two left
        QVERIFY(!d.ok->isEnabled());
        QCOMPARE(d.sl->text(), shortText);
        QTest::keyClick(d.password, Qt::Key_Backspace);
        QTest::keyClick(d.password, Qt::Key_Backspace);   // empty
        QVERIFY(d.password->text().isEmpty());
        QVERIFY(!d.ok->isEnabled());
        QCOMPARE(d.sl->text(), shortText);
    }

    void aChangeClearsAStandingMessage_data() { addModes(); }
    void aChangeClearsAStandingMessage()
    {
        QFETCH(Mode, mode);
        Dialog d(mode);
        QVERIFY(d.show());
        // "File Name is required." from leaving the password box with no file name...
        d.typePassword(QStringLiteral("abc"));
        d.browse->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(d.sl->text(), QStringLiteral("File Name is required."));
        QTest::keyClick(d.password, 'd');
        QVERIFY(d.sl->text().isEmpty());
        // ... and "This file does not exist." from the action button.
        d.filenamebox->setText(path(QStringLiteral("missing")));
        d.ok->click();
        QCOMPARE(d.sl->text(), QStringLiteral("This file does not exist."));
        QTest::keyClick(d.password, 'e');
        QVERIFY(d.sl->text().isEmpty());
        QVERIFY(d.ok->isEnabled());
    }

    void maskAndLimit_data() { addModes(); }
    void maskAndLimit()
    {
        QFETCH(Mode, mode);
        Dialog d(mode);
        QVERIFY(d.show());
        d.typePassword(QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"));   // 30 typed
        QCOMPARE(d.password->text(), QStringLiteral("abcdefghijklmnopqrstuvwx"));
        QCOMPARE(d.password->displayText(), QString(24, QLatin1Char('*')));

        // Pasting: what goes beyond the 24th character is refused.
        d.password->clear();
        QApplication::clipboard()->setText(QStringLiteral("0123456789012345678901234567"));
        QTest::keyClicks(d.password, QStringLiteral("ab"));
        QTest::keySequence(d.password, QKeySequence::Paste);
        QCOMPARE(d.password->text(), QStringLiteral("ab0123456789012345678901"));
        QTest::keySequence(d.password, QKeySequence::Paste);
        QCOMPARE(d.password->text().size(), 24);
        // A masked box gives nothing away through the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("untouched"));
        QTest::keySequence(d.password, QKeySequence::SelectAll);
        QTest::keySequence(d.password, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));
    }

    void refusesCharactersOutsideWindows1252_data() { addModes(); }
    void refusesCharactersOutsideWindows1252()
    {
        QFETCH(Mode, mode);
        Dialog d(mode);
        QVERIFY(d.show());
        d.password->setFocus();
        const auto typeChar = [&](QChar c) {
            QTest::sendKeyEvent(QTest::Press, d.password, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, d.password, Qt::Key_unknown, QString(c), Qt::NoModifier);
        };
        typeChar(QChar(0x00E9));   // é: Latin-1
        typeChar(QChar(0x20AC));   // €: Windows-1252 0x80
        typeChar(QChar(0x03A9));   // Ω: not in Windows-1252
        typeChar(QChar(0x0141));   // Ł: not in Windows-1252
        QCOMPARE(d.password->text(), QStringLiteral("\u00E9\u20AC"));

        QApplication::clipboard()->setText(QStringLiteral("ab\u03A9cd"));
        QTest::keySequence(d.password, QKeySequence::Paste);
        QCOMPARE(d.password->text(), QStringLiteral("\u00E9\u20AC"));
        QApplication::clipboard()->setText(QStringLiteral("d\u00E9j\u00E0 \u2019vu\u2019"));
        QTest::keySequence(d.password, QKeySequence::Paste);
        QCOMPARE(d.password->text(), QStringLiteral("\u00E9\u20ACd\u00E9j\u00E0 \u2019vu\u2019"));
    }

    // ---- Enter, Tab and the focus --------------------------------------------------------------

    void enterInThePasswordBoxMovesOnLikeTab_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expectedFocus");
        QTest::addColumn<QString>("expectedStatus");
        for (const Mode mode : {Mode::Encode, Mode::Decode}) {
            const char* m = mode == Mode::Encode ? "Encode" : "Decode";
            QTest::addRow("%s, ok enabled", m) << mode << "a.txt" << "abc" << "ok" << "";
            QTest::addRow("%s, ok disabled", m)
                << mode << "a.txt" << "ab" << "Browse" << "You have a 3 Char password";
            QTest::addRow("%s, no file name", m)
                << mode << "" << "abc" << "filenamebox" << "File Name is required.";
        }
    }
    void enterInThePasswordBoxMovesOnLikeTab()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, fileName);
        QFETCH(QString, password);
        QFETCH(QString, expectedFocus);
        QFETCH(QString, expectedStatus);
        Dialog d(mode);
        QVERIFY(d.show());
        d.filenamebox->setText(fileName);
        d.typePassword(password);

        QTest::keyClick(d.password, Qt::Key_Return);
        // The Tab is posted, not sent: the focus moves once events are handled.
        QCOMPARE(focused(), d.password);
        QTRY_COMPARE(focused()->objectName(), expectedFocus);
        QTest::qWait(20);   // anything else still queued has run
        QCOMPARE(focused()->objectName(), expectedFocus);
        QCOMPARE(d.sl->text(), expectedStatus);
        QCOMPARE(d.password->text(), password);
        // No button was pressed.
        QVERIFY(d.window->isVisible());
        QVERIFY(messages_.empty());
        QVERIFY(browseTitles_.empty());

        // The keypad's Enter is the same key.
        d.password->setFocus();
        QTest::keyClick(d.password, Qt::Key_Enter);
        QTRY_COMPARE(focused()->objectName(), expectedFocus);
        QVERIFY(d.window->isVisible());
    }

    void enterPressesOnlyAFocusedButton_data() { addModes(); }
    void enterPressesOnlyAFocusedButton()
    {
        QFETCH(Mode, mode);
        Dialog d(mode);
        QVERIFY(d.show());
        const QString file = path(QStringLiteral("data.bin"));
        writeAll(file, pattern(100));
        d.filenamebox->setText(file);
        d.typePassword(QStringLiteral("abc"));

        // In the file-name box Enter presses nothing, although ok is enabled; nor does Escape
        // close the window.
        d.filenamebox->setFocus();
        QTest::keyClick(d.filenamebox, Qt::Key_Return);
        QTest::keyClick(d.filenamebox, Qt::Key_Escape);
        QTest::qWait(20);
        QVERIFY(d.window->isVisible());
        QVERIFY(messages_.empty());
        QVERIFY(browseTitles_.empty());
        QCOMPARE(readAll(file), pattern(100));

        // On a focused button it presses that button.
        d.browse->setFocus();
        QTest::keyClick(d.browse, Qt::Key_Return);
        QCOMPARE(browseTitles_.size(), std::size_t(1));
        QVERIFY(messages_.empty());

        d.quit->setFocus();
        QTest::keyClick(d.quit, Qt::Key_Enter);
        QVERIFY(!d.window->isVisible());
        QCOMPARE(readAll(file), pattern(100));
    }

    void tabChain_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<QStringList>("chain");
        for (const Mode mode : {Mode::Encode, Mode::Decode}) {
            const char* m = mode == Mode::Encode ? "Encode" : "Decode";
            const QString box = mode == Mode::Encode ? "etxtpwd" : "txtpwd";
            QTest::addRow("%s, ok enabled", m)
                << mode << true << QStringList{box, "ok", "Browse", "QUIT", "filenamebox", box};
            QTest::addRow("%s, ok disabled", m)
                << mode << false << QStringList{box, "Browse", "QUIT", "filenamebox", box};
        }
    }
    void tabChain()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, okEnabled);
        QFETCH(QStringList, chain);
        Dialog d(mode);
        QVERIFY(d.show());
        d.filenamebox->setText(QStringLiteral("name"));   // so that leaving the password box is quiet
        if (okEnabled) {
            d.typePassword(QStringLiteral("abc"));
        }
        d.filenamebox->setFocus();
        for (const QString& next : chain) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QTRY_COMPARE(focused()->objectName(), next);
        }
    }

    void leavingThePasswordBox_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("expectedStatus");
        QTest::addColumn<QString>("expectedFocus");
        for (const Mode mode : {Mode::Encode, Mode::Decode}) {
            const char* m = mode == Mode::Encode ? "Encode" : "Decode";
            QTest::addRow("%s, empty name", m) << mode << "" << "File Name is required." << "filenamebox";
            QTest::addRow("%s, blanks only", m) << mode << "   " << "" << "Browse";
            QTest::addRow("%s, a name", m) << mode << "x" << "" << "Browse";
        }
    }
    void leavingThePasswordBox()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, fileName);
        QFETCH(QString, expectedStatus);
        QFETCH(QString, expectedFocus);
        Dialog d(mode);
        QVERIFY(d.show());
        d.filenamebox->setText(fileName);
        d.typePassword(QStringLiteral("abc"));

        // Leaving by a mouse press on another control; the button is let go once things settle.
        QTest::mousePress(d.browse, Qt::LeftButton);
        QTRY_COMPARE(focused()->objectName(), expectedFocus);
        QTest::qWait(20);
        QCOMPARE(focused()->objectName(), expectedFocus);
        QCOMPARE(d.sl->text(), expectedStatus);
        QVERIFY(d.ok->isEnabled());   // never disabled by this rule
        QTest::mouseRelease(d.browse, Qt::LeftButton);
        // The press that took the focus away from the button does not end as a click on it.
        QCOMPARE(browseTitles_.size(), std::size_t(expectedStatus.isEmpty() ? 1 : 0));
    }

    // ---- Browse ------------------------------------------------------------------------------

    void browse_data() { addModes(); }
    void browse()
    {
        QFETCH(Mode, mode);
        Dialog d(mode);
        QVERIFY(d.show());
        d.filenamebox->setText(QStringLiteral("typed before"));

        nextBrowseAnswer_.clear();   // the user closes the dialog without a choice
        QTest::mouseClick(d.browse, Qt::LeftButton);
        QCOMPARE(d.filenamebox->text(), QStringLiteral("typed before"));

        const QString chosen = path(QStringLiteral("not checked here.txt"));
        nextBrowseAnswer_ = chosen;
        QTest::mouseClick(d.browse, Qt::LeftButton);
        QCOMPARE(d.filenamebox->text(), chosen);

        // The same title in both modes, word for word: four blanks before the name, 41 characters.
        const QString title = QStringLiteral("Select a file to Encode    Halvern 97 Pro");
        QCOMPARE(browseTitles_, (std::vector<QString>{title, title}));
        QCOMPARE(browseTitles_.front().size(), qsizetype(41));
        QVERIFY(d.sl->text().isEmpty());
        QVERIFY(messages_.empty());

        // The real dialog opens in the folder of the name in the box (not that of the last choice).
        const toolkit::ScopedTestHook<QString(const QString&)> realDialog(toolkit::FileOpenDialog::testHook(), {});
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("letters")));
        const QString typed = path(QStringLiteral("letters/letter.txt"));
        d.filenamebox->setText(typed);
        QString openedIn;
        QTimer::singleShot(0, qApp, [&] {
            if (auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                openedIn = fd->directory().absolutePath();
                fd->reject();
            }
        });
        QTest::mouseClick(d.browse, Qt::LeftButton);
        QCOMPARE(openedIn, QDir(path(QStringLiteral("letters"))).absolutePath());
        QCOMPARE(d.filenamebox->text(), typed);
    }

    // ---- the action button ---------------------------------------------------------------------

    // Only an ordinary, visible file is rewritten. What is refused is named for what it is: "This
    // file does not exist." (and the name cleared) only when nothing is there; anything else keeps
    // its name, selected, to be corrected.
    void aMissingFileIsRefused_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        const QString missing = QStringLiteral("This file does not exist.");
        const QString folder = QStringLiteral("Nothing done: this is a folder, not a file; name a file in it");
        const QString hidden =
            QStringLiteral("File unchanged: it is a hidden file, and the dialogs change only visible files");
        for (const Mode mode : {Mode::Encode, Mode::Decode}) {
            const char* m = mode == Mode::Encode ? "Encode" : "Decode";
            QTest::addRow("%s, missing", m) << mode << "missing.txt" << missing;
            QTest::addRow("%s, directory", m) << mode << "folder" << folder;
            QTest::addRow("%s, hidden", m) << mode << ".hidden" << hidden;
            QTest::addRow("%s, pattern", m) << mode << "*.txt" << missing;
            QTest::addRow("%s, blanks", m) << mode << "   " << missing;
        }
    }
    void aMissingFileIsRefused()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, name);
        QFETCH(QString, status);
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder")));
        writeAll(path(QStringLiteral(".hidden")), "secret");
#ifdef _WIN32
        // A leading dot hides a file on POSIX; Windows keeps an attribute for it.
        QVERIFY(SetFileAttributesW(reinterpret_cast<const wchar_t*>(path(QStringLiteral(".hidden")).utf16()),
                                   FILE_ATTRIBUTE_HIDDEN));
#endif
        writeAll(path(QStringLiteral("present.txt")), "text");

        Dialog d(mode);
        QVERIFY(d.show());
        const QString typed = name.trimmed().isEmpty() ? name : path(name);
        d.filenamebox->setText(typed);
        d.typePassword(QStringLiteral("abcd"));
        QTest::mouseClick(d.ok, Qt::LeftButton);

        QCOMPARE(d.sl->text(), status);
        if (status == QLatin1String("This file does not exist.")) {
            QVERIFY(d.filenamebox->text().isEmpty());
        } else {
            QCOMPARE(d.filenamebox->text(), typed);
            QCOMPARE(d.filenamebox->selectedText(), typed);
        }
        QTRY_COMPARE(focused(), d.filenamebox);
        QCOMPARE(d.password->text(), QStringLiteral("abcd"));
        QVERIFY(d.ok->isEnabled());
        QVERIFY(d.window->isVisible());
        QVERIFY(messages_.empty());
        QCOMPARE(beeps_, 0);
        QCOMPARE(readAll(path(QStringLiteral(".hidden"))), QByteArray("secret"));
        QCOMPARE(readAll(path(QStringLiteral("present.txt"))), QByteArray("text"));
    }

    void aCompletedRunInItsOrder_data() { addModes(); }
    void aCompletedRunInItsOrder()
    {
        QFETCH(Mode, mode);
        const bool enc = mode == Mode::Encode;
        const QString file = path(QStringLiteral("report.doc"));
        const QByteArray original = pattern(5000);
        writeAll(file, original);

        Dialog d(mode);
        QVERIFY(d.show());
        QStringList seen;
        const toolkit::ScopedTestHook box(toolkit::MessageBox::testHook(), [&](const toolkit::ShownMessage& m) {
            seen << QStringLiteral("status: ") + d.sl->text();
            seen << QStringLiteral("box: %1 | %2 | %3").arg(m.prompt, m.title).arg(m.buttons);
            seen << (readAll(file) == original ? QStringLiteral("file untouched") : QStringLiteral("file changed"));
        });
        const toolkit::ScopedTestHook again(
            dialogs::PasswordConfirmation::testHook(), [&](const dialogs::ConfirmationAsked& asked) -> std::optional<QString> {
                seen << QStringLiteral("password asked again: %1 | status: %2").arg(asked.title, d.sl->text());
                seen << (readAll(file) == original ? QStringLiteral("file untouched") : QStringLiteral("file changed"));
                return d.password->text();
            });
        const toolkit::ScopedTestHook beep(toolkit::beepTestHook(), [&] {
            seen << (readAll(file) == original ? QStringLiteral("file untouched") : QStringLiteral("file changed"));
            seen << QStringLiteral("status: ") + d.sl->text();
            seen << QStringLiteral("beep");
            seen << QStringLiteral("ok enabled: %1").arg(d.ok->isEnabled() ? "true" : "false");
        });

        rewrite::TransformOptions watched;
        watched.progress = [&](std::uint64_t done, std::uint64_t total) {
            if (done == total) {
                // Called on the worker: the cursor is looked at on the window thread.
                bool waitCursor = false;
                QMetaObject::invokeMethod(
                    qApp,
                    [&] {
                        const QCursor* cursor = QApplication::overrideCursor();
                        waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
                    },
                    Qt::BlockingQueuedConnection);
                seen << QStringLiteral("transformed under the wait cursor: %1").arg(waitCursor ? "yes" : "no");
            }
        };
        d.window->setTransformOptions(watched);

        d.filenamebox->setText(file);
        d.typePassword(QStringLiteral("Pa55word"));
        QTest::mouseClick(d.ok, Qt::LeftButton);

        const QString word = enc ? QStringLiteral("Encoder") : QStringLiteral("Decoder");
        QStringList askedAgain;
        if (enc) {
            // Encode asks for the password again before anything else is shown; Decode does not.
            askedAgain << QStringLiteral("password asked again: Encoder | status: ") << QStringLiteral("file untouched");
        }
        QCOMPARE(seen, askedAgain + (QStringList{
                           QStringLiteral("status: Writting file Please WAIT......"),
                           QStringLiteral("box: Please wait for %1 to Finish Write to file | %1 | 64").arg(word),
                           QStringLiteral("file untouched"),
                           QStringLiteral("transformed under the wait cursor: yes"),
                           QStringLiteral("file changed"),
                           QStringLiteral("status: File Written to ") + file,
                           QStringLiteral("beep"),
                           QStringLiteral("ok enabled: true"),
                       }));
        QVERIFY(!d.ok->isEnabled());
        QVERIFY(!d.window->isVisible());
        QCOMPARE(d.window->result(), int(QDialog::Accepted));
        QCOMPARE(readAll(file).size(), original.size());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Encode asks for the password again after its checks, before the box before the run: the same
    // password goes on; another (a letter dropped, a capital missed) or Cancel changes nothing, the
    // status line says so, and the dialog stays to be used again. Decode does not ask.
    void encodeAsksForThePasswordAgain_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("retyped");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("status");   // empty: the file is written
        const QString differ = QStringLiteral("File unchanged: the password typed again was not the same");
        QTest::newRow("the same") << Mode::Encode << "Sunflower1998" << false << "";
        QTest::newRow("a letter dropped") << Mode::Encode << "Sunflowr1998" << false << differ;
        QTest::newRow("a capital missed") << Mode::Encode << "sunflower1998" << false << differ;
        QTest::newRow("one more letter") << Mode::Encode << "Sunflower19988" << false << differ;
        QTest::newRow("nothing") << Mode::Encode << "" << false << differ;
        QTest::newRow("cancelled") << Mode::Encode << "" << true << "File unchanged: you chose not to encode it";
        QTest::newRow("Decode is not asked") << Mode::Decode << "" << true << "";
    }
    void encodeAsksForThePasswordAgain()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, retyped);
        QFETCH(bool, cancel);
        QFETCH(QString, status);
        const QString file = path(QStringLiteral("photo.jpg"));
        const QByteArray original = pattern(9000);
        writeAll(file, original);
        retyped_ = cancel ? std::optional<QString>() : std::optional<QString>(retyped);

        Dialog d(mode);
        QVERIFY(d.show());
        d.filenamebox->setText(file);
        d.typePassword(QStringLiteral("Sunflower1998"));
        QTest::mouseClick(d.ok, Qt::LeftButton);

        QCOMPARE(confirmations_.size(), std::size_t(mode == Mode::Encode ? 1 : 0));
        if (mode == Mode::Encode) {
            QCOMPARE(confirmations_[0].title, QStringLiteral("Encoder"));
            QCOMPARE(confirmations_[0].parent, d.window.get());
        }
        if (status.isEmpty()) {
            QVERIFY(!d.window->isVisible());
            QCOMPARE(readAll(file), transformed(original, "Sunflower1998"));
            return;
        }
        // Nothing done, and said so: no box before a run, no beep, the file as it was.
        QCOMPARE(readAll(file), original);
        QVERIFY(messages_.empty());
        QCOMPARE(beeps_, 0);
        QCOMPARE(d.sl->text(), status);
        QVERIFY(d.window->isVisible());
        QVERIFY(d.ok->isEnabled());
        QCOMPARE(d.password->text(), QStringLiteral("Sunflower1998"));
        QCOMPARE(d.filenamebox->text(), file);
        if (!cancel) {
            // Ready to be typed anew.
            QCOMPARE(focused(), d.password);
            QCOMPARE(d.password->selectedText().size(), d.password->text().size());
        }

        // Typed the same the next time, it goes on.
        retyped_ = std::optional<QString>(QStringLiteral("Sunflower1998"));
        QTest::mouseClick(d.ok, Qt::LeftButton);
        QVERIFY(!d.window->isVisible());
        QCOMPARE(readAll(file), transformed(original, "Sunflower1998"));
        QCOMPARE(confirmations_.size(), std::size_t(2));
    }

    // A link the person names is followed, as ever: the file it names is rewritten, and the link
    // stays a link. (No open of the look or the run follows a link: the dialog resolves the one it
    // is given, and no other.)
    void aLinkThePersonNamesIsFollowed()
    {
        const QString target = path(QStringLiteral("real.doc"));
        const QString link = path(QStringLiteral("link.doc"));
        const QByteArray original = pattern(6000);
        writeAll(target, original);
        std::error_code noLink;
        std::filesystem::create_symlink(target.toStdString(), link.toStdString(), noLink);
        if (noLink) {
            QSKIP("this system makes no symbolic links here");
        }
        Dialog d(Mode::Decode);
        QVERIFY(d.show());
        d.filenamebox->setText(link);
        d.typePassword(QStringLiteral("Sunflower1998"));
        QTest::mouseClick(d.ok, Qt::LeftButton);
        QVERIFY(!d.window->isVisible());
        QCOMPARE(readAll(target), transformed(original, "Sunflower1998"));
        QVERIFY(std::filesystem::is_symlink(link.toStdString()));
    }

    // The program ending while the password is asked for again (the session ends): the dialog
    // closes and the file is left as it is, even where the same password was typed.
    void theProgramEndingWhileAskedAgainLeavesTheFile()
    {
        const QString file = path(QStringLiteral("letter.txt"));
        const QByteArray original = pattern(4000);
        writeAll(file, original);
        Dialog d(Mode::Encode);
        QVERIFY(d.show());
        d.filenamebox->setText(file);
        d.typePassword(QStringLiteral("Sunflower1998"));
        const toolkit::ScopedTestHook ending(dialogs::PasswordConfirmation::testHook(),
                                             [](const dialogs::ConfirmationAsked&) {
                                                 TransformDialog::endEveryRun();
                                                 return std::optional<QString>(QStringLiteral("Sunflower1998"));
                                             });
        QTest::mouseClick(d.ok, Qt::LeftButton);
        QVERIFY(!d.window->isVisible());
        QCOMPARE(d.window->result(), int(QDialog::Rejected));
        QVERIFY(messages_.empty());
        QCOMPARE(readAll(file), original);
    }

    // The box that asks again, as it is shown: masked, with the password box's limit and
    // characters, a name of its own for a screen reader, the focus in it. Enter answers with what
    // was typed; Escape and Cancel answer nothing.
    void theBoxThatAsksAgain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("Cancel") << "Cancel";
    }
    void theBoxThatAsksAgain()
    {
        QFETCH(QString, how);
        const toolkit::ScopedTestHook shown(dialogs::PasswordConfirmation::testHook(), nullptr);
        const QString file = path(QStringLiteral("plans.txt"));
        const QByteArray original = pattern(2000);
        writeAll(file, original);
        Dialog d(Mode::Encode);
        QVERIFY(d.show());
        d.filenamebox->setText(file);
        d.typePassword(QStringLiteral("Sunflower1998"));

        QString title;
        QString name;
        bool focusInBox = false;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        int maxLength = 0;
        QString afterRefusedCharacter;
        once(
            this,
            [] {
                auto* box = qobject_cast<dialogs::PasswordConfirmation*>(QApplication::activeModalWidget());
                return box && box->isActiveWindow();
            },
            [&] {
                auto* box = qobject_cast<dialogs::PasswordConfirmation*>(QApplication::activeModalWidget());
                QLineEdit* again = box->box();
                title = box->windowTitle();
                name = again->accessibleName();
                focusInBox = QApplication::focusWidget() == again;
                echo = again->echoMode();
                maxLength = again->maxLength();
                QTest::keyClicks(again, QStringLiteral("Sunflower1998"));
                again->insert(QStringLiteral("\u03A9"));   // no Windows-1252 character
                afterRefusedCharacter = again->text();
                if (how == QLatin1String("Enter")) {
                    QTest::keyClick(again, Qt::Key_Return);
                } else if (how == QLatin1String("Escape")) {
                    QTest::keyClick(again, Qt::Key_Escape);
                } else {
                    for (auto* button : box->findChildren<QPushButton*>()) {
                        if (button->text().remove(QLatin1Char('&')) == QLatin1String("Cancel")) {
                            button->click();
                        }
                    }
                }
            });
        QTest::mouseClick(d.ok, Qt::LeftButton);

        QCOMPARE(title, QStringLiteral("Encoder"));
        QCOMPARE(name, QStringLiteral("Password again"));
        QVERIFY(focusInBox);
        QCOMPARE(echo, QLineEdit::Password);
        QCOMPARE(maxLength, int(cipher::kLongestPassword));
        QCOMPARE(afterRefusedCharacter, QStringLiteral("Sunflower1998"));
        QVERIFY(!QApplication::activeModalWidget());
        if (how == QLatin1String("Enter")) {
            QVERIFY(!d.window->isVisible());
            QCOMPARE(readAll(file), transformed(original, "Sunflower1998"));
        } else {
            QVERIFY(d.window->isVisible());
            QCOMPARE(readAll(file), original);
            QCOMPARE(d.sl->text(), QStringLiteral("File unchanged: you chose not to encode it"));
        }
    }

    // A name given by the system that is not valid UTF-8 (a Linux file's name is bytes), on the
    // command line or in a drop: the box shows it as text can (U+FFFD for each byte that is not
    // UTF-8), and the dialog rewrites that very file, not a decoy named with the shown text.
    void aNameThatIsNotTextIsRewrittenAsGiven_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("given, Encode") << Mode::Encode << false;
        QTest::newRow("dropped, Decode") << Mode::Decode << true;
        QTest::newRow("dropped, Encode") << Mode::Encode << true;
    }
    void aNameThatIsNotTextIsRewrittenAsGiven()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names files in UTF-16, which text holds exactly");
#else
        QFETCH(Mode, mode);
        QFETCH(bool, dropped);
        const std::filesystem::path folder = dir_->path().toStdString();
        const std::filesystem::path real = folder / std::string("bad\xFF\xFE.bin");
        const std::filesystem::path decoy = folder / std::string("bad\xEF\xBF\xBD\xEF\xBF\xBD.bin");
        const QByteArray original = pattern(3000);
        // QTemporaryDir removes only what it can name as text: the test removes the file it cannot.
        struct RemovedAfter {
            std::filesystem::path file;
            ~RemovedAfter() { std::filesystem::remove(file); }
        } removed{real};
        testsupport::writeFile(real, original.toStdString());
        testsupport::writeFile(decoy, original.toStdString());

        Dialog d(mode);
        QVERIFY(d.show());
        if (dropped) {
            QMimeData data;
            data.setUrls({QUrl::fromEncoded(
                "file://" + QByteArray::fromStdString(real.native()).toPercentEncoding("/"), QUrl::StrictMode)});
            QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(d.filenamebox, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(20, 10), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(d.filenamebox, &drop);
            QVERIFY(drop.isAccepted());
        } else {
            d.window->setFile(real);
        }
        const QString shown = path(QStringLiteral("bad\uFFFD\uFFFD.bin"));
        QCOMPARE(d.filenamebox->text(), shown);
        d.typePassword(QStringLiteral("Pa55word"));
        QTest::mouseClick(d.ok, Qt::LeftButton);

        QVERIFY(!d.window->isVisible());
        QCOMPARE(QByteArray::fromStdString(testsupport::readFile(real)), transformed(original, "Pa55word"));
        QCOMPARE(QByteArray::fromStdString(testsupport::readFile(decoy)), original);
        QCOMPARE(d.sl->toolTip(), QStringLiteral("File Written to ") + shown);

        // A name typed over it is taken as typed: here, the decoy's.
        Dialog typed(mode);
        QVERIFY(typed.show());
        typed.window->setFile(real);
        typed.filenamebox->setText(QString());
        typed.filenamebox->insert(shown);   // as typed (an edit of the user's)
        typed.typePassword(QStringLiteral("Pa55word"));
        QTest::mouseClick(typed.ok, Qt::LeftButton);
        QCOMPARE(QByteArray::fromStdString(testsupport::readFile(decoy)), transformed(original, "Pa55word"));
#endif
    }

    void execReturnsWhenTheDialogCloses_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("how");
        for (const Mode mode : {Mode::Encode, Mode::Decode}) {
            const char* m = mode == Mode::Encode ? "Encode" : "Decode";
            for (const char* how : {"EXIT", "close box", "completed run"}) {
                QTest::addRow("%s, %s", m, how) << mode << QString::fromLatin1(how);
            }
        }
    }
    void execReturnsWhenTheDialogCloses()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, how);
        const QString file = path(QStringLiteral("f.bin"));
        const QByteArray original = pattern(300);
        writeAll(file, original);
        Dialog d(mode);
        bool acted = false;
        QTimer::singleShot(0, d.window.get(), [&] {
            acted = true;
            d.filenamebox->setText(file);
            d.typePassword(QStringLiteral("abc"));
            if (how == QLatin1String("EXIT")) {
                QTest::mouseClick(d.quit, Qt::LeftButton);
            } else if (how == QLatin1String("close box")) {
                d.window->close();
            } else {
                QTest::mouseClick(d.ok, Qt::LeftButton);
            }
        });
        d.window->exec();
        QVERIFY(acted);
        QVERIFY(!d.window->isVisible());
        const bool ran = how == QLatin1String("completed run");
        QCOMPARE(readAll(file) == original, !ran);
        QCOMPARE(beeps_, ran ? 1 : 0);
    }

    // The password is keyed as its Windows-1252 bytes, whatever the platform's own encoding.
    void thePasswordIsKeyedAsWindows1252()
    {
        const QString file = path(QStringLiteral("latin.txt"));
        const QByteArray original = pattern(6000);
        writeAll(file, original);
        Dialog d(Mode::Encode);
        QVERIFY(d.show());
        d.filenamebox->setText(file);
        d.password->setText(QStringLiteral("M\u00F6tley\u20AC\u2019s"));
        QTest::mouseClick(d.ok, Qt::LeftButton);
        QVERIFY(!d.window->isVisible());
        QVERIFY(readAll(file) != original);

        std::string bytes = "M\xF6tley\x80\x92s";
        rewrite::TransformFile(std::filesystem::path(file.toStdU16String()), bytes);
        QCOMPARE(readAll(file), original);
    }

    void encodeThenDecodeRestoresTheFile_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("password");
        QTest::newRow("empty file") << 0 << "abc";
        QTest::newRow("one byte") << 1 << "abc";
        QTest::newRow("shorter than a chunk") << 4000 << "longest password here 24";
        QTest::newRow("one chunk") << 4096 << "abcdefgh";
        QTest::newRow("chunks and a tail") << 10000 << "seven77";
        QTest::newRow("many batches") << 300001 << "\u00C6sir";
    }
    void encodeThenDecodeRestoresTheFile()
    {
        QFETCH(int, length);
        QFETCH(QString, password);
        const QString file = path(QStringLiteral("round trip.bin"));
        const QByteArray original = pattern(length);
        writeAll(file, original);

        for (const Mode mode : {Mode::Encode, Mode::Decode}) {
            Dialog d(mode);
            QVERIFY(d.show());
            nextBrowseAnswer_ = file;
            QTest::mouseClick(d.browse, Qt::LeftButton);
            d.typePassword(password);
            QTest::mouseClick(d.ok, Qt::LeftButton);
            QVERIFY(!d.window->isVisible());
            if (mode == Mode::Encode && length > 0) {
                QVERIFY(readAll(file) != original);
                QCOMPARE(readAll(file).size(), original.size());
            }
        }
        QCOMPARE(readAll(file), original);
    }

    // A failure of the transformation stays in the dialog: one line in sl saying what became of
    // the file, everything else as it was, and a second try can succeed.
    void aFailedTransformationCanBeRetried_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("partly");
        QTest::addColumn<QString>("expectedStart");
        for (const Mode mode : {Mode::Encode, Mode::Decode}) {
            const char* m = mode == Mode::Encode ? "Encode" : "Decode";
            QTest::addRow("%s, cannot open", m) << mode << false
                                                << "File unchanged: it cannot be opened: Permission denied";
            QTest::addRow("%s, disk full part way", m)
                << mode << true
                << QStringLiteral("File partly %1 (first ")
                       .arg(mode == Mode::Encode ? "encoded" : "decoded");
        }
    }
    void aFailedTransformationCanBeRetried()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, partly);
        QFETCH(QString, expectedStart);
        const QString file = path(QStringLiteral("big.bin"));
        const QByteArray original = pattern(200000);
        writeAll(file, original);

        Dialog d(mode);
        QVERIFY(d.show());
        rewrite::TransformOptions failing;
        if (partly) {
            failing.batchBytes = 4096;   // the first batch is written, the second is refused
            failing.open = [](const std::filesystem::path& p) -> std::unique_ptr<platform::RandomAccessFile> {
                return failingWrites(p, 1);
            };
        } else {
            failing.open = [](const std::filesystem::path&) -> std::unique_ptr<platform::RandomAccessFile> {
                throw platform::FileError("Permission denied");
            };
        }
        d.window->setTransformOptions(failing);
        d.filenamebox->setText(file);
        d.typePassword(QStringLiteral("retry"));
        QTest::mouseClick(d.ok, Qt::LeftButton);

        QVERIFY2(d.sl->text().startsWith(expectedStart), qPrintable(d.sl->text()));
        QVERIFY(!d.sl->text().contains(QLatin1Char('\n')));
        QVERIFY(d.window->isVisible());
        QVERIFY(d.ok->isEnabled());
        QCOMPARE(d.filenamebox->text(), file);
        QCOMPARE(d.password->text(), QStringLiteral("retry"));
        QCOMPARE(beeps_, 0);
        QCOMPARE(messages_.size(), std::size_t(1));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(readAll(file) == original, !partly);

        if (partly) {
            // Part of the file is transformed: running again would spoil the rest, so only the
            // clean case is retried.
            return;
        }
        d.window->setTransformOptions({});
        QTest::mouseClick(d.ok, Qt::LeftButton);
        QVERIFY(!d.window->isVisible());
        QVERIFY(readAll(file) != original);
        QCOMPARE(beeps_, 1);
    }

    void aNameThatCannotBeAPathIsReported()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names are UTF-16 units, a lone surrogate among them: the name is kept as the system's "
              "own and can be a path there, so only Linux has a name that cannot be one");
#endif
        Dialog d(Mode::Encode);
        QVERIFY(d.show());
        d.filenamebox->setText(path(QStringLiteral("x")) + QChar(0xD800));   // a lone surrogate
        d.typePassword(QStringLiteral("abc"));
        QTest::mouseClick(d.ok, Qt::LeftButton);
        QVERIFY(d.sl->text().startsWith(QStringLiteral("File unchanged: ")));
        QVERIFY(d.window->isVisible());
        QVERIFY(d.ok->isEnabled());
        QVERIFY(messages_.empty());
    }

    void quitWritesNothing_data() { addModes(); }
    void quitWritesNothing()
    {
        QFETCH(Mode, mode);
        const QString file = path(QStringLiteral("keep.bin"));
        writeAll(file, pattern(64));
        Dialog d(mode);
        QVERIFY(d.show());
        d.filenamebox->setText(file);
        d.typePassword(QStringLiteral("abcdef"));
        QTest::mouseClick(d.quit, Qt::LeftButton);
        QVERIFY(!d.window->isVisible());
        QCOMPARE(d.window->result(), int(QDialog::Rejected));
        QVERIFY(messages_.empty());
        QCOMPARE(beeps_, 0);
        QCOMPARE(readAll(file), pattern(64));
    }


    // ---- long runs -----------------------------------------------------------------------------

    // The window thread stays free during a run: timers fire, sl follows the progress once the
    // run has taken half a second, and the controls take no input.
    void aLongRunShowsProgressAndTakesNoInput()
    {
        const QString file = path(QStringLiteral("long.bin"));
        const QByteArray original = pattern(16 * 4096);
        Dialog d(Mode::Encode);
        QVERIFY(d.show());
        const auto control = slowRun(d, file, original, std::chrono::milliseconds(60));
        QVERIFY(control);

        QStringList statuses;
        int ticks = 0;
        bool cursorWaited = true;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            ++ticks;
            if (!d.window->runInProgress()) {
                return;
            }
            const QCursor* cursor = QApplication::overrideCursor();
            cursorWaited = cursorWaited && cursor && cursor->shape() == Qt::WaitCursor;
            if (statuses.isEmpty() || statuses.back() != d.sl->text()) {
                statuses << d.sl->text();
            }
        });
        watch.start(20);
        once(d.window.get(), [&] { return control->writes >= 2; }, [&] {
            QTest::keyClicks(d.password, QStringLiteral("xyz"));
            QTest::keyClick(d.filenamebox, Qt::Key_Backspace);
            QTest::mouseClick(d.browse, Qt::LeftButton);
            QTest::mouseClick(d.ok, Qt::LeftButton);   // a second run must not start
        });
        QTest::mouseClick(d.ok, Qt::LeftButton);
        watch.stop();

        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QVERIFY(cursorWaited);
        QVERIFY(statuses.size() >= 3);
        QCOMPARE(statuses.front(), QStringLiteral("Writting file Please WAIT......"));
        const QRegularExpression progress(QStringLiteral(R"(^Writting file Please WAIT\.{6} (\d+)% of 64[.,]0 KiB$)"));
        int last = -1;
        for (qsizetype i = 1; i < statuses.size(); ++i) {
            const QRegularExpressionMatch m = progress.match(statuses[i]);
            QVERIFY2(m.hasMatch(), qPrintable(statuses[i]));
            const int percent = m.captured(1).toInt();
            QVERIFY(percent > last && percent <= 100);
            last = percent;
        }

        QCOMPARE(d.sl->text(), QStringLiteral("File Written to ") + file);
        QVERIFY(!d.window->isVisible());
        QCOMPARE(d.password->text(), QStringLiteral("Pa55word"));
        QCOMPARE(d.filenamebox->text(), file);
        QVERIFY(browseTitles_.empty());
        QCOMPARE(messages_.size(), std::size_t(1));
        QCOMPARE(beeps_, 1);
        QCOMPARE(readAll(file), transformed(original, "Pa55word"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // An Encode cut off by a kill leaves its journal. Another password changes nothing, and sl
    // says the file is partly encoded. The Decode dialog with the same password finishes the
    // encode and says so in sl first; then, the dialog still open, that the file is now encoded
    // and DECODE decodes it, which the next press does. The file lies deep in a folder of long
    // names, as files do: sl shortens the name, never the words that say what happens to the
    // file, and keeps the whole line in its tooltip.
    void anInterruptedRunIsFinishedAndSaysSo()
    {
        const QString folder = path(QStringLiteral("Quarterly reports of the regional offices %1/"
                                                   "Drafts for the board meeting in the spring of the year")
                                        .arg(QString(40, QLatin1Char('x'))));
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("cut off.bin"));
        const QByteArray original = pattern(64 * 4096);
        writeAll(file, original);
        const std::filesystem::path native(file.toStdU16String());

        // The earlier run: killed at its tenth write, so nothing of it could put the file back.
        rewrite::TransformOptions earlier;
        earlier.kind = rewrite::RunKind::Encode;
        earlier.batchBytes = 4096;
        earlier.journalWindowBytes = 8 * 4096;
        earlier.open = [](const std::filesystem::path& p) -> std::unique_ptr<platform::RandomAccessFile> {
            return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(p), 9);
        };
        std::string earlierPassword = "Pa55word";
        bool killed = false;
        try {
            rewrite::TransformFile(native, earlierPassword, earlier);
        } catch (const testsupport::Killed&) {
            killed = true;
        }
        QVERIFY(killed);
        const QByteArray cutOff = readAll(file);
        QVERIFY(cutOff != original);

        {
            Dialog d(Mode::Decode);
            QVERIFY(d.show());
            d.filenamebox->setText(file);
            d.typePassword(QStringLiteral("Other-pw"));
            QTest::mouseClick(d.ok, Qt::LeftButton);
            QVERIFY2(d.sl->text().startsWith(QStringLiteral("File not touched: a cut-off earlier run left it partly encoded")),
                     qPrintable(d.sl->text()));
            QVERIFY2(d.sl->text().endsWith(QStringLiteral("only that run's password can finish it")),
                     qPrintable(d.sl->text()));
            QVERIFY(fitsTheLabel(*d.sl));
            QVERIFY(d.window->isVisible());
            QCOMPARE(readAll(file), cutOff);
        }

        Dialog d(Mode::Decode);
        QVERIFY(d.show());
        const auto control = slowRun(d, file, cutOff, std::chrono::milliseconds(30));
        QStringList statuses;
        QStringList whole;   // the tooltips
        bool fitted = true;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (statuses.isEmpty() || statuses.back() != d.sl->text()) {
                statuses << d.sl->text();
                whole << d.sl->toolTip();
                fitted = fitted && fitsTheLabel(*d.sl);
            }
        });
        watch.start(10);
        QTest::mouseClick(d.ok, Qt::LeftButton);
        watch.stop();

        // Shown: the start of the name, an ellipsis, its end, then the state and the live share.
        const QRegularExpression shown(QStringLiteral("^an earlier encode of \"%1.*\u2026.*cut off\\.bin\" stopped at \\d+%; "
                                                      "finishing it \\(\\d+% of 256[.,]0 KiB\\)$")
                                           .arg(QRegularExpression::escape(folder.left(8))));
        const auto said = std::find_if(statuses.begin(), statuses.end(),
                                       [&shown](const QString& s) { return shown.match(s).hasMatch(); });
        QVERIFY2(said != statuses.end(), qPrintable(statuses.join(QStringLiteral(" | "))));
        QVERIFY(fitted);
        QVERIFY2(whole[said - statuses.begin()].contains(QStringLiteral("an earlier encode of \"%1\" stopped at").arg(file)),
                 qPrintable(whole[said - statuses.begin()]));
        // Byte for byte what one uninterrupted encode would have left, and said so.
        QCOMPARE(readAll(file), transformed(original, "Pa55word"));
        QCOMPARE(d.sl->text(), QStringLiteral("The earlier run was finished: the file is encoded; press DECODE again to "
                                              "decode it"));
        QVERIFY(fitsTheLabel(*d.sl));
        QVERIFY(d.window->isVisible());

        QTest::mouseClick(d.ok, Qt::LeftButton);
        QCOMPARE(d.sl->toolTip(), QStringLiteral("File Written to ") + file);
        QVERIFY(d.sl->text().endsWith(QStringLiteral("/cut off.bin")));
        QVERIFY(fitsTheLabel(*d.sl));
        QCOMPARE(readAll(file), original);
    }

    // EXIT, Escape and the close box stop a run: the file is put back, sl says so, the window
    // stays, and a later run goes through.
    void stoppingARunPutsTheFileBack_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("how");
        for (const char* how : {"EXIT", "Escape", "close box"}) {
            QTest::addRow("Encode, %s", how) << Mode::Encode << QString::fromLatin1(how);
        }
        QTest::newRow("Decode, EXIT") << Mode::Decode << QStringLiteral("EXIT");
    }
    void stoppingARunPutsTheFileBack()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, how);
        const QString file = path(QStringLiteral("stopped.bin"));
        const QByteArray original = pattern(16 * 4096);
        Dialog d(mode);
        QVERIFY(d.show());
        const auto control = slowRun(d, file, original, std::chrono::milliseconds(25));
        QVERIFY(control);

        int writesWhenStopped = 0;
        once(d.window.get(), [&] { return control->writes >= 3; }, [&] {
            writesWhenStopped = control->writes;
            if (how == QLatin1String("EXIT")) {
                QTest::mouseClick(d.quit, Qt::LeftButton);
            } else if (how == QLatin1String("Escape")) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            } else {
                d.window->close();
            }
        });
        QTest::mouseClick(d.ok, Qt::LeftButton);

        QVERIFY(writesWhenStopped >= 3);
        QCOMPARE(d.sl->text(), QStringLiteral("File unchanged: it was interrupted"));
        QCOMPARE(readAll(file), original);
        QVERIFY(d.window->isVisible());
        QVERIFY(d.ok->isEnabled());
        QVERIFY(!d.window->runInProgress());
        QCOMPARE(beeps_, 0);
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        d.window->setTransformOptions({});
        QTest::mouseClick(d.ok, Qt::LeftButton);
        QVERIFY(!d.window->isVisible());
        QCOMPARE(readAll(file), transformed(original, "Pa55word"));
    }

    // The disk fills up as the file is being put back: sl says exactly how far it is encoded, and
    // that is what the file holds; its journal is kept, so that the next run can finish the put-back.
    void aFailedPutBackSaysHowFarTheFileIsEncoded()
    {
        const QString file = path(QStringLiteral("half.bin"));
        const QByteArray original = pattern(16 * 4096);
        Dialog d(Mode::Encode);
        QVERIFY(d.show());
        const auto control = slowRun(d, file, original, std::chrono::milliseconds(25));
        QVERIFY(control);

        once(d.window.get(), [&] { return control->writes >= 3; }, [&] {
            control->failWrites = true;   // writes that start from now on
            QTest::mouseClick(d.quit, Qt::LeftButton);
        });
        QTest::mouseClick(d.ok, Qt::LeftButton);

        const int encoded = control->writes * 4096;
        QVERIFY(encoded >= 3 * 4096 && encoded < original.size());
        // The whole line (the label shows it shortened): how far, then that the journal is kept for
        // the next run with the same password (the words are pinned in the status line's tests).
        const QString line = static_cast<dialogs::StatusLabel*>(d.sl)->line();
        QVERIFY2(line.startsWith(QStringLiteral("File partly encoded (first %1 bytes): it was interrupted; its crash "
                                                "journal is kept, so that a run with the same password puts the rest back")
                                     .arg(encoded)),
                 qPrintable(line));
        QCOMPARE(readAll(file), transformed(original, "Pa55word").left(encoded) + original.mid(encoded));
        QVERIFY(d.window->isVisible());
    }

    // A run whose journal outlived its end (a power cut soon after it): pressing ENCODE "to let it
    // finish" encodes as asked, and sl says that the earlier encode had already ended; the dialog
    // stays open rather than close as if nothing were odd.
    void aRunThatHadEndedIsSaidToHaveEnded()
    {
        const QString file = path(QStringLiteral("ended.bin"));
        const QByteArray original = pattern(20000);
        writeAll(file, original);
        const std::filesystem::path state(path(QStringLiteral("state")).toStdU16String());
        rewrite::TransformOptions keeping;
        keeping.kind = rewrite::RunKind::Encode;
        keeping.journalStore = std::make_shared<testsupport::KeepingStore>(state);
        std::string earlierPassword = "Pa55word";
        rewrite::TransformFile(std::filesystem::path(file.toStdU16String()), earlierPassword, keeping);
        QCOMPARE(keeping.journalStore->names().size(), std::size_t(1));

        Dialog d(Mode::Encode);
        QVERIFY(d.show());
        rewrite::TransformOptions options;
        options.journalStore = rewrite::journal::folderStore(state);
        d.window->setTransformOptions(options);
        d.filenamebox->setText(file);
        d.typePassword(QStringLiteral("Pa55word"));
        QTest::mouseClick(d.ok, Qt::LeftButton);
        QCOMPARE(d.sl->text(), QStringLiteral("File encoded again: the earlier encode had already ended"));
        QVERIFY(fitsTheLabel(*d.sl));
        QVERIFY(d.window->isVisible());
        QCOMPARE(readAll(file), original);
        QVERIFY(options.journalStore->names().empty());
    }

    void aFileThatMayBePartlyEncodedSaysSo()
    {
        const QString file = path(QStringLiteral("unconfirmed.bin"));
        Dialog d(Mode::Decode);
        QVERIFY(d.show());
        const auto control = slowRun(d, file, pattern(5000), std::chrono::milliseconds(0));
        QVERIFY(control);
        control->failSync = true;
        // An unconfirmed end keeps its journal for a later run; it stays in this test's folder.
        rewrite::TransformOptions options = d.window->transformOptions();
        options.journalStore = rewrite::journal::folderStore(std::filesystem::path(path(QStringLiteral("state")).toStdU16String()));
        d.window->setTransformOptions(options);
        QTest::mouseClick(d.ok, Qt::LeftButton);
        QVERIFY2(d.sl->text().startsWith(QStringLiteral("File may be partly decoded: it could not be confirmed on the disk")),
                 qPrintable(d.sl->text()));
        QVERIFY(!d.sl->text().contains(QLatin1Char('\n')));
        QVERIFY(d.window->isVisible());
    }

    // A quick click (press and release back to back) on a button while the focus is in the
    // password box: the lost-focus handler runs first, then the click, in that order.
    void aQuickClickAfterThePasswordBox_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("named");
        for (const char* button : {"ok", "QUIT", "Browse"}) {
            QTest::addRow("%s, a missing file", button) << QString::fromLatin1(button) << true;
            QTest::addRow("%s, no file name", button) << QString::fromLatin1(button) << false;
        }
    }
    void aQuickClickAfterThePasswordBox()
    {
        QFETCH(QString, button);
        QFETCH(bool, named);
        const QString missing = path(QStringLiteral("missing.txt"));
        const QString chosen = path(QStringLiteral("chosen.txt"));
        nextBrowseAnswer_ = chosen;
        Dialog d(Mode::Encode);
        QVERIFY(d.show());
        d.filenamebox->setText(named ? missing : QString());
        d.typePassword(QStringLiteral("abcd"));
        QCOMPARE(focused(), d.password);

        QTest::mouseClick(d.find<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
        for (int settled = 0; settled < 2; ++settled) {   // at once, and once anything queued has run
            if (!named) {
                // The handler sends the focus back, and the click does not happen.
                QCOMPARE(d.sl->text(), QStringLiteral("File Name is required."));
                QCOMPARE(focused(), d.filenamebox);
                QVERIFY(d.window->isVisible());
                QVERIFY(browseTitles_.empty());
            } else if (button == QLatin1String("ok")) {
                QCOMPARE(d.sl->text(), QStringLiteral("This file does not exist."));
                QVERIFY(d.filenamebox->text().isEmpty());
                QCOMPARE(focused(), d.filenamebox);
            } else if (button == QLatin1String("QUIT")) {
                QVERIFY(!d.window->isVisible());
                QVERIFY(d.sl->text().isEmpty());
                QCOMPARE(d.filenamebox->text(), missing);
            } else {
                QCOMPARE(browseTitles_.size(), std::size_t(1));
                QCOMPARE(d.filenamebox->text(), chosen);
                QVERIFY(d.sl->text().isEmpty());
            }
            QVERIFY(messages_.empty());
            QTest::qWait(30);
        }
    }

    // ---- dragging ------------------------------------------------------------------------------

    // Automatic drag mode: a press on the Decode dialog's box starts a drag of the box itself,
    // with its drag icon, and places no caret. (The offscreen platform ends every drag at once.)
    void decodeBoxPressStartsADrag()
    {
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            QSKIP("decodeBoxDragAndDropOnItself covers platforms with real drags");
        }
        Dialog d(Mode::Decode);
        QVERIFY(d.show());
        d.filenamebox->setText(QStringLiteral("C:\\data\\letter.doc"));
        d.filenamebox->setCursorPosition(2);
        QTest::mouseClick(d.filenamebox, Qt::LeftButton, {}, QPoint(d.filenamebox->width() - 20, 12));

        // The drag object lives on until the event loop next runs.
        auto* drag = d.filenamebox->findChild<QDrag*>();
        QVERIFY(drag);
        QCOMPARE(drag->source(), d.filenamebox);
        QCOMPARE(drag->dragCursor(Qt::MoveAction).size(), QSize(32, 32));
        QCOMPARE(drag->dragCursor(Qt::IgnoreAction).size(), QSize(32, 32));
        QCOMPARE(d.filenamebox->cursorPosition(), 2);
        QCOMPARE(d.filenamebox->text(), QStringLiteral("C:\\data\\letter.doc"));
        // A press does not take the focus either; the keyboard does.
        d.password->setFocus();
        QTest::mouseClick(d.filenamebox, Qt::LeftButton);
        QCOMPARE(focused(), d.password);
    }

    // The drag passes over the box and ends on it: the handlers write the dragged box's text
    // into the box, so the text stays as it was (and the caret goes to its end, as after any
    // write of the whole text). Run on the minimal platform, whose drags are real.
    void decodeBoxDragAndDropOnItself()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            QSKIP("the offscreen platform has no drag and drop; this runs on the minimal platform");
        }
        Dialog d(Mode::Decode);
        QVERIFY(d.show());
        d.filenamebox->setText(QStringLiteral("C:\\data\\letter.doc"));
        d.filenamebox->setCursorPosition(2);
        const QPoint far(d.filenamebox->width() - 20, d.filenamebox->height() / 2);

        bool dragging = false;
        int caretBeforeMove = -1;
        int caretAfterMove = -1;
        QTimer::singleShot(0, d.window.get(), [&] {
            dragging = d.filenamebox->findChild<QDrag*>() != nullptr;
            caretBeforeMove = d.filenamebox->cursorPosition();
            QTest::mouseMove(d.filenamebox, far - QPoint(30, 0));
            QTest::mouseMove(d.filenamebox, far);
            caretAfterMove = d.filenamebox->cursorPosition();
            QTest::mouseRelease(d.filenamebox, Qt::LeftButton, {}, far);
        });
        QTest::mousePress(d.filenamebox, Qt::LeftButton, {}, far);

        QVERIFY(dragging);
        QCOMPARE(caretBeforeMove, 2);   // the press placed no caret
        const int end = static_cast<int>(d.filenamebox->text().size());
        QCOMPARE(caretAfterMove, end);  // DragOver wrote the text
        QCOMPARE(d.filenamebox->text(), QStringLiteral("C:\\data\\letter.doc"));
        QCOMPARE(d.filenamebox->cursorPosition(), end);
    }

    void encodeBoxTakesAPressAsAClick()
    {
        Dialog d(Mode::Encode);
        QVERIFY(d.show());
        d.filenamebox->setText(QStringLiteral("C:\\data\\letter.doc"));
        d.filenamebox->setCursorPosition(2);
        QTest::mouseClick(d.filenamebox, Qt::LeftButton, {}, QPoint(d.filenamebox->width() - 4, 12));
        QCOMPARE(d.filenamebox->cursorPosition(), d.filenamebox->text().size());
        QVERIFY(d.filenamebox->findChild<QDrag*>() == nullptr);
    }

    void aFileDroppedFromOutsideFillsInItsPath_data() { addModes(); }
    void aFileDroppedFromOutsideFillsInItsPath()
    {
        QFETCH(Mode, mode);
        Dialog d(mode);
        QVERIFY(d.show());
        const QString file = path(QStringLiteral("dropped file.txt"));
        const auto dropOnBox = [&](QMimeData* data) {
            const QPointF at(20, 10);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(d.filenamebox, &enter);
            if (!enter.isAccepted()) {
                return false;
            }
            QDropEvent drop(at, Qt::CopyAction, data, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(d.filenamebox, &drop);
            return drop.isAccepted();
        };

        QMimeData two;
        two.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(file + "2")});
        d.filenamebox->setText(QStringLiteral("before"));
        dropOnBox(&two);
        QCOMPARE(d.filenamebox->text(), QStringLiteral("before"));

        QMimeData remote;
        remote.setUrls({QUrl(QStringLiteral("https://example.invalid/file.txt"))});
        dropOnBox(&remote);
        QCOMPARE(d.filenamebox->text(), QStringLiteral("before"));

        QMimeData one;
        one.setUrls({QUrl::fromLocalFile(file)});
        one.setText(QUrl::fromLocalFile(file).toString());
        QVERIFY(dropOnBox(&one));
        QCOMPARE(d.filenamebox->text(), QDir::toNativeSeparators(file));
    }
};

QTEST_MAIN(TestTransformDialog)
#include "TransformDialogTest.moc"
