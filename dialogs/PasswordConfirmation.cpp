/*
 * Asks for a password once more and says whether it matches the one given. ask() either builds
 * this modal box and reads its text on OK, or takes the test hook's answer, which is given the
 * title, prompt and parent the box would have. It compares the answer with the password,
 * overwrites its own copy, and returns Same, Different or Cancelled. The box holds the same limits
 * as the dialogs' password box.
 */
#include "dialogs/PasswordConfirmation.h"

#include "cipher/Password.h"
#include "dialogs/Windows1252Validator.h"
#include "toolkit/PasswordBox.h"
#include "toolkit/WindowFonts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dialogs {

namespace {

// Overwrites the characters of a password that is no longer needed.
void wipe(QString& text)
{
    // Written over with zeros before it is cleared, so the characters are not simply dropped.
    text.fill(QChar(u'\0'));
    text.clear();
}

} // namespace

PasswordConfirmation::PasswordConfirmation(const QString& title, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("passwordConfirmation"));
    setWindowTitle(title);
    // Application modal: every window of the program is blocked until it answers, not only the
    // parent.
    setWindowModality(Qt::ApplicationModal);

    prompt_ = new QLabel(prompt(), this);
    prompt_->setWordWrap(true);

    auto* box = new toolkit::PasswordBox(this);
    box->setObjectName(QStringLiteral("passwordAgain"));
    box->setEchoMode(QLineEdit::Password);
    box->setMaxLength(static_cast<int>(cipher::kLongestPassword));
    box->setValidator(new Windows1252Validator(box));
    box->setAccessibleName(tr("Password again"));
    box->setToolTip(tr("Type the password again"));
    prompt_->setBuddy(box);
    box_ = box;

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK is the default button, so Enter confirms what was typed.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(box_);
    layout->addWidget(buttons);

    toolkit::useInstalledFaces(*this);
    box_->setFocus();
}

QString PasswordConfirmation::prompt()
{
    return tr("Type the password again. A file encoded with a mistyped password opens only with the same "
              "mistake.");
}

Confirmation PasswordConfirmation::ask(const QString& password, const QString& title, QWidget* parent)
{
    std::optional<QString> typed;
    if (testHook()) {
        typed = testHook()(ConfirmationAsked{.title = title, .prompt = prompt(), .parent = parent});
    } else {
        PasswordConfirmation confirmation(title, parent);
        if (confirmation.exec() == QDialog::Accepted) {
            typed = confirmation.box_->text();
        }
        // Emptied whether or not OK was pressed, before the box goes out of scope.
        confirmation.box_->clear();
    }
    if (!typed) {
        return Confirmation::Cancelled;
    }
    // An exact QString comparison: "abc" against "abC" gives Different, and an empty answer
    // matches only an empty password.
    const bool same = *typed == password;
    // The typed copy is overwritten as soon as the comparison is done.
    wipe(*typed);
    return same ? Confirmation::Same : Confirmation::Different;
}

toolkit::TestHook<std::optional<QString>(const ConfirmationAsked&)>& PasswordConfirmation::testHook()
{
    // One hook for the whole program; while it is set, ask() shows no box at all.
    static toolkit::TestHook<std::optional<QString>(const ConfirmationAsked&)> hook;
    return hook;
}

} // namespace dialogs
