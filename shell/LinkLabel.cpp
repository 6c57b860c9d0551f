#include "shell/LinkLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent)
{
    shell::installAccessibility();
}

void LinkLabel::setAccessKey(const QString& key)
{
    accessKey_.set(*this, key);
}

bool LinkLabel::event(QEvent* event)
{
    if (accessKey_.pressedBy(*event)) {
        press();
        return true;
    }
    return QLabel::event(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click) {
        press();
    }
}

void LinkLabel::paintEvent(QPaintEvent* event)
{
    // While Alt is held the access key's letter is underlined: the frame as the label draws it,
    // then its one line of plain text as it places it, with the letter marked.
    const QString cue = shell::accessKeysShown() ? shell::accessKeyCaption(text(), accessKey()) : QString();
    if (cue.isEmpty() || textFormat() != Qt::PlainText || wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QFrame::paintEvent(event);
    QPainter painter(this);
    const int align = QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextShowMnemonic;
    style()->drawItemText(&painter, contentsRect().adjusted(margin(), margin(), -margin(), -margin()), align,
                          palette(), isEnabled(), cue, foregroundRole());
}
