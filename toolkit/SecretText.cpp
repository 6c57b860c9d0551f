#include "toolkit/SecretText.h"

#include <QAccessible>
#include <QLineEdit>

#include <memory>

namespace toolkit {

namespace {

QAccessible::UpdateHandler nextHandler = nullptr;   // null: the platform's bridge

void passOn(QAccessibleEvent* event);

// The box that an event is about, if its text is a secret.
const QLineEdit* secretBox(const QAccessibleEvent* event)
{
    const auto* box = qobject_cast<const QLineEdit*>(event->object());
    return box && box->echoMode() != QLineEdit::Normal ? box : nullptr;
}

QString masked(const QString& text)
{
    return QString(text.size(), QLatin1Char('*'));
}

// The same event with masks for characters; null when the event carries no text.
std::unique_ptr<QAccessibleEvent> maskedCopy(QAccessibleEvent* event)
{
    QObject* box = event->object();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        auto copy = std::make_unique<QAccessibleTextInsertEvent>(box, inserted->changePosition(),
                                                                 masked(inserted->textInserted()));
        copy->setCursorPosition(inserted->cursorPosition());
        return copy;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        auto copy = std::make_unique<QAccessibleTextRemoveEvent>(box, removed->changePosition(),
                                                                 masked(removed->textRemoved()));
        copy->setCursorPosition(removed->cursorPosition());
        return copy;
    }
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        auto copy = std::make_unique<QAccessibleTextUpdateEvent>(
            box, updated->changePosition(), masked(updated->textRemoved()), masked(updated->textInserted()));
        copy->setCursorPosition(updated->cursorPosition());
        return copy;
    }
    default:
        return nullptr;
    }
}

void maskSecrets(QAccessibleEvent* event)
{
    if (secretBox(event)) {
        if (std::unique_ptr<QAccessibleEvent> copy = maskedCopy(event)) {
            passOn(copy.get());
            return;
        }
    }
    passOn(event);
}

void passOn(QAccessibleEvent* event)
{
    if (nextHandler) {
        nextHandler(event);
        return;
    }
    // The platform's bridge takes the events that no handler takes: step aside for this one.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(maskSecrets);
}

} // namespace

void keepPasswordsFromAssistiveTechnology()
{
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(maskSecrets);
    if (previous != maskSecrets) {
        nextHandler = previous;
    }
}

} // namespace toolkit
