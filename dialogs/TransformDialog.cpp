#include "dialogs/TransformDialog.h"

#include "ui_frmDecode.h"
#include "ui_frmencode.h"

#include "cipher/Password.h"
#include "look/FileLook.h"
#include "dialogs/ManyFilesWindow.h"
#include "dialogs/PasswordConfirmation.h"
#include "dialogs/Windows1252Validator.h"
#include "platform/FileExistence.h"
#include "rewrite/TransformFile.h"
#include "toolkit/MessageBox.h"
#include "toolkit/PathText.h"
#include "toolkit/SecretText.h"
#include "toolkit/System.h"
#include "toolkit/WindowFonts.h"
#include "toolkit/WindowPlacement.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

// Resources of a static library are registered by hand; this must stand outside any namespace.
static void initDialogResources()
{
    Q_INIT_RESOURCE(dialogs);
}

namespace {

// Where the Encode dialog's client area opens, from the screen's top-left corner, every time.
constexpr QPoint kEncodeOpensAt(216, 250);

// How often the status label follows a run's progress.
constexpr int kProgressTickMs = 100;

// A control's default value as text: what a drop of it onto the file-name box writes there.
QString defaultValueText(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        return edit->text();
    }
    return control ? control->property("text").toString() : QString();
}

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

std::vector<TransformDialog*>& liveDialogs()
{
    static std::vector<TransformDialog*> dialogs;
    return dialogs;
}

} // namespace

TransformDialog::TransformDialog(Mode mode, QWidget* parent)
    : QDialog(parent), mode_(mode), cmdlg(this)
{
    initDialogResources();
    if (mode_ == Mode::Encode) {
        encodeUi_ = std::make_unique<Ui::frmencode>();
        bindControls(*encodeUi_, &Ui::frmencode::etxtpwd);
    } else {
        decodeUi_ = std::make_unique<Ui::frmDecode>();
        bindControls(*decodeUi_, &Ui::frmDecode::txtpwd);
    }

    // The default dialog font the layout was drawn for, 8 points of MS Sans Serif or a face of
    // the same widths.
    toolkit::useInstalledFaces(*this);

    // A resizable frame with system menu, minimise and maximise buttons; no default button and
    // no cancel button (the definitions turn off every button's auto-default role).
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    setUpPasswordBox();
    routeEvents();
    placeOnScreen();
    filenamebox->setFocus();
    liveDialogs().push_back(this);
}

// The two window definitions hold the same controls under the same names, but for the password
// box: this builds either one and takes its controls.
template <typename Form, typename Controls>
void TransformDialog::bindControls(Form& form, toolkit::PasswordBox* Controls::*password)
{
    form.setupUi(this);
    filenamebox = form.filenamebox;
    passwordBox = form.*password;
    ok = form.ok;
    QUIT = form.QUIT;
    Browse = form.Browse;
    sl = form.sl;
}

void TransformDialog::setUpPasswordBox()
{
    validator_ = new dialogs::Windows1252Validator(passwordBox);
    passwordBox->setValidator(validator_);
    // A screen reader hears that a character was typed, never which.
    toolkit::keepPasswordsFromAssistiveTechnology();
    // The longest password the box takes is the password rule's.
    passwordBox->setMaxLength(static_cast<int>(cipher::kLongestPassword));
}

// The controls' events to their handlers, by way of the plumbing of ControlEvents.
void TransformDialog::routeEvents()
{
    fileNameDragging_ = std::make_unique<dialogs::TextBoxDragging>(
        *filenamebox, mode_ == Mode::Decode,
        [this](QWidget* Source, float X, float Y) { filenamebox_DragDrop(Source, X, Y); },
        [this](QWidget* Source, float X, float Y, std::int16_t State) {
            filenamebox_DragOver(Source, X, Y, State);
        });
    fileNameDragging_->setManyDropped([this](const QStringList& files) { openManyFiles(files); });
    fileNameDragging_->onFileDropped([this](const std::filesystem::path& file) { takeFile(file); });
    for (QWidget* control : {static_cast<QWidget*>(filenamebox), static_cast<QWidget*>(passwordBox),
                             static_cast<QWidget*>(ok), static_cast<QWidget*>(Browse),
                             static_cast<QWidget*>(QUIT)}) {
        control->installEventFilter(this);
    }

    connect(Browse, &QPushButton::clicked, this, &TransformDialog::Browse_Click);
    connect(ok, &QPushButton::clicked, this, &TransformDialog::ok_Click);
    connect(QUIT, &QPushButton::clicked, this, &TransformDialog::QUIT_Click);
    connect(passwordBox, &QLineEdit::textChanged, this, &TransformDialog::raisePasswordChange);
    connect(passwordBox, &QLineEdit::inputRejected, this, &TransformDialog::passwordRefused);
    connect(filenamebox, &QLineEdit::textChanged, this, &TransformDialog::nameWindowForFile);
    // A name the user types is taken as typed, even where it reads as the one given.
    connect(filenamebox, &QLineEdit::textEdited, this, [this] {
        givenFile_.clear();
        givenName_.clear();
        nameWindowForFile();
    });
}

// Where the window opens: the Encode dialog at a fixed place, the Decode dialog centred; either
// moved inside the screen where it would not fit there.
void TransformDialog::placeOnScreen()
{
    if (mode_ == Mode::Encode) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            toolkit::placeOnScreen(*this, screen->geometry().topLeft() + kEncodeOpensAt);
        }
    } else {
        toolkit::centreOnScreen(*this);
    }
}

TransformDialog::~TransformDialog()
{
    std::erase(liveDialogs(), this);
    cipher::wipeSecret(pwd);
}

bool TransformDialog::runInProgress() const
{
    return run_ != nullptr;
}

void TransformDialog::endEveryRun()
{
    const std::vector<TransformDialog*> dialogs = liveDialogs();
    for (TransformDialog* d : dialogs) {
        d->ending_ = true;
        if (d->run_) {
            d->run_->stop(rewrite::StopRequest::PutBack);
        }
    }
    for (TransformDialog* d : dialogs) {
        if (d->run_) {
            d->run_->waitUntilEnded();   // the file is back (or the error says how far it is not)
        } else if (d->isVisible()) {
            d->reject();
        }
    }
}

void TransformDialog::setFileName(const QString& name)
{
    givenFile_.clear();
    givenName_ = name;
    filenamebox->setText(name);
    nameWindowForFile();
    passwordBox->setFocus();
}

void TransformDialog::setFile(const std::filesystem::path& file)
{
    takeFile(file);
    passwordBox->setFocus();
}

void TransformDialog::takeFile(const std::filesystem::path& file)
{
    givenFile_ = file;
    givenName_ = toolkit::displayName(file);
    filenamebox->setText(givenName_);
    nameWindowForFile();
}

std::filesystem::path TransformDialog::namedFile() const
{
    const QString name = filenamebox->text();
    if (!givenFile_.empty() && name == givenName_) {
        return givenFile_;
    }
    return toolkit::pathFromText(name);
}

void TransformDialog::nameWindowForFile()
{
    const bool forGivenFile = !givenName_.isEmpty() && filenamebox->text() == givenName_;
    const QString name = forGivenFile ? dialogs::windowNameForFile(windowTitle(), givenName_) : QString();
    if (accessibleName() != name) {
        setAccessibleName(name);   // empty: the caption
    }
}

void TransformDialog::setTransformOptions(rewrite::TransformOptions options)
{
    transformOptions_ = std::move(options);
}

// ---- handlers ---------------------------------------------------------------------------------

void TransformDialog::Browse_Click()
{
    cmdlg.DialogTitle = dialogs::browseTitle();
    cmdlg.setFileName(filenamebox->text());   // it opens in the folder of the name typed
    cmdlg.setAllowMany(true);
    cmdlg.ShowOpen();
    if (cmdlg.FileNames().size() > 1) {
        openManyFiles(cmdlg.FileNames());
        return;
    }
    const QString chosen = cmdlg.FileName();
    if (!chosen.isEmpty()) {
        filenamebox->setText(chosen);
    }
}

// Several files chosen or dropped together, or a folder dropped: the window for many files takes
// them, leaning the way of this dialog, and this dialog closes.
void TransformDialog::openManyFiles(const QStringList& files)
{
    auto* window = new dialogs::ManyFilesWindow(files, mode_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->activateWindow();
    reject();
}

void TransformDialog::ok_Click()
{
    if (!fileNamePassesExistenceTest() || !choosesWhereToWrite() || !takePassword() || !goesOnDespiteDoubts() ||
        !passwordConfirmed()) {
        return;
    }
    fname = filenamebox->text();
    showStatus({dialogs::writingFileStatus(), {}});

    const QPointer<TransformDialog> alive(this);
    toolkit::MessageBox::show(dialogs::waitPrompt(mode_), toolkit::kInformation, dialogs::waitTitle(mode_), this);
    if (!alive) {
        return;
    }
    if (ending_) {
        // The program ended while the box was up: the file is left as it is.
        cipher::wipeSecret(pwd);
        reject();
        return;
    }

    const std::optional<dialogs::StatusLine> untold = transform();
    if (!alive) {
        return;
    }
    if (untold) {
        showStatus(*untold);
        if (ending_) {
            reject();
        }
        return;
    }

    showStatus(dialogs::fileWrittenStatus(saveAs_ ? saveAsName_ : filenamebox->text()));
    // Told before the window goes, which would take the line with it: a screen reader reads the
    // line from the label when it comes to speak it, so with one listening the window stays as
    // long as the line takes to speak slowly, taking no input but a key, which closes it at once.
    // Nothing moves the focus meanwhile: a screen reader would speak the control that takes it,
    // in front of the line or instead of it.
    sl->announceNow();
    toolkit::beep();
    if (QAccessible::isActive()) {
        closing_ = true;
        // A screen reader says where the line is before the line itself (Orca: the window's name,
        // "Status Bar panel", "notification"): all of it is to be heard. Precise: a coarse timer
        // may fire a little early, before the line has had its time.
        const auto* frame = findChild<QGroupBox*>(QStringLiteral("sbar"));
        const QString said = QStringList{accessibleName().isEmpty() ? windowTitle() : accessibleName(),
                                         frame ? frame->title() : QString(), QStringLiteral("notification"),
                                         sl->spokenLine()}
                                 .join(QLatin1Char(' '));
        QTimer::singleShot(dialogs::timeToSpeakMs(said, kLongestToldBeforeClosingMs), Qt::PreciseTimer, this,
                           [this] { closeAfterTelling(); });
        return;
    }
    ok->setEnabled(false);
    accept();
}

void TransformDialog::closeAfterTelling()
{
    if (!closing_) {
        return;
    }
    closing_ = false;
    accept();
    // Once the window is gone, so that disabling it moves the focus nowhere that is heard.
    ok->setEnabled(false);
}

// The existence test: the name taken literally, ordinary visible files only. When nothing is there
// the status line says so, and the name is cleared and takes the focus; when something else is
// there (a folder, a hidden file) the line says what it is, and the name stays, selected, with the
// focus, to be corrected.
bool TransformDialog::fileNamePassesExistenceTest()
{
    platform::EntryKind kind = platform::EntryKind::Nothing;
    try {
        fpath_ = namedFile();
        kind = platform::entryKind(fpath_);
    } catch (const std::exception&) {
        // The name cannot even be spelled as a path (a lone surrogate, say).
        showStatus(dialogs::unusableNameStatus());
        return false;
    }
    if (kind == platform::EntryKind::OrdinaryFile) {
        // A link named here is followed, as the person named it: the look and the run open what it
        // names, and follow no link after that (one put in its place is refused).
        std::error_code ec;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(fpath_, ec))) {
            if (std::filesystem::path real = std::filesystem::canonical(fpath_, ec); !ec) {
                fpath_ = std::move(real);
            }
        }
        return true;
    }
    showStatus({dialogs::entryRefusedStatus(kind), {}});
    if (kind == platform::EntryKind::Nothing) {
        filenamebox->setText(QString());
    } else {
        filenamebox->selectAll();
    }
    filenamebox->setFocus();
    return false;
}

// A file that cannot be rewritten in place (a read-only medium, no write permission): the dialog
// says so and offers to save the result elsewhere, in a new file chosen in the Save As dialog
// (from the Documents folder, with the file's name). False, with the status line saying that
// nothing was done, unless a new file was chosen. A file that can be written goes on as ever.
bool TransformDialog::choosesWhereToWrite()
{
    saveAs_.reset();
    saveAsName_.clear();
    replaceSaveAs_ = false;
    const std::optional<std::string> why = platform::whyNotWritable(fpath_);
    if (!why) {
        return true;
    }
    const QPointer<TransformDialog> alive(this);
    const toolkit::Answer answer = toolkit::MessageBox::ask(
        dialogs::cannotRewriteQuestion(mode_, filenamebox->text(), *why), toolkit::kYesNo + toolkit::kQuestion,
        dialogs::waitTitle(mode_), this);
    if (!alive) {
        return false;
    }
    if (ending_) {
        reject();
        return false;
    }
    QString chosen;
    if (answer == toolkit::Answer::Yes) {
        toolkit::FileSaveDialog saveAs(this);
        saveAs.DialogTitle = dialogs::saveResultTitle(mode_);
        saveAs.setFileName(toolkit::displayName(fpath_.filename()));
        saveAs.ShowSave();
        if (!alive) {
            return false;
        }
        if (ending_) {
            reject();
            return false;
        }
        chosen = saveAs.FileName();
    }
    if (chosen.isEmpty()) {
        showStatus({dialogs::notSavedStatus(mode_), {}});
        return false;
    }
    try {
        saveAs_ = toolkit::pathFromText(chosen);
    } catch (const std::exception&) {
        showStatus(dialogs::unusableNameStatus());
        return false;
    }
    saveAsName_ = chosen;
    std::error_code ec;
    replaceSaveAs_ = std::filesystem::exists(*saveAs_, ec);
    return true;
}

// The password box's text as the password's bytes, into pwd; false, with the reason shown, when
// they cannot be had.
bool TransformDialog::takePassword()
{
    std::string typed = passwordBox->text().toStdString();
    cipher::PasswordProblem problem = cipher::PasswordProblem::None;
    std::optional<std::string> bytes = cipher::passwordKeyBytes(typed, problem);
    cipher::wipeSecret(typed);
    if (!bytes) {
        showStatus({tr("File unchanged: %1").arg(QString::fromStdString(cipher::describe(problem))), {}});
        return false;
    }
    pwd = *bytes;
    cipher::wipeSecret(*bytes);
    return true;
}

// The look before the rewrite: where what the file is, and what the password would make of it,
// look wrong for what was asked, the user is asked whether to go on (No is the default). False,
// with the password dropped, the status line saying nothing was done and the focus on what is likely
// to change, unless the answer is Yes.
bool TransformDialog::goesOnDespiteDoubts()
{
    const QString name = filenamebox->text();
    const look::Look seen =
        look::lookBeforeRewrite(fpath_, pwd, mode_,
                                   transformOptions_.journalStore);
    if (seen.doubt == look::Doubt::None) {
        return true;
    }
    const QPointer<TransformDialog> alive(this);
    const toolkit::Answer answer = toolkit::MessageBox::ask(
        dialogs::doubtQuestion(seen.doubt, mode_, QFileInfo(name).fileName(),
                               seen.doubt == look::Doubt::RestDoesNotDecode ? seen.after.name : seen.now.name),
        toolkit::kYesNo + toolkit::kQuestion + toolkit::kDefaultButton2, dialogs::waitTitle(mode_), this);
    if (!alive) {
        return false;
    }
    if (answer == toolkit::Answer::Yes && !ending_) {
        return true;
    }
    cipher::wipeSecret(pwd);
    if (ending_) {
        // The program ended while the question was up: the file is left as it is.
        reject();
        return false;
    }
    showStatus({dialogs::notRewrittenStatus(mode_), {}});
    // Ready for what is likely to change: the password, where it may be wrong; otherwise the file.
    const bool passwordInDoubt =
        seen.doubt == look::Doubt::PasswordMayBeWrong || seen.doubt == look::Doubt::RestDoesNotDecode;
    QLineEdit* again = passwordInDoubt ? passwordBox : filenamebox;
    again->selectAll();
    again->setFocus();
    return false;
}

// Encode asks for the password again: a typo in the one box would leave a file that only the typo
// decodes. (Decode is not asked: a wrong password there is undone by decoding with it again.)
// False, with the password dropped and the status line saying that nothing was done, unless the
// same password was typed again; after another one the password box is ready to be typed anew.
bool TransformDialog::passwordConfirmed()
{
    if (mode_ != Mode::Encode) {
        return true;
    }
    const QPointer<TransformDialog> alive(this);
    const dialogs::Confirmation answer =
        dialogs::PasswordConfirmation::ask(passwordBox->text(), dialogs::waitTitle(mode_), this);
    if (!alive) {
        return false;
    }
    if (answer == dialogs::Confirmation::Same && !ending_) {
        return true;
    }
    cipher::wipeSecret(pwd);
    if (ending_) {
        // The program ended while the box was up: the file is left as it is.
        reject();
        return false;
    }
    if (answer == dialogs::Confirmation::Different) {
        showStatus({dialogs::passwordsDifferStatus(), {}});
        passwordBox->selectAll();
        passwordBox->setFocus();
    } else {
        showStatus({dialogs::notRewrittenStatus(mode_), {}});
    }
    return false;
}

// Runs the transformation of fname with pwd on a worker thread, while this thread keeps the
// window painted, shows the progress of a long run and takes the request to stop it. The dialog's
// own controls take no input meanwhile, but for the ways to stop (refuseDuringRun).
std::optional<dialogs::StatusLine> TransformDialog::transform()
{
    // The file that passed the existence test (ok_Click).
    const std::filesystem::path path = fpath_;

    rewrite::TransformOptions options = transformOptions_;
    options.kind = mode_ == Mode::Encode ? rewrite::RunKind::Encode : rewrite::RunKind::Decode;
    // Told on the worker's thread; shown at once on the window's, and kept in front of the progress.
    // That an earlier run had ended is read once the worker is done.
    const auto hadEnded = std::make_shared<std::optional<rewrite::RunKind>>();
    options.notice = [this, file = fname, also = transformOptions_.notice, hadEnded](const rewrite::Notice& notice) {
        if (notice.kind == rewrite::Notice::Kind::EarlierRunEnded) {
            *hadEnded = notice.earlierRun;
        }
        const dialogs::StatusLine line = dialogs::engineNotice(dialogs::noticeText(notice), file);
        QMetaObject::invokeMethod(this, [this, line] {
            notice_ = line;
            showStatus(line);
        }, Qt::QueuedConnection);
        if (also) {
            also(notice);
        }
    };
    notice_ = {};
    std::exception_ptr failure;
    std::optional<rewrite::RunKind> finishedEarlierRun;
    {
        const WaitCursor waiting;
        // Into the new file chosen, where the file cannot be rewritten in place.
        const auto run = saveAs_ ? std::make_unique<dialogs::EngineRun>(path, *saveAs_, replaceSaveAs_, pwd,
                                                                         std::move(options))
                                 : std::make_unique<dialogs::EngineRun>(path, pwd, std::move(options));
        run_ = run.get();
        failure = run->run([this] { showProgress(); }, kProgressTickMs);
        finishedEarlierRun = run->finishedEarlierRun();
        run_ = nullptr;
    }
    // The worker had the password to itself; it is done with it now.
    cipher::wipeSecret(pwd);
    if (failure) {
        return dialogs::failureStatus(failure, mode_);
    }
    if (finishedEarlierRun) {
        // Not what was asked: the dialog stays open and says what the file is now.
        return dialogs::StatusLine{dialogs::earlierRunFinished(*finishedEarlierRun, mode_), {}};
    }
    if (*hadEnded) {
        // What was asked, but not what a person who came to let that run finish expects: said, and
        // the dialog stays open.
        return dialogs::StatusLine{dialogs::earlierRunHadEnded(**hadEnded, mode_), {}};
    }
    return std::nullopt;
}

// From half a second into a run: the share done and the size, after the usual text.
void TransformDialog::showProgress()
{
    if (!run_ || run_->elapsedMs() < kProgressAfterMs) {
        return;
    }
    const std::uint64_t total = run_->total();
    if (total == 0) {
        return;
    }
    const std::uint64_t done = std::min<std::uint64_t>(run_->done(), total);
    const auto percent = static_cast<int>(done * 100 / total);
    const QString size =
        locale().formattedDataSize(static_cast<qint64>(total), 1, QLocale::DataSizeIecFormat);
    const dialogs::StatusLine line = notice_.text.isEmpty()
                                         ? dialogs::StatusLine{dialogs::writingProgressStatus(percent, size), {}}
                                         : dialogs::noticeProgressStatus(notice_, percent, size);
    // Progress is shown, not spoken: a screen reader would be speaking it all the while.
    if (sl->line() != line.text) {
        sl->setLine(line.text, line.shortenable);
    }
}

void TransformDialog::showStatus(const dialogs::StatusLine& line)
{
    sl->setLine(line.text, line.shortenable);
    sl->setSpoken(line.spoken);
    sl->announceSoon();
}

// The box refused a typed or pasted text whole for a character outside Windows-1252 (not one
// beyond its length limit, which it cuts off as the password rule says): the status line says
// why nothing changed.
void TransformDialog::passwordRefused()
{
    if (validator_->refusals() != refusalsShown_) {
        refusalsShown_ = validator_->refusals();
        showStatus({dialogs::refusedCharacterStatus(), {}});
    }
}

// EXIT, Escape and the close box during a run: the run stops and the file is put back.
void TransformDialog::stopRun()
{
    if (run_) {
        run_->stop(rewrite::StopRequest::PutBack);
    }
}

void TransformDialog::QUIT_Click()
{
    if (run_) {
        stopRun();
        return;
    }
    reject();
}

void TransformDialog::etxtpwd_Change()
{
    passwordChange();
}

void TransformDialog::txtpwd_Change()
{
    passwordChange();
}

void TransformDialog::etxtpwd_KeyPress(std::int16_t& KeyAscii)
{
    passwordKeyPress(KeyAscii);
}

void TransformDialog::txtpwd_KeyPress(std::int16_t& KeyAscii)
{
    passwordKeyPress(KeyAscii);
}

void TransformDialog::etxtpwd_LostFocus()
{
    passwordLostFocus();
}

void TransformDialog::txtpwd_LostFocus()
{
    passwordLostFocus();
}

void TransformDialog::passwordChange()
{
    showStatus({});
    if (static_cast<std::size_t>(passwordBox->text().size()) >= cipher::kShortestPassword) {
        ok->setEnabled(true);
    } else {
        ok->setEnabled(false);
        showStatus({dialogs::shortPasswordStatus(), {}});
    }
}

void TransformDialog::passwordKeyPress(std::int16_t& KeyAscii)
{
    // Enter moves on as Tab does; the key itself is dropped, so it presses no button.
    if (KeyAscii == 13) {
        toolkit::sendKeys(QStringLiteral("{TAB}"));
        KeyAscii = 0;
    }
}

void TransformDialog::passwordLostFocus()
{
    if (busy) {
        return;
    }
    if (!filenamebox->text().isEmpty()) {
        return;
    }
    busy = true;
    filenamebox->setFocus();
    showStatus({dialogs::fileNameRequiredStatus(), {}});
    const QPointer<TransformDialog> alive(this);
    toolkit::doEvents();
    if (alive) {
        busy = false;
    }
}

void TransformDialog::filenamebox_DragDrop(QWidget* Source, float /*X*/, float /*Y*/)
{
    filenamebox->setText(defaultValueText(Source));
}

void TransformDialog::filenamebox_DragOver(QWidget* Source, float /*X*/, float /*Y*/,
                                           std::int16_t /*State*/)
{
    filenamebox->setText(defaultValueText(Source));
}

// ---- event routing ----------------------------------------------------------------------------

void TransformDialog::raisePasswordChange()
{
    if (mode_ == Mode::Encode) {
        etxtpwd_Change();
    } else {
        txtpwd_Change();
    }
}

void TransformDialog::raisePasswordKeyPress(std::int16_t& KeyAscii)
{
    if (mode_ == Mode::Encode) {
        etxtpwd_KeyPress(KeyAscii);
    } else {
        txtpwd_KeyPress(KeyAscii);
    }
}

void TransformDialog::raisePasswordLostFocus()
{
    // A dialog that has closed meanwhile has nothing to report.
    if (!isVisible()) {
        return;
    }
    if (mode_ == Mode::Encode) {
        etxtpwd_LostFocus();
    } else {
        txtpwd_LostFocus();
    }
}

bool TransformDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Closing after a completed run, once its line has been told: any key closes it at once.
    if (closing_ && event->type() == QEvent::KeyPress) {
        closeAfterTelling();
        return true;
    }
    // While a run is in progress the controls take no input, but Escape passes on to the dialog
    // (keyPressEvent), where it stops the run; EXIT takes its clicks, which stop the run too.
    if ((closing_ || (run_ && watched != QUIT)) && dialogs::refuseDuringRun(event)) {
        return true;
    }
    if (swallowPressOn_ && (event->type() == QEvent::MouseButtonPress ||
                            event->type() == QEvent::MouseButtonDblClick)) {
        const bool swallow = watched == swallowPressOn_;
        swallowPressOn_ = nullptr;
        if (swallow) {
            return true;
        }
    }
    if (watched == passwordBox) {
        return filterPasswordBox(event);
    }
    if (watched == filenamebox) {
        return fileNameDragging_->filter(event);
    }
    return QDialog::eventFilter(watched, event);
}

bool TransformDialog::filterPasswordBox(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return dialogs::emulateKeyPress(*passwordBox, *static_cast<QKeyEvent*>(event),
                                        [this](std::int16_t& KeyAscii) { raisePasswordKeyPress(KeyAscii); });
    case QEvent::FocusOut: {
        // Switching to another application or opening a popup does not move the focus within
        // the dialog. Otherwise the handler runs now, before anything that follows the loss of
        // focus: a quick click's release, the click's handler.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
            return false;
        }
        const QPointer<QWidget> takenBy = QApplication::focusWidget();
        const QPointer<TransformDialog> alive(this);
        raisePasswordLostFocus();
        // A mouse press took the focus, and the handler sent it on elsewhere: the press, which
        // is delivered after this, ends there and does not press the control it landed on.
        if (alive && reason == Qt::MouseFocusReason && takenBy &&
            QApplication::focusWidget() != takenBy) {
            swallowPressOn_ = takenBy;
        }
        return false;
    }
    default:
        return false;
    }
}

void TransformDialog::keyPressEvent(QKeyEvent* event)
{
    if (closing_) {
        closeAfterTelling();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // No button is a default button: Enter presses only a button that has the focus.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->isEnabled() && (!run_ || button == QUIT)) {
            button->click();
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        // None is a cancel button either: Escape does nothing, but stop a run in progress.
        stopRun();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TransformDialog::closeEvent(QCloseEvent* event)
{
    closing_ = false;   // closed before its line was told in full: it goes now
    // The close box during a run stops it and puts the file back; the window stays, to say so.
    if (run_) {
        stopRun();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
