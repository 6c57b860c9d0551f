#include "toolkit/FileOpenDialog.h"

#include <QDir>
#include <QFileDialog>

namespace toolkit {

namespace {

FileOpenDialog::Hook& testHook()
{
    static FileOpenDialog::Hook hook;
    return hook;
}

} // namespace

void FileOpenDialog::ShowOpen()
{
    if (testHook()) {
        fileName_ = testHook()(DialogTitle);
        return;
    }
    // The path as the system writes it (backslashes on Windows).
    fileName_ = QDir::toNativeSeparators(QFileDialog::getOpenFileName(parent_, DialogTitle));
}

void FileOpenDialog::setTestHook(Hook hook)
{
    testHook() = std::move(hook);
}

void FileOpenDialog::clearTestHook()
{
    testHook() = nullptr;
}

} // namespace toolkit
