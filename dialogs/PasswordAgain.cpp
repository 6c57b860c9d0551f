/*
 * Asks, modally, for the password to be typed once more and returns what was typed, or none when
 * the person cancels. While the test hook is set, no box is shown and the hook's answer is
 * returned as it stands. The box keeps the password boxes' limits: masked, Windows-1252 characters
 * only, at most cipher::kLongestPassword. Its text is emptied before the function returns,
 * whichever button ended it.
 */
#include "dialogs/PasswordAgain.h"

#include "cipher/Password.h"
#include "dialogs/Windows1252Validator.h"
#include "toolkit/PasswordBox.h"
#include "toolkit/WindowFonts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dialogs {

namespace {

QString tr(const char* text)
{
    // Strings are looked up under the ManyFilesWindow context, so they are translated along with
    // that window's strings.
    return QCoreApplication::translate("ManyFilesWindow", text);
}

} // namespace

toolkit::TestHook<std::optional<QString>()>& passwordAgainHook()
{
    // A function-local static: one hook for the whole program, made on first use.
    static toolkit::TestHook<std::optional<QString>()> hook;
    return hook;
}

std::optional<QString> askPasswordAgain(QWidget* parent)
{
    // A set hook answers in place of the box; its none stands for Cancel.
    if (passwordAgainHook()) {
        return passwordAgainHook()();
    }
    QDialog box(parent);
    box.setObjectName(QStringLiteral("passwordAgain"));
    box.setWindowTitle(QStringLiteral("Encoder"));
    auto* layout = new QVBoxLayout(&box);
    auto* prompt = new QLabel(tr("Type the password again, to be sure of it:"), &box);
    auto* again = new toolkit::PasswordBox(&box);
    again->setObjectName(QStringLiteral("txtpwdAgain"));
    again->setEchoMode(QLineEdit::Password);
    again->setMaxLength(static_cast<int>(cipher::kLongestPassword));
    again->setValidator(new Windows1252Validator(again));
    again->setAccessibleName(tr("Password again"));
    prompt->setBuddy(again);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    layout->addWidget(prompt);
    layout->addWidget(again);
    layout->addWidget(buttons);
    toolkit::useInstalledFaces(box);
    again->setFocus();
    if (box.exec() != QDialog::Accepted) {
        // Emptied on both paths, so the box holds no password once the answer is taken.
        again->clear();
        return std::nullopt;
    }
    QString typed = again->text();
    again->clear();
    return typed;
}

} // namespace dialogs
