#include "shell/Brindlemox.h"

#include "dialogs/TransformDialog.h"
#include "shell/MakerAddress.h"
#include "shell/WindowLook.h"
#include "shell/onpenlink.h"
#include "toolkit/WindowFonts.h"
#include "toolkit/WindowPlacement.h"
#include "ui_Brindlemox.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QRegularExpression>

namespace {

// To assistive technology the main window is a window (a frame on AT-SPI), as every top-level
// window of an application is; Qt takes a plain widget for a filler.
QAccessibleInterface* mainWindowFactory(const QString& className, QObject* object)
{
    // Asked for each class of the object from the most derived up: answer for this one only.
    if (object && className == QLatin1String(Brindlemox::staticMetaObject.className())) {
        if (auto* window = qobject_cast<Brindlemox*>(object)) {
            return new QAccessibleWidget(window, QAccessible::Window);
        }
    }
    return nullptr;
}

} // namespace

Brindlemox::Brindlemox(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Brindlemox>())
{
    shell::initResources();
    static const bool accessible = (QAccessible::installFactory(mainWindowFactory), true);
    (void)accessible;
    ui->setupUi(this);

    // Resizable, with system menu and minimise button, but no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // Designer takes whole points only.
    QFont banner = ui->Flarex201->font();
    banner.setPointSizeF(13.5);
    ui->Flarex201->setFont(banner);
    QFont notice = ui->Label2->font();
    notice.setPointSizeF(9.75);
    ui->Label2->setFont(notice);
    // MS Serif and MS Sans Serif, or the faces of their widths.
    toolkit::useInstalledFaces(*this);

    ui->Label1->setText(makerAddressCaption(makerAddress()));
    ui->Label1->setCursor(shell::cursorFromFile(QString::fromLatin1(shell::kPointingHand)));
    connect(ui->Label1, &LinkLabel::Click, this, &Brindlemox::Label1_Click);

    // The dialogs open once the click that gave the focus has been handled.
    connect(ui->ub1, &Flarex20::GotFocus, this, &Brindlemox::ub1_GotFocus, Qt::QueuedConnection);
    connect(ui->ub2, &Flarex20::GotFocus, this, &Brindlemox::ub2_GotFocus, Qt::QueuedConnection);
    connect(ui->ub1, &Flarex20::Click, this, &Brindlemox::ub1_Click, Qt::QueuedConnection);
    connect(ui->ub2, &Flarex20::Click, this, &Brindlemox::ub2_Click, Qt::QueuedConnection);

    // The banner holds the focus when the window opens, so no dialog opens by itself.
    ui->Flarex201->setFocus(Qt::OtherFocusReason);
    toolkit::centreOnScreen(*this);
}

Brindlemox::~Brindlemox() = default;

QString Brindlemox::makerAddress()
{
    return QString::fromUtf8(shell::kMakerAddress);
}

QString Brindlemox::makerAddressCaption(const QString& address)
{
    QString caption = address;
    caption.remove(QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://")));
    while (caption.endsWith(QLatin1Char('/'))) {
        caption.chop(1);
    }
    return caption.toUpper();
}

void Brindlemox::ub1_GotFocus()
{
    showDialog(TransformDialog::Mode::Encode);
}

void Brindlemox::ub2_GotFocus()
{
    showDialog(TransformDialog::Mode::Decode);
}

// A click on the button that has the focus already raises no GotFocus: it opens the dialog here.
// (The focus coming back when a dialog closes is no click, and opens nothing.)
void Brindlemox::ub1_Click(bool gotFocus)
{
    if (!gotFocus) {
        showDialog(TransformDialog::Mode::Encode);
    }
}

void Brindlemox::ub2_Click(bool gotFocus)
{
    if (!gotFocus) {
        showDialog(TransformDialog::Mode::Decode);
    }
}

void Brindlemox::showDialog(dialogs::DialogMode mode)
{
    // Built afresh for every showing, in the initial state of its definition.
    TransformDialog dialog(mode, this);
    openDialog_ = &dialog;
    dialog.exec();
    openDialog_ = nullptr;
    if (closeWhenDialogCloses_) {
        close();
    }
}

void Brindlemox::closeEvent(QCloseEvent* event)
{
    // The program ends with this window. A dialog that is up goes first: a run in it stops and
    // puts its file back (this waits for that), the dialog closes, and then this window does.
    if (openDialog_) {
        closeWhenDialogCloses_ = true;
        TransformDialog::endEveryRun();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void Brindlemox::Label1_Click()
{
    // A fresh launcher for each click; it goes when the click has been handled.
    const auto link = std::make_unique<onpenlink>();
    link->ExecuteLink(makerAddress(), 1 /* SW_SHOWNORMAL */, QString());
}
