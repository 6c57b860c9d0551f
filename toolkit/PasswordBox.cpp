/*
 * Gives PasswordBox an accessibility interface that reports its text as one asterisk per
 * character. The first PasswordBox constructed installs a factory, which Qt asks for each object's
 * interface and which answers only for PasswordBox. The interface passes caret, selection and
 * hit-testing on to the box, and places a character from the caret's rectangle and the widths of
 * the displayed text.
 */
#include "toolkit/PasswordBox.h"

#include "toolkit/SecretText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>

#include <algorithm>

namespace toolkit {

namespace {

class PasswordBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PasswordBoxAccessible(PasswordBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Both interfaces live in one object; asked for TextInterface, it hands out its text side,
        // so clients reach the mask methods below.
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text which) const override
    {
        QString text;
        // A box holding "abc" in Password mode gives "***" as its value; with NoEcho the count is
        // 0, the masks are empty, and the base class answers.
        if (which == QAccessible::Value && box()->echoMode() != QLineEdit::NoEcho) {
            text = masks(characterCount());
        }
        return text.isEmpty() ? QAccessibleWidget::text(which) : text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !box()->isReadOnly();
        state.readOnly = box()->isReadOnly();
        // Any echo mode but Normal, NoEcho included, counts as a password edit.
        state.passwordEdit = box()->echoMode() != QLineEdit::Normal;
        state.selectableText = true;
        return state;
    }

    // ---- the text: masks, one per character ----

    QString text(int startOffset, int endOffset) const override
    {
        const int count = characterCount();
        startOffset = std::clamp(startOffset, 0, count);
        // A negative end means the end: with 5 characters, text(2, -1) gives 3 masks and text(4,
        // 2) none, its end raised to 4.
        endOffset = endOffset < 0 ? count : std::clamp(endOffset, startOffset, count);
        return masks(endOffset - startOffset);
    }

    int characterCount() const override
    {
        // NoEcho reports no characters, so not even the length is given out.
        return box()->echoMode() == QLineEdit::NoEcho ? 0 : static_cast<int>(box()->text().size());
    }

    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }

    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && box()->hasSelectedText()) {
            *startOffset = box()->selectionStart();
            *endOffset = box()->selectionEnd();
        }
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0) {
            box()->deselect();
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0) {
            // QLineEdit takes a start and a length, not an end.
            box()->setSelection(startOffset, endOffset - startOffset);
        }
    }

    // Where a character is drawn: the masks are as wide as each other.
    QRect characterRect(int offset) const override
    {
        const QFontMetrics metrics(box()->font());
        const QString shown = box()->displayText();
        const QRect caret = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // Measured from the caret: with the cursor at 1 and offset 3, the character starts two
        // advances of the displayed text right of the caret, and is one asterisk wide.
        const int fromCaret = metrics.horizontalAdvance(shown.left(offset)) -
                              metrics.horizontalAdvance(shown.left(box()->cursorPosition()));
        const QRect local(caret.x() + fromCaret, caret.y(), metrics.horizontalAdvance(QLatin1Char('*')),
                          caret.height());
        return QRect(box()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // The point arrives in screen coordinates.
        return box()->cursorPositionAt(box()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The cursor goes to the end and then the start, leaving the caret at the start of the
        // range.
        box()->setCursorPosition(endIndex);
        box()->setCursorPosition(startIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = std::max(offset, characterCount());
        return {};
    }

private:
    PasswordBox* box() const { return static_cast<PasswordBox*>(widget()); }
    // A negative count gives an empty string.
    static QString masks(int count) { return QString(std::max(count, 0), QLatin1Char('*')); }
};

QAccessibleInterface* passwordBoxFactory(const QString& className, QObject* object)
{
    // Asked for each class of the object from the most derived up: answer for this one only (Qt's
    // own factory, installed with the application object, answers for QLineEdit).
    if (object && className == QLatin1String(PasswordBox::staticMetaObject.className())) {
        if (auto* box = qobject_cast<PasswordBox*>(object)) {
            return new PasswordBoxAccessible(box);
        }
    }
    return nullptr;
}

} // namespace

PasswordBox::PasswordBox(QWidget* parent) : QLineEdit(parent)
{
    // A function-local static: the factory is installed once, by the first box constructed, and
    // later boxes skip it.
    static const bool installed = (QAccessible::installFactory(passwordBoxFactory), true);
    (void)installed;
    // What its text events carry: masks, and only the changes the box kept.
    keepPasswordsFromAssistiveTechnology();
}

} // namespace toolkit
