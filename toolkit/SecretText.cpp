#include "toolkit/SecretText.h"

#include "toolkit/PasswordBox.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

namespace toolkit {

namespace {

QAccessible::UpdateHandler nextHandler = nullptr;   // null: the platform's bridge

void passOn(QAccessibleEvent* event);

// The box that an event is about, if its text is a secret.
QLineEdit* secretBox(const QAccessibleEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(event->object());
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

// What a password box reported since its changes were last told, and what was told.
struct Changes {
    QPointer<QLineEdit> box;
    int told = 0;            // the length that assistive technology was last told of
    int removed = 0;         // characters reported removed since
    int inserted = 0;        // ... and inserted
    int removedAt = -1;      // where the first of each was reported
    int insertedAt = -1;
    bool settling = false;   // a look at the box is due
};

std::vector<Changes>& passwordBoxes()
{
    static std::vector<Changes> boxes;
    return boxes;
}

Changes& changesOf(QLineEdit* box)
{
    std::vector<Changes>& boxes = passwordBoxes();
    std::erase_if(boxes, [](const Changes& c) { return c.box.isNull(); });
    const auto found = std::find_if(boxes.begin(), boxes.end(), [box](const Changes& c) { return c.box == box; });
    if (found != boxes.end()) {
        return *found;
    }
    // A box is empty when it is made; one that was typed into while no assistive technology
    // listened is caught up with at its first change.
    boxes.push_back({box});
    return boxes.back();
}

void tellRemoved(QLineEdit* box, int at, int count)
{
    QAccessibleTextRemoveEvent removed(box, std::max(at, 0), QString(count, QLatin1Char('*')));
    removed.setCursorPosition(box->cursorPosition());
    passOn(&removed);
}

void tellInserted(QLineEdit* box, int at, int count)
{
    QAccessibleTextInsertEvent inserted(box, std::max(at, 0), QString(count, QLatin1Char('*')));
    inserted.setCursorPosition(box->cursorPosition());
    passOn(&inserted);
}

// The box has settled the changes it reported: tell what it kept.
void settle(QLineEdit* box)
{
    Changes& c = changesOf(box);
    const int now = box->echoMode() == QLineEdit::NoEcho ? 0 : static_cast<int>(box->text().size());
    const int net = now - c.told;
    if (c.inserted - c.removed == net) {
        if (c.removed > 0) {
            tellRemoved(box, c.removedAt, c.removed);
        }
        if (c.inserted > 0) {
            tellInserted(box, c.insertedAt, c.inserted);
        }
    } else if (net > 0) {
        // Part of an insertion was refused (beyond the length limit): only what went in.
        tellInserted(box, box->cursorPosition() - net, net);
    } else if (net < 0) {
        tellRemoved(box, box->cursorPosition(), -net);
    }
    // A change refused whole (the validator's) left the box as it was: nothing to tell.
    c = Changes{c.box, now};
}

// A password box's text event: noted, and told once the box has settled it.
void noteChange(QLineEdit* box, QAccessibleEvent* event)
{
    Changes& c = changesOf(box);
    QString removed;
    QString inserted;
    int at = 0;
    switch (event->type()) {
    case QAccessible::TextInserted:
        inserted = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        at = static_cast<QAccessibleTextInsertEvent*>(event)->changePosition();
        break;
    case QAccessible::TextRemoved:
        removed = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        at = static_cast<QAccessibleTextRemoveEvent*>(event)->changePosition();
        break;
    default: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        removed = updated->textRemoved();
        inserted = updated->textInserted();
        at = updated->changePosition();
        break;
    }
    }
    if (!removed.isEmpty() && c.removedAt < 0) {
        c.removedAt = at;
    }
    if (!inserted.isEmpty() && c.insertedAt < 0) {
        c.insertedAt = at;
    }
    c.removed += static_cast<int>(removed.size());
    c.inserted += static_cast<int>(inserted.size());
    if (!c.settling) {
        c.settling = true;
        QMetaObject::invokeMethod(box, [box] { settle(box); }, Qt::QueuedConnection);
    }
}

bool isTextChange(const QAccessibleEvent* event)
{
    return event->type() == QAccessible::TextInserted || event->type() == QAccessible::TextRemoved ||
           event->type() == QAccessible::TextUpdated;
}

void maskSecrets(QAccessibleEvent* event)
{
    if (QLineEdit* box = secretBox(event)) {
        if (qobject_cast<PasswordBox*>(box) && isTextChange(event)) {
            noteChange(box, event);
            return;
        }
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
