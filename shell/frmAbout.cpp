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
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>
#include <vector>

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

namespace {

// Room that a button keeps between its caption and its border on each side.
constexpr int kButtonBorder = 4;

// A control as the definition places it, before the window is shrunk.
struct PlacedControl {
    QWidget* control;
    QRect geometry;
    QFont font;
    QPixmap picture;   // null for a control that shows none
};

} // namespace

// On a screen too small for the window (a high scale on a small screen) the whole window shrinks
// as a picture of itself would: every box, its place, its picture and its text by one factor,
// so that the window, its title bar and its buttons are on the screen with nothing cut off. The
// pictures are drawn anew at their smaller size, for the screen's own pixels. A button keeps room
// for its caption inside its border, which does not shrink.
void frmAbout::fitToScreen()
{
    const QRect area = toolkit::freeScreenArea(*this);
    if (area.isEmpty()) {
        return;
    }
    const QMargins frame = toolkit::frameMargins(*this);
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    if (width() <= room.width() && height() <= room.height()) {
        return;
    }
    std::vector<PlacedControl> placed;
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const auto* label = qobject_cast<QLabel*>(control);
        placed.push_back({control, control->geometry(), control->font(), label ? label->pixmap() : QPixmap()});
    }
    const QSize whole = size();
    const QFont windowFont = font();
    const qreal pixelRatio = devicePixelRatioF();

    // Lays the window out at `factor`; returns the size it then needs.
    const auto layOut = [&](double factor) {
        // Edges, not sizes, are scaled, so that boxes that meet still meet.
        const auto scaled = [factor](int v) { return int(std::floor(v * factor)); };
        QSize needed(scaled(whole.width()), scaled(whole.height()));
        for (const PlacedControl& p : placed) {
            const QRect& g = p.geometry;
            QRect fitted(QPoint(scaled(g.left()), scaled(g.top())),
                         QPoint(std::max(scaled(g.left()), scaled(g.right() + 1) - 1),
                                std::max(scaled(g.top()), scaled(g.bottom() + 1) - 1)));
            QFont font = p.font;
            font.setPointSizeF(p.font.pointSizeF() * factor);
            p.control->setFont(font);
            if (auto* button = qobject_cast<QPushButton*>(p.control)) {
                const QFontMetrics metrics(font);
                QString caption = button->text();
                caption.remove(QLatin1Char('&'));
                fitted.setWidth(std::max(fitted.width(), metrics.horizontalAdvance(caption) + 2 * kButtonBorder));
                fitted.setHeight(std::max(fitted.height(), metrics.height() + 2 * kButtonBorder));
                needed = needed.expandedTo(QSize(fitted.right() + 1 + scaled(whole.width() - g.right() - 1),
                                                 fitted.bottom() + 1 + scaled(whole.height() - g.bottom() - 1)));
            }
            if (auto* picture = qobject_cast<QLabel*>(p.control); picture && !p.picture.isNull()) {
                const QSize shown(std::max(1, int(std::lround(p.picture.width() * factor * pixelRatio))),
                                  std::max(1, int(std::lround(p.picture.height() * factor * pixelRatio))));
                QPixmap smaller = p.picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                smaller.setDevicePixelRatio(pixelRatio);
                picture->setPixmap(smaller);
                if (picture == ui->picIcon) {
                    // Still sized to its picture, inside its border.
                    const int border = picture->frameWidth();
                    fitted.setSize(smaller.deviceIndependentSize().toSize() + QSize(2 * border, 2 * border));
                }
            }
            p.control->setGeometry(fitted);
        }
        QFont font = windowFont;
        font.setPointSizeF(windowFont.pointSizeF() * factor);
        setFont(font);
        return needed;
    };

    double factor = std::min(double(room.width()) / whole.width(), double(room.height()) / whole.height());
    QSize fitted = layOut(factor);
    // The buttons' borders, which do not shrink, may ask for a little more: shrink a little more.
    for (int round = 0; round < 4 && (fitted.width() > room.width() || fitted.height() > room.height()); ++round) {
        factor *= std::min(double(room.width()) / fitted.width(), double(room.height()) / fitted.height());
        fitted = layOut(factor);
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
