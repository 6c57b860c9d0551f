#include "toolkit/FileOpenDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace toolkit {

namespace {

// Wide enough for the name, size, type and date columns of the list, tall enough for a dozen
// entries; never more than most of the screen.
QSize openingSize(const QWidget* parent)
{
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize wanted(760, 480);
    if (!screen) {
        return wanted;
    }
    const QSize room = screen->availableGeometry().size() * 9 / 10;
    return {std::min(wanted.width(), room.width()), std::min(wanted.height(), room.height())};
}

} // namespace

TestHook<QString(const QString& title)>& FileOpenDialog::testHook()
{
    static TestHook<QString(const QString& title)> hook;
    return hook;
}

void FileOpenDialog::ShowOpen()
{
    if (testHook()) {
        fileName_ = testHook()(DialogTitle);
        return;
    }
    QFileDialog dialog(parent_, DialogTitle);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog opens at its small minimum size, which cuts the columns; a native dialog
    // keeps the size the system gives it.
    dialog.resize(openingSize(parent_));
    fileName_.clear();
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        // The path as the system writes it (backslashes on Windows).
        fileName_ = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    }
}

} // namespace toolkit
