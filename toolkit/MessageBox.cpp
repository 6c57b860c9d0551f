/*
 * Builds and shows modal message boxes from a buttons value: its low four bits pick the buttons,
 * bits 0x70 the icon, 256 the default. make() builds the box; show() and ask() first fill in the
 * ShownMessage a test hook receives and, with no hook set, run make()'s box in exec().
 */
#include "toolkit/MessageBox.h"

#include "toolkit/WindowFonts.h"

#include <QMessageBox>

namespace toolkit {

namespace {

QMessageBox::Icon iconFor(int buttons)
{
    // Bits 0x70 hold the icon: 292 (kQuestion + kYesNo + kDefaultButton2) masks to 32, a question;
    // any other value there gives no icon.
    switch (buttons & 0x70) {
    case kQuestion:
        return QMessageBox::Question;
    case kExclamation:
        return QMessageBox::Warning;
    case kInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

std::unique_ptr<QMessageBox> MessageBox::make(const QString& prompt, int buttons, const QString& title,
                                              QWidget* parent)
{
    // Only a low nibble of exactly 4 gives Yes and No; any other value there gives OK alone.
    const bool yesNo = (buttons & 0x0F) == kYesNo;
    auto box = std::make_unique<QMessageBox>(iconFor(buttons), title.isEmpty() ? QString::fromLatin1(kProgramTitle) : title,
                                             prompt, yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                                             parent);
    if (yesNo) {
        box->setDefaultButton((buttons & kDefaultButton2) ? QMessageBox::No : QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
    }
    // The dialogs' face, never the system's message face, which may fall back to a serif one.
    // QMessageBox gives its text the platform's message font of its own, so each part gets it.
    const QFont font = dialogFont();
    box->setFont(font);
    for (QWidget* part : box->findChildren<QWidget*>()) {
        part->setFont(font);
    }
    // Blocks every window of the program while up.
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

void MessageBox::show(const QString& prompt, int buttons, const QString& title, QWidget* parent)
{
    const ShownMessage shown{prompt, buttons,
                             title.isEmpty() ? QString::fromLatin1(kProgramTitle) : title};
    if (testHook()) {
        testHook()(shown);
        return;
    }
    // The button bits are cleared, so this box always has OK alone, though the hook saw the
    // buttons as given.
    make(prompt, buttons & ~0x0F, title, parent)->exec();
}

Answer MessageBox::ask(const QString& prompt, int buttons, const QString& title, QWidget* parent)
{
    const ShownMessage shown{prompt, buttons | kYesNo,
                             title.isEmpty() ? QString::fromLatin1(kProgramTitle) : title};
    const Answer byDefault = (buttons & kDefaultButton2) ? Answer::No : Answer::Yes;
    // answerHook() goes first; testHook() is called only when it is unset, and then the answer is
    // the default button's.
    if (answerHook()) {
        return answerHook()(shown);
    }
    if (testHook()) {
        testHook()(shown);
        return byDefault;
    }
    return make(prompt, buttons | kYesNo, title, parent)->exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

TestHook<Answer(const ShownMessage&)>& MessageBox::answerHook()
{
    static TestHook<Answer(const ShownMessage&)> hook;
    return hook;
}

TestHook<void(const ShownMessage&)>& MessageBox::testHook()
{
    static TestHook<void(const ShownMessage&)> hook;
    return hook;
}

} // namespace toolkit
