#include "dialogs/StatusLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>

namespace dialogs {

namespace {

// The label: its name and its description are the whole line, which it may show shortened.
class StatusLabelAccessible final : public QAccessibleWidget {
public:
    explicit StatusLabelAccessible(StatusLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text which) const override
    {
        const auto* label = static_cast<const StatusLabel*>(widget());
        switch (which) {
        case QAccessible::Name:
        case QAccessible::Description:
            // The description is the same whole line; a screen reader does not repeat it.
            return label->spokenLine();
        default:
            return QAccessibleWidget::text(which);
        }
    }
};

// The notification: its name is the whole line; on AT-SPI a "showing" event makes a screen reader
// (Orca) speak the role and the name.
class StatusNoticeAccessible final : public QAccessibleWidget {
public:
    explicit StatusNoticeAccessible(StatusNotice* notice) : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text which) const override
    {
        const StatusLabel& label = static_cast<const StatusNotice*>(widget())->label();
        switch (which) {
        case QAccessible::Name:
        case QAccessible::Description:
            return label.spokenLine();
        default:
            return QAccessibleWidget::text(which);
        }
    }
};

QAccessibleInterface* statusLabelFactory(const QString& className, QObject* object)
{
    // Asked for each class of the object from the most derived up: answer for these classes only
    // (Qt's own factory, installed with the application object, answers for QLabel and QWidget).
    if (object && className == QLatin1String(StatusLabel::staticMetaObject.className())) {
        if (auto* label = qobject_cast<StatusLabel*>(object)) {
            return new StatusLabelAccessible(label);
        }
    }
    if (object && className == QLatin1String(StatusNotice::staticMetaObject.className())) {
        if (auto* notice = qobject_cast<StatusNotice*>(object)) {
            return new StatusNoticeAccessible(notice);
        }
    }
    return nullptr;
}

} // namespace

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent)
{
    static const bool installed = (QAccessible::installFactory(statusLabelFactory), true);
    (void)installed;
    notice_ = new StatusNotice(this);
}

StatusNotice::StatusNotice(StatusLabel* label) : QWidget(label)
{
    setObjectName(QStringLiteral("slNotice"));
    // Hidden for good: the window's showing passes over it.
    hide();
}

void StatusLabel::setLine(const QString& line, const QString& shortenable)
{
    fitLine(*this, line, shortenable);
    line_ = line;
    shown_ = text();
}

QString StatusLabel::line() const
{
    return text() == shown_ ? line_ : text();
}

QString StatusLabel::spokenLine() const
{
    const QString whole = line();
    return !spoken_.isEmpty() && spokenFor_ == whole ? spoken_ : whole;
}

void StatusLabel::setSpoken(const QString& spoken)
{
    spoken_ = spoken;
    spokenFor_ = line();
}

QString fitted(const QLabel& label, const QString& line, const QString& shortenable, int width)
{
    const QFontMetrics metrics(label.font());
    if (metrics.horizontalAdvance(line) <= width) {
        return line;
    }
    QString text = line;
    const qsizetype at = shortenable.isEmpty() ? -1 : text.indexOf(shortenable);
    if (at >= 0) {
        // What the rest of the line leaves for the shortenable part.
        const QString rest = QString(text).remove(at, shortenable.size());
        const int room = width - metrics.horizontalAdvance(rest);
        const QString shortened = metrics.elidedText(shortenable, Qt::ElideMiddle, std::max(room, 0));
        text.replace(at, shortenable.size(), shortened.isEmpty() ? QString(QChar(0x2026)) : shortened);
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

int drawnWidth(const QLabel& label)
{
    int width = label.contentsRect().width() - 2 * label.margin();
    int indent = label.indent();
    if (indent < 0) {
        // As the label itself reckons it: a framed label keeps half an "x" from its border.
        indent = label.frameWidth() > 0 ? QFontMetrics(label.font()).horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    }
    const Qt::Alignment align = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
    if (indent > 0) {
        if (align & Qt::AlignLeft) {
            width -= indent;
        }
        if (align & Qt::AlignRight) {
            width -= indent;
        }
    }
    return std::max(width, 0);
}

void fitLine(QLabel& label, const QString& line, const QString& shortenable)
{
    label.setText(fitted(label, line, shortenable, drawnWidth(label)));
    label.setToolTip(line);
    label.setAccessibleDescription(line);
}

int timeToSpeakMs(const QString& line, int longestMs)
{
    // 150 words a minute: 400 ms a word.
    constexpr int kMsPerWord = 60 * 1000 / 150;
    static const QRegularExpression between(QStringLiteral("[\\s/\\\\._,;:()\\-]+"));
    const qsizetype words = line.split(between, Qt::SkipEmptyParts).size();
    return static_cast<int>(std::min<qsizetype>(words * kMsPerWord, longestMs));
}

void StatusLabel::announceSoon()
{
    if (pending_) {
        return;
    }
    pending_ = true;
    QMetaObject::invokeMethod(
        this, [this] {
            if (pending_) {
                announceNow();
            }
        },
        Qt::QueuedConnection);
}

void StatusLabel::announceNow()
{
    pending_ = false;
    if (line().isEmpty() || !QAccessible::isActive()) {
        return;
    }
    // The new name first, for a screen reader that keeps the last one it read.
    QAccessibleEvent renamed(notice_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(notice_, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace dialogs
