#include "toolkit/MessageBox.h"

#include <QMessageBox>

namespace toolkit {

namespace {

MessageBox::Hook& testHook()
{
    static MessageBox::Hook hook;
    return hook;
}

QMessageBox::Icon iconFor(int buttons)
{
    switch (buttons & 0x70) {
    case kExclamation:
        return QMessageBox::Warning;
    case kInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

void MessageBox::show(const QString& prompt, int buttons, const QString& title, QWidget* parent)
{
    const ShownMessage shown{prompt, buttons,
                             title.isEmpty() ? QString::fromLatin1(kProgramTitle) : title};
    if (testHook()) {
        testHook()(shown);
        return;
    }
    QMessageBox box(iconFor(buttons), shown.title, shown.prompt, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void MessageBox::setTestHook(Hook hook)
{
    testHook() = std::move(hook);
}

void MessageBox::clearTestHook()
{
    testHook() = nullptr;
}

} // namespace toolkit
