#pragma once
// The controls of a real window, for the widget tests: found by their names, and whether the texts
// they show fit inside them.

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace testsupport {

// A control of a window by its name; a test without it cannot go on.
template <typename T>
T* child(const QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no control %s of the kind asked for in %s", name, qPrintable(window.objectName()));
    }
    return found;
}

// Every control of `window` that cuts off the text it shows, one line each naming the control,
// the room the text needs and the room it has, and the face it is shown in. Looks at labels, at
// buttons (whose captions keep clear of their borders), at frames' titles and at any control
// with a "caption" property. Text lines are single lines: nothing here wraps.
inline QStringList textsThatDoNotFit(const QWidget& window)
{
    QStringList cut;
    const auto check = [&cut](const QWidget& control, const QString& text, QSize room) {
        if (text.isEmpty()) {
            return;
        }
        const QFontMetrics metrics(control.font());
        const QSize needed(metrics.horizontalAdvance(text), metrics.height());
        if (needed.width() > room.width() || needed.height() > room.height()) {
            cut << QStringLiteral("%1 \"%2\": needs %3 x %4, has %5 x %6 (%7, %8 pt)")
                       .arg(control.objectName(), text)
                       .arg(needed.width()).arg(needed.height())
                       .arg(room.width()).arg(room.height())
                       .arg(QFontInfo(control.font()).family())
                       .arg(control.font().pointSizeF());
        }
    };
    // Room that a button's border takes on each side, and a button control's border and bevels.
    constexpr int kButtonBorder = 4;
    constexpr int kCaptionBorder = 3;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            check(*label, label->text(), label->contentsRect().size());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            QString shown = button->text();
            shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));   // the access key's mark
            check(*button, shown, button->size() - QSize(2 * kButtonBorder, 2 * kButtonBorder));
        } else if (const auto* frame = qobject_cast<const QGroupBox*>(control)) {
            check(*frame, frame->title(), QSize(frame->width() - 2 * kButtonBorder, frame->height()));
        } else if (const QVariant caption = control->property("caption"); caption.isValid()) {
            check(*control, caption.toString(), control->size() - QSize(2 * kCaptionBorder, 2 * kCaptionBorder));
        }
    }
    return cut;
}

} // namespace testsupport
