#pragma once
// The password asked for again before a file is encoded: a typo in the one box would leave a file
// that only the typo decodes. A small modal box with one masked password box of the same rules as
// the dialogs' (at most the longest password, Windows-1252 characters only), OK and Cancel.

#include "toolkit/TestHook.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;

namespace dialogs {

// What came of asking: the same password typed again, another one, or no answer (Cancel, Escape,
// the close box).
enum class Confirmation { Same, Different, Cancelled };

// The box as it would be shown: for the test hook.
struct ConfirmationAsked {
    QString title;
    QString prompt;
    QWidget* parent = nullptr;
};

class PasswordConfirmation : public QDialog {
    Q_OBJECT

public:
    explicit PasswordConfirmation(const QString& title, QWidget* parent = nullptr);

    // The box the password is typed into again.
    QLineEdit* box() const { return box_; }

    // Asks for `password` again in a box titled `title`, modal, and says whether the same was
    // typed. Nothing typed into the box is kept once it has answered.
    static Confirmation ask(const QString& password, const QString& title, QWidget* parent = nullptr);

    // Test hook: while set, ask() shows nothing and takes what the hook answers as typed into
    // the box and confirmed with OK; no answer stands for Cancel.
    static toolkit::TestHook<std::optional<QString>(const ConfirmationAsked&)>& testHook();

    // The prompt above the box.
    static QString prompt();

private:
    QLabel* prompt_ = nullptr;
    QLineEdit* box_ = nullptr;
};

} // namespace dialogs
