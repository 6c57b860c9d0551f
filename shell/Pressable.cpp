#include "shell/Pressable.h"

#include <QAccessibleWidget>
#include <QKeySequence>
#include <QLabel>
#include <QShortcutEvent>
#include <QWidget>

namespace shell {

namespace {

class PressableAccessible final : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* control, Pressable& pressable)
        : QAccessibleWidget(control, pressable.accessibleRole()), pressable_(pressable)
    {
    }

    QAccessible::Role role() const override { return pressable_.accessibleRole(); }

    // Its name is the accessible name it was given, or else the text it shows.
    QString text(QAccessible::Text which) const override
    {
        QString text = QAccessibleWidget::text(which);
        if (text.isEmpty() && which == QAccessible::Name) {
            if (const auto* label = qobject_cast<const QLabel*>(widget())) {
                text = label->text();
            }
        }
        return text;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (offersPress()) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& name) override
    {
        if (name == pressAction() && offersPress()) {
            pressable_.press();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == pressAction() && offersPress() && !pressable_.accessKey().isEmpty()) {
            return {pressable_.accessKey()};
        }
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    bool offersPress() const
    {
        const QAccessible::Role r = role();
        return r == QAccessible::PushButton || r == QAccessible::Link;
    }

    Pressable& pressable_;
};

QAccessibleInterface* pressableFactory(const QString& className, QObject* object)
{
    // Asked for each class of the object from the most derived up: answer for that one only.
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    if (auto* pressable = dynamic_cast<Pressable*>(object)) {
        return new PressableAccessible(static_cast<QWidget*>(object), *pressable);
    }
    return nullptr;
}

} // namespace

void installAccessibility()
{
    static const bool installed = (QAccessible::installFactory(pressableFactory), true);
    (void)installed;
}

void AccessKey::set(QWidget& control, const QString& key)
{
    if (id_ != 0) {
        control.releaseShortcut(id_);
        id_ = 0;
    }
    key_ = key;
    if (!key.isEmpty()) {
        id_ = control.grabShortcut(QKeySequence(key, QKeySequence::PortableText), Qt::WindowShortcut);
    }
}

bool AccessKey::pressedBy(const QEvent& event) const
{
    return id_ != 0 && event.type() == QEvent::Shortcut &&
           static_cast<const QShortcutEvent&>(event).shortcutId() == id_;
}

} // namespace shell
