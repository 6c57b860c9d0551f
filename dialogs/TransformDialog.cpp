#include "dialogs/TransformDialog.h"

#include "ui_frmDecode.h"
#include "ui_frmencode.h"

#include "cipher/TransformFile.h"
#include "cipher/Windows1252.h"
#include "platform/FileExistence.h"
#include "toolkit/MessageBox.h"
#include "toolkit/System.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QUrl>
#include <QValidator>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

// Resources of a static library are registered by hand; this must stand outside any namespace.
static void initDialogResources()
{
    Q_INIT_RESOURCE(dialogs);
}

namespace {

// The file dialog's title, the same in both modes: 41 characters, four blanks before the name.
const QString kBrowseTitle = QStringLiteral("Select a file to Encode    Halvern 97 Pro");

const QString kShortPassword = QStringLiteral("You have a 3 Char password");
const QString kFileNameRequired = QStringLiteral("File Name is required.");
const QString kFileDoesNotExist = QStringLiteral("This file does not exist.");
const QString kWritingFile = QStringLiteral("Writting file Please WAIT......");
const QString kFileWrittenTo = QStringLiteral("File Written to ");

// Where the Encode dialog's client area opens, from the screen's top-left corner, every time.
constexpr QPoint kEncodeOpensAt(216, 250);

// Marks a drag of one of the dialog's own controls; the dragged control is the drag's source.
const QString kControlDragFormat = QStringLiteral("application/x-brindlemox-control");

// Drag-over state codes: the drag enters the box, leaves it, or passes over it.
constexpr std::int16_t kDragEnter = 0;
constexpr std::int16_t kDragLeave = 1;
constexpr std::int16_t kDragOver = 2;

// Refuses any character that Windows-1252 cannot hold, typed or pasted, since the password is
// keyed as Windows-1252 bytes.
class Windows1252Validator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& /*pos*/) const override
    {
        for (const char32_t c : input.toStdU32String()) {
            if (!cipher::toWindows1252(c)) {
                return Invalid;
            }
        }
        return Acceptable;
    }
};

// A control's default value as text: what a drop of it onto the file-name box writes there.
QString defaultValueText(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        return edit->text();
    }
    return control ? control->property("text").toString() : QString();
}

// The full path of the one local file that an outside drag (a file manager's) carries.
QString droppedLocalFile(const QMimeData* data)
{
    if (!data || !data->hasUrls()) {
        return {};
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
        return {};
    }
    return QDir::toNativeSeparators(urls.front().toLocalFile());
}

QWidget* draggedControl(const QDropEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(kControlDragFormat)) {
        return nullptr;
    }
    return qobject_cast<QWidget*>(event->source());
}

// Status texts are one line: a reason from the system never breaks the label.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void wipe(std::string& secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

} // namespace

TransformDialog::TransformDialog(Mode mode, QWidget* parent)
    : QDialog(parent), mode_(mode), cmdlg(this)
{
    initDialogResources();

    if (mode_ == Mode::Encode) {
        encodeUi_ = std::make_unique<Ui::frmencode>();
        encodeUi_->setupUi(this);
        filenamebox = encodeUi_->filenamebox;
        passwordBox = encodeUi_->etxtpwd;
        ok = encodeUi_->ok;
        QUIT = encodeUi_->QUIT;
        Browse = encodeUi_->Browse;
        sl = encodeUi_->sl;
    } else {
        decodeUi_ = std::make_unique<Ui::frmDecode>();
        decodeUi_->setupUi(this);
        filenamebox = decodeUi_->filenamebox;
        passwordBox = decodeUi_->txtpwd;
        ok = decodeUi_->ok;
        QUIT = decodeUi_->QUIT;
        Browse = decodeUi_->Browse;
        sl = decodeUi_->sl;
    }

    // A resizable frame with system menu, minimise and maximise buttons; no default button and
    // no cancel button (the definitions turn off every button's auto-default role).
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    passwordBox->setValidator(new Windows1252Validator(passwordBox));
    passwordBox->installEventFilter(this);
    filenamebox->installEventFilter(this);

    connect(Browse, &QPushButton::clicked, this, &TransformDialog::Browse_Click);
    connect(ok, &QPushButton::clicked, this, &TransformDialog::ok_Click);
    connect(QUIT, &QPushButton::clicked, this, &TransformDialog::QUIT_Click);
    connect(passwordBox, &QLineEdit::textChanged, this, &TransformDialog::raisePasswordChange);

    // Where the window opens: the Encode dialog at a fixed place, the Decode dialog centred.
    const QScreen* screen = QGuiApplication::primaryScreen();
    QRect client(QPoint(0, 0), size());
    if (screen) {
        if (mode_ == Mode::Encode) {
            client.moveTopLeft(screen->geometry().topLeft() + kEncodeOpensAt);
        } else {
            client.moveCenter(screen->geometry().center());
        }
    }
    setGeometry(client);

    filenamebox->setFocus();
}

TransformDialog::~TransformDialog()
{
    wipe(pwd);
}

void TransformDialog::setTransformOptions(cipher::TransformOptions options)
{
    transformOptions_ = std::move(options);
}

// ---- handlers ---------------------------------------------------------------------------------

void TransformDialog::Browse_Click()
{
    cmdlg.DialogTitle = kBrowseTitle;
    cmdlg.ShowOpen();
    const QString chosen = cmdlg.FileName();
    if (!chosen.isEmpty()) {
        filenamebox->setText(chosen);
    }
}

void TransformDialog::ok_Click()
{
    // The existence test: the name taken literally, ordinary visible files only.
    bool exists = false;
    try {
        exists = platform::ordinaryFileExists(std::filesystem::path(filenamebox->text().toStdU16String()));
    } catch (const std::exception&) {
        // The name cannot even be spelled as a path (a lone surrogate, say).
        sl->setText(tr("File unchanged: its name holds a character that cannot be used"));
        return;
    }
    if (!exists) {
        sl->setText(kFileDoesNotExist);
        filenamebox->setText(QString());
        filenamebox->setFocus();
        return;
    }

    const std::optional<std::string> bytes =
        cipher::utf8ToWindows1252(passwordBox->text().toStdString());
    if (!bytes) {
        sl->setText(tr("File unchanged: the password holds a character that cannot be used"));
        return;
    }
    pwd = *bytes;
    fname = filenamebox->text();
    sl->setText(kWritingFile);

    if (mode_ == Mode::Encode) {
        toolkit::MessageBox::show(QStringLiteral("Please wait for Encoder to Finish Write to file"),
                                  toolkit::kInformation, QStringLiteral("Encoder"), this);
    } else {
        toolkit::MessageBox::show(QStringLiteral("Please wait for Decoder to Finish Write to file"),
                                  toolkit::kInformation, QStringLiteral("Decoder"), this);
    }

    if (!transform()) {
        return;
    }

    sl->setText(kFileWrittenTo + filenamebox->text());
    toolkit::beep();
    ok->setEnabled(false);
    accept();
}

// Runs the transformation on fname with pwd. On failure the dialog stays as it is and sl tells,
// on one line, what became of the file and then why: the label shows one line and cuts what
// does not fit, so the state of the file comes first.
bool TransformDialog::transform()
{
    const QString done = mode_ == Mode::Encode ? tr("encoded") : tr("decoded");
    QString failure;
    try {
        const std::filesystem::path path(fname.toStdU16String());
        const WaitCursor waiting;
        cipher::TransformFile(path, pwd, transformOptions_);
        wipe(pwd);
        return true;
    } catch (const cipher::FileTransformError& e) {
        const QString reason = QString::fromStdString(e.reason());
        if (e.fileState() == cipher::FileTransformError::FileState::Unchanged) {
            failure = tr("File unchanged: it %1").arg(reason);
        } else {
            failure = tr("File partly %1 (first %2 bytes): it %3")
                          .arg(done)
                          .arg(e.transformedUpTo())
                          .arg(reason);
        }
    } catch (const std::invalid_argument&) {
        // Nothing is opened before the arguments are checked.
        failure = tr("File unchanged: the password cannot be used");
    } catch (const std::exception& e) {
        failure = tr("File may be partly %1: %2").arg(done, QString::fromStdString(e.what()));
    }
    wipe(pwd);
    sl->setText(oneLine(failure));
    return false;
}

void TransformDialog::QUIT_Click()
{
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
    sl->setText(QString());
    if (passwordBox->text().size() > 2) {
        ok->setEnabled(true);
    } else {
        ok->setEnabled(false);
        sl->setText(kShortPassword);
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
    sl->setText(kFileNameRequired);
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
    if (watched == passwordBox) {
        return filterPasswordBox(event);
    }
    if (watched == filenamebox) {
        return filterFileNameBox(event);
    }
    return QDialog::eventFilter(watched, event);
}

bool TransformDialog::filterPasswordBox(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        std::int16_t code = 0;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            code = 13;
        } else if (!key->text().isEmpty()) {
            code = static_cast<std::int16_t>(key->text().front().unicode());
        } else {
            return false;   // no character: no KeyPress
        }
        const std::int16_t typed = code;
        raisePasswordKeyPress(code);
        if (code == 0) {
            return true;    // discarded
        }
        if (code != typed) {
            passwordBox->insert(QString(QChar(static_cast<char16_t>(code))));
            return true;
        }
        return false;
    }
    case QEvent::FocusOut: {
        // Switching to another application or opening a popup does not move the focus within
        // the dialog. The handler runs once the focus has settled on its new control.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            QMetaObject::invokeMethod(this, &TransformDialog::raisePasswordLostFocus,
                                      Qt::QueuedConnection);
        }
        return false;
    }
    default:
        return false;
    }
}

bool TransformDialog::filterFileNameBox(QEvent* event)
{
    const bool decode = mode_ == Mode::Decode;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Automatic drag mode: a press drags the box itself and never reaches it as a click.
        if (decode && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (event->type() == QEvent::MouseButtonPress) {
                startAutomaticDrag();
            }
            return true;
        }
        return false;

    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (QWidget* source = draggedControl(drag)) {
            if (!decode) {
                drag->ignore();
                return true;
            }
            drag->acceptProposedAction();
            const bool entering = event->type() == QEvent::DragEnter;
            if (entering) {
                dragSource_ = source;
            }
            const QPointF at = drag->position();
            filenamebox_DragOver(source, static_cast<float>(at.x()), static_cast<float>(at.y()),
                                 entering ? kDragEnter : kDragOver);
            return true;
        }
        if (!droppedLocalFile(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
            return true;
        }
        if (decode) {
            drag->ignore();   // the Decode box takes only its own drags and files
            return true;
        }
        return false;
    }

    case QEvent::DragLeave:
        if (dragSource_) {
            const QPointer<QWidget> source = dragSource_;
            dragSource_ = nullptr;
            filenamebox_DragOver(source, 0.0F, 0.0F, kDragLeave);
            return true;
        }
        return decode;

    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        dragSource_ = nullptr;
        if (QWidget* source = draggedControl(drop)) {
            if (!decode) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            const QPointF at = drop->position();
            filenamebox_DragDrop(source, static_cast<float>(at.x()), static_cast<float>(at.y()));
            return true;
        }
        const QString file = droppedLocalFile(drop->mimeData());
        if (!file.isEmpty()) {
            drop->acceptProposedAction();
            filenamebox->setText(file);
            return true;
        }
        if (decode) {
            drop->ignore();
            return true;
        }
        return false;
    }

    default:
        return false;
    }
}

void TransformDialog::startAutomaticDrag()
{
    auto* drag = new QDrag(filenamebox);   // the box is the drag's source: the dragged control
    auto* data = new QMimeData;
    data->setData(kControlDragFormat, QByteArray());
    drag->setMimeData(data);

    // The pointer shows the box's drag icon until the button is released; no picture follows it.
    const QPixmap icon = QIcon(QStringLiteral(":/dialogs/filenamebox-drag.ico")).pixmap(32, 32);
    for (const Qt::DropAction action :
         {Qt::MoveAction, Qt::CopyAction, Qt::LinkAction, Qt::IgnoreAction}) {
        drag->setDragCursor(icon, action);
    }
    QPixmap nothing(1, 1);
    nothing.fill(Qt::transparent);
    drag->setPixmap(nothing);

    drag->exec(Qt::MoveAction);   // returns when the button is released; Qt deletes the drag
}

void TransformDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // No button is a default button: Enter presses only a button that has the focus.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->isEnabled()) {
            button->click();
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        // And none is a cancel button: Escape does nothing.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
