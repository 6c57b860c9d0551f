#include "dialogs/StatusLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace dialogs {

namespace {

// A notification: its name is the whole line; on AT-SPI a "showing" event makes a screen reader
// (Orca) speak the role and the name.
class StatusLabelAccessible final : public QAccessibleWidget {
public:
    explicit StatusLabelAccessible(StatusLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}

    QString text(QAccessible::Text which) const override
    {
        const auto* label = static_cast<const StatusLabel*>(widget());
        switch (which) {
        case QAccessible::Name:
            return label->line();
        case QAccessible::Description:
            // The same whole line; a screen reader does not repeat it after the name.
            return label->line();
        default:
            return QAccessibleWidget::text(which);
        }
    }
};

QAccessibleInterface* statusLabelFactory(const QString& className, QObject* object)
{
    // Asked for each class of the object from the most derived up: answer for this one only (Qt's
    // own factory, installed with the application object, answers for QLabel).
    if (object && className == QLatin1String(StatusLabel::staticMetaObject.className())) {
        if (auto* label = qobject_cast<StatusLabel*>(object)) {
            return new StatusLabelAccessible(label);
        }
    }
    return nullptr;
}

} // namespace

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent)
{
    static const bool installed = (QAccessible::installFactory(statusLabelFactory), true);
    (void)installed;
}

QString StatusLabel::line() const
{
    // showStatus keeps the whole line as the description; a line set otherwise is the text.
    const QString whole = accessibleDescription();
    return whole.isEmpty() ? text() : whole;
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
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace dialogs
