/*
 * Draws the main window's button control and turns its focus and mouse events into the GotFocus
 * and Click signals. The paint path works from the ten settings, in layers: background, border,
 * outer bevel, inner bevel, caption and focus rectangle, each inside the last. A mouse click
 * arrives in a fixed order. focusInEvent notes whether the focus came with the press.
 * mousePressEvent copies that into pressGaveFocus_. mouseReleaseEvent then emits Click with it.
 * The access key and assistive technology go through press() instead.
 */
#include "shell/Flarex20.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

// The values match the bevel settings' numbers: 0 none, 1 raised, 2 inset.
enum Bevel { kNone = 0, kRaised = 1, kInset = 2 };
constexpr int kSingleLine = 5;
constexpr int kDoubleLine = 6;

// One bevel of one pixel: light on the top and left, dark on the bottom and right when raised;
// the other way round when inset.
void drawBevel(QPainter& painter, const QRect& box, int bevel, const QColor& light, const QColor& dark)
{
    // Any other value, such as 0 or 3, draws nothing.
    if (bevel != kRaised && bevel != kInset) {
        return;
    }
    const QColor& topLeft = bevel == kRaised ? light : dark;
    const QColor& bottomRight = bevel == kRaised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(box.topLeft(), box.topRight());
    painter.drawLine(box.topLeft(), box.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomRight());
}

} // namespace

Flarex20::Flarex20(QWidget* parent) : QWidget(parent)
{
    shell::installAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Flarex20::setAccessKey(const QString& key)
{
    accessKey_.set(*this, key);
}

void Flarex20::press()
{
    // Read before setFocus, so it reflects the state the press started from.
    const bool gaining = !hasFocus();
    if (gaining) {
        setFocus(Qt::ShortcutFocusReason);
    }
    // Click(true) only when the focus was lacking and setFocus really moved it here. The focus-in
    // that this raises has emitted GotFocus first.
    emit Click(gaining && hasFocus());
}

QAccessible::Role Flarex20::accessibleRole() const
{
    // With the default settings PushEffect is 1, so the control is a push button.
    return setting(PushEffect) == 1 ? QAccessible::PushButton : QAccessible::Heading;
}

bool Flarex20::event(QEvent* event)
{
    // Handled ahead of QWidget::event, so the key press goes no further.
    if (accessKey_.pressedBy(*event)) {
        press();
        return true;
    }
    return QWidget::event(event);
}

void Flarex20::setCaption(const QString& caption)
{
    caption_ = caption;
    setAccessibleName(caption);
    update();
}

void Flarex20::setForeColor(const QColor& colour)
{
    foreColor_ = colour;
    update();
}

void Flarex20::setBackColor(const QColor& colour)
{
    backColor_ = colour;
    update();
}

void Flarex20::setTabStop(bool on)
{
    tabStop_ = on;
    // ClickFocus leaves the control out of the Tab chain, so only a click can focus it.
    setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

QString Flarex20::settings() const
{
    QStringList parts;
    // The default settings give "1,1,5,0,0,1,1,1,1,1".
    for (int value : settings_) {
        parts << QString::number(value);
    }
    return parts.join(QLatin1Char(','));
}

void Flarex20::setSettings(const QString& values)
{
    const QStringList parts = values.split(QLatin1Char(','));
    // Only the first ten parts count; extra parts are ignored. A missing or non-numeric part
    // leaves the old value: "2,x" sets the outer bevel to 2 and keeps the inner one.
    for (int i = 0; i < static_cast<int>(settings_.size()) && i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts[i].trimmed().toInt(&ok);
        if (ok) {
            settings_[i] = value;
        }
    }
    update();
}

QSize Flarex20::sizeHint() const
{
    // The caption's size plus 16 pixels in width and 10 in height for the border and bevels.
    const QSize text = fontMetrics().size(Qt::TextSingleLine, caption_);
    return text + QSize(16, 10);
}

void Flarex20::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    // The constructor set WA_OpaquePaintEvent, so the whole rectangle must be filled here.
    painter.fillRect(rect(), backColor_.isValid() ? backColor_ : colours.color(QPalette::Button));

    const bool pushable = setting(PushEffect) == 1;
    const bool pressed = pushable && down_;
    // Line and rectangle drawing include the right and bottom edges, hence the -1. A 100×30
    // control gives a box from 0,0 to 99,29.
    QRect box = rect().adjusted(0, 0, -1, -1);

    switch (setting(Border)) {
    case kSingleLine:
        painter.setPen(colours.color(QPalette::Shadow));
        painter.drawRect(box);
        // Each line drawn shrinks the box by one pixel on every side, so the next layer lies
        // inside it.
        box.adjust(1, 1, -1, -1);
        break;
    case kDoubleLine:
        // An engraved groove: a dark line with a light one just inside it.
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawRect(box);
        box.adjust(1, 1, -1, -1);
        painter.setPen(colours.color(QPalette::Light));
        painter.drawRect(box);
        box.adjust(1, 1, -1, -1);
        break;
    default:
        break;
    }

    // Pressing turns a raised bevel into an inset one.
    auto shown = [pressed](int bevel) { return pressed && bevel == kRaised ? int(kInset) : bevel; };
    drawBevel(painter, box, shown(setting(OuterBevel)), colours.color(QPalette::Light),
              colours.color(QPalette::Shadow));
    // The box shrinks only when this bevel's setting is not none.
    if (setting(OuterBevel) != kNone) {
        box.adjust(1, 1, -1, -1);
    }
    drawBevel(painter, box, shown(setting(InnerBevel)), colours.color(QPalette::Midlight),
              colours.color(QPalette::Dark));
    if (setting(InnerBevel) != kNone) {
        box.adjust(1, 1, -1, -1);
    }

    painter.setFont(font());
    painter.setPen(foreColor_);
    // While pressed, the caption moves one pixel right and down, so it appears to sink with the
    // bevel.
    const QRect textBox = pressed ? box.translated(1, 1) : box;
    // While Alt is held the access key's letter is underlined.
    const QString cue = shell::accessKeysShown() ? shell::accessKeyCaption(caption_, accessKey()) : QString();
    if (cue.isEmpty()) {
        painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, caption_);
    } else {
        painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, cue);
    }

    // A flat name plate (PushEffect 0) never shows a focus rectangle.
    if (pushable && hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = box.adjusted(2, 2, -1, -1);
        focus.backgroundColor = backColor_.isValid() ? backColor_ : colours.color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void Flarex20::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
    // The window becoming active again hands the focus back to the control that had it; that is
    // no new gain of the focus, and treating it as one would reopen a dialog the moment it closed.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        // A mouse press gives the focus just before the press itself arrives.
        focusFromPress_ = event->reason() == Qt::MouseFocusReason;
        emit GotFocus();
    }
}

void Flarex20::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Losing the focus mid-press cancels the press, so the next release emits no Click.
    down_ = false;
    focusFromPress_ = false;
    update();
}

void Flarex20::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        down_ = true;
        // Remembered for the release. focusFromPress_ is then cleared, so a later press that
        // brings no new focus reports false.
        pressGaveFocus_ = focusFromPress_;
        update();
    }
    focusFromPress_ = false;
    QWidget::mousePressEvent(event);
}

void Flarex20::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release that ends a press begun on this control counts.
    if (event->button() == Qt::LeftButton && down_) {
        down_ = false;
        update();
        // A release outside the control cancels the click.
        if (rect().contains(event->position().toPoint())) {
            emit Click(pressGaveFocus_);
        }
    }
    QWidget::mouseReleaseEvent(event);
}
