#include "toolkit/FileOpenDialog.h"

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
    fileName_ = QFileDialog::getOpenFileName(parent_, DialogTitle);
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
