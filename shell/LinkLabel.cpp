#include "shell/LinkLabel.h"

#include <QMouseEvent>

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
