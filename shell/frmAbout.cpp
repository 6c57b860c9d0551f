#include "shell/frmAbout.h"

#include "platform/FileExistence.h"
#include "platform/ProgramStart.h"
#include "platform/Registry.h"
#include "shell/Brindlemox.h"
#include "shell/WindowLook.h"
#include "toolkit/MessageBox.h"
#include "toolkit/WindowFonts.h"
#include "toolkit/WindowPlacement.h"
#include "ui_frmAbout.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <QPushButton>

frmAbout::frmAbout(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::frmAbout>())
{
    shell::initResources();
    ui->setupUi(this);
    // The default dialog font, 8 points of MS Sans Serif or a face of its widths: the labels'
    // boxes hold their texts in no wider a face.
    toolkit::useInstalledFaces(*this);

    // A fixed dialog frame with neither minimise nor maximise button, and no button of its own in
    // the task bar (a tool window). It still ends the program when it is closed other than by OK.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_QuitOnClose, true);
    setFixedSize(size());
    setSizeGripEnabled(false);

    // OK is the default button: Enter presses it unless the focus is on System Info, which then
    // presses itself.
    ui->cmdOK->setDefault(true);
    ui->cmdOK->setAutoDefault(true);
    ui->cmdSysInfo->setAutoDefault(true);

    connect(ui->cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(ui->cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    Form_Load();
    markFocusOnPictures();
    ui->cmdOK->setFocus(Qt::OtherFocusReason);
    fitToScreen();
    toolkit::centreOnScreen(*this);
}

// On a screen too small for the window (a high scale on a small screen), the large picture gives
// up its lower part, and the window its right end, so that the whole window is on the screen, its
// title bar and its buttons with it. The picture keeps at least this much, and the window every
// letter of the description.
void frmAbout::fitToScreen()
{
    constexpr int kLeastPicture = 40;
    const QLabel& description = *ui->lblDescription;
    const int kLeastWidth = description.x() + description.contentsRect().left() +
                            QFontMetrics(description.font()).horizontalAdvance(description.text()) + 2;
    const QRect area = toolkit::freeScreenArea(*this);
    if (area.isEmpty()) {
        return;
    }
    const QMargins frame = toolkit::frameMargins(*this);
    QSize fitted = size();
    const int tooHigh = height() + frame.top() + frame.bottom() - area.height();
    if (tooHigh > 0) {
        const int cut = std::min(tooHigh, ui->Picture1->height() - kLeastPicture);
        ui->Picture1->resize(ui->Picture1->width(), ui->Picture1->height() - cut);
        for (QWidget* below : {static_cast<QWidget*>(ui->Line1_1), static_cast<QWidget*>(ui->Line1_0),
                               static_cast<QWidget*>(ui->cmdOK), static_cast<QWidget*>(ui->cmdSysInfo)}) {
            below->move(below->pos() - QPoint(0, cut));
        }
        fitted.rheight() -= cut;
    }
    const int tooWide = width() + frame.left() + frame.right() - area.width();
    if (tooWide > 0) {
        fitted.setWidth(std::max(kLeastWidth, width() - tooWide));
    }
    setFixedSize(fitted);
}

// The four pictures are Tab stops, so that a screen reader says what each shows; one that has the
// focus shows the focus mark over its picture, as a button does.
void frmAbout::markFocusOnPictures()
{
    for (QLabel* picture : {ui->picIcon, ui->Picture1, ui->Picture2, ui->Picture3}) {
        picture->installEventFilter(this);
    }
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    auto* picture = qobject_cast<QLabel*>(watched);
    if (!picture || event->type() != QEvent::Paint || !picture->hasFocus()) {
        return QDialog::eventFilter(watched, event);
    }
    // The picture as the label paints it, then the mark inside its border.
    static_cast<QObject*>(picture)->event(event);
    QPainter painter(picture);
    QStyleOptionFocusRect focus;
    focus.initFrom(picture);
    focus.rect = picture->contentsRect().adjusted(2, 2, -2, -2);
    focus.backgroundColor = picture->palette().color(QPalette::Window);
    picture->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, picture);
    return true;
}

frmAbout::~frmAbout() = default;

toolkit::TestHook<shell::SystemInfoServices()>& frmAbout::systemServicesTestHook()
{
    static toolkit::TestHook<shell::SystemInfoServices()> hook;
    return hook;
}

shell::SystemInfoServices frmAbout::systemServices()
{
    if (systemServicesTestHook()) {
        return systemServicesTestHook()();
    }
    return {&platform::hostRegistry(),
            [](const std::filesystem::path& path) { return platform::ordinaryFileExists(path); },
            [](const std::string& program, int show) { platform::startProgram(program, show); }};
}

void frmAbout::Form_Load()
{
    ui->lblDescription->setText(QStringLiteral("Description: Encodes and Decodes Files of any type"));
    ui->lblVersion->setText(QStringLiteral("Version: 1.0 Beta"));
}

void frmAbout::cmdOK_Click()
{
    // Unload this window, then show the main window in the same handler: the program does not
    // end in between, because the main window is up before control goes back to the event loop.
    close();
    auto* main = new Brindlemox;
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->show();
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}

void frmAbout::StartSysInfo()
{
    if (!shell::startSystemInfoViewer(systemServices())) {
        toolkit::MessageBox::show(QStringLiteral("System Information Is Unavailable At This Time"),
                                  toolkit::kOkOnly, QString(), this);
    }
}

void frmAbout::keyPressEvent(QKeyEvent* event)
{
    // Escape presses OK (it is the cancel button too), wherever the focus is.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        ui->cmdOK->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
