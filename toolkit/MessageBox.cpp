#include "toolkit/MessageBox.h"

#include <QMessageBox>

namespace toolkit {

namespace {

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

TestHook<void(const ShownMessage&)>& MessageBox::testHook()
{
    static TestHook<void(const ShownMessage&)> hook;
    return hook;
}

} // namespace toolkit
