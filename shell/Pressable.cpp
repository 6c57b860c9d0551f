/*
 * Gives every Pressable widget its accessible face and follows the Alt key for drawing access
 * keys. A factory, installed once, builds a PressableAccessible only for an object's most derived
 * class. That interface reads the role from the widget each time and names a label by its text
 * when it has no accessible name. For PushButton or Link roles it adds a Press action that calls
 * press(), with the access key as its binding. A lazily created application event filter tracks
 * Alt and repaints every Pressable when that state changes. AccessKey::set creates that filter,
 * and grabs a window shortcut whose id pressedBy matches.
 */
#include "shell/Pressable.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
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

    // Asked of the widget on every call, so a role the widget changes later is reported without
    // building a new interface.
    QAccessible::Role role() const override { return pressable_.accessibleRole(); }

    // Its name is the accessible name it was given, or else the text it shows.
    QString text(QAccessible::Text which) const override
    {
        QString text = QAccessibleWidget::text(which);
        // Only the Name falls back to the label's text; description and other texts stay as the
        // base class gives them.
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
            // Press goes before the base class's own actions in the list.
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& name) override
    {
        // A Press request on a control whose role offers none falls through to the base class.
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
    // Pressable is a plain second base unknown to Qt's meta-object system, so only dynamic_cast
    // can reach it from the QObject.
    if (auto* pressable = dynamic_cast<Pressable*>(object)) {
        return new PressableAccessible(static_cast<QWidget*>(object), *pressable);
    }
    return nullptr;
}

} // namespace

namespace {

// Follows the Alt key for the whole program: held from its press to its release, and let go
// when the program loses the keyboard (Alt+Tab to another program takes the release with it).
class AltKeyWatch final : public QObject {
public:
    bool held = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // Only events delivered to widgets count; setHeld ignores a repeat of the same state,
            // so one key seen by several receivers changes nothing twice.
            if (key->key() == Qt::Key_Alt && watched->isWidgetType()) {
                setHeld(event->type() == QEvent::KeyPress);
            }
            break;
        }
        case QEvent::ApplicationDeactivate:
            setHeld(false);
            break;
        default:
            break;
        }
        // Never consumes an event: every key still reaches its receiver.
        return false;
    }

private:
    void setHeld(bool now)
    {
        // Without this, each auto-repeated Alt press would repaint every control again.
        if (now == held) {
            return;
        }
        held = now;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // A control repaints through update(), and its paint asks accessKeysShown, which now
            // returns the new state.
            for (QWidget* control : window->findChildren<QWidget*>()) {
                if (dynamic_cast<Pressable*>(control)) {
                    control->update();
                }
            }
        }
    }
};

AltKeyWatch* altKeyWatch()
{
    // Made on the first call only; if no application exists yet then, the filter is never
    // installed and held stays false for good.
    static AltKeyWatch* watch = [] {
        auto* w = new AltKeyWatch;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // Parented to the application, so it is deleted with it.
            w->setParent(app);
            app->installEventFilter(w);
        }
        return w;
    }();
    return watch;
}

} // namespace

bool accessKeysShown()
{
    return altKeyWatch()->held;
}

QString accessKeyCaption(const QString& caption, const QString& key)
{
    const QKeySequence sequence(key, QKeySequence::PortableText);
    if (sequence.isEmpty()) {
        return {};
    }
    // The key without its modifiers: "Alt+E" gives "E"; a key such as "F1" gives two characters
    // and is refused below.
    const QString letter = QKeySequence(sequence[0].key()).toString(QKeySequence::PortableText);
    if (letter.size() != 1) {
        return {};
    }
    const qsizetype at = caption.indexOf(letter, 0, Qt::CaseInsensitive);
    if (at < 0) {
        return {};
    }
    QString marked = caption;
    marked.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Each "&" before the letter was doubled, shifting it right. For caption "R&D Edit" and
    // "Alt+E": the letter is at 4, marked is "R&&D Edit", one "&" lies before it, so the mark goes
    // in at 5, giving "R&&D &Edit".
    const qsizetype shifted = at + caption.left(at).count(QLatin1Char('&'));
    marked.insert(shifted, QLatin1Char('&'));
    return marked;
}

void installAccessibility()
{
    // The comma expression runs installFactory once, when the static is first initialised.
    static const bool installed = (QAccessible::installFactory(pressableFactory), true);
    (void)installed;
}

void AccessKey::set(QWidget& control, const QString& key)
{
    // The old shortcut is released first, so a replaced or removed key stops firing.
    if (id_ != 0) {
        control.releaseShortcut(id_);
        id_ = 0;
    }
    key_ = key;
    // Makes sure the Alt watch exists by the time any control has an access key.
    altKeyWatch();
    if (!key.isEmpty()) {
        id_ = control.grabShortcut(QKeySequence(key, QKeySequence::PortableText), Qt::WindowShortcut);
    }
}

bool AccessKey::pressedBy(const QEvent& event) const
{
    // An id of 0 means no key grabbed; the id tells this control's shortcut apart from others in
    // the same window.
    return id_ != 0 && event.type() == QEvent::Shortcut &&
           static_cast<const QShortcutEvent&>(event).shortcutId() == id_;
}

} // namespace shell
