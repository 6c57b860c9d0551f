#include "toolkit/FileOpenDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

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

// Qt's own dialog gives its list's Size, Type and Date columns fixed widths that cut a type such as
// "plain text document" and a date with its seconds, while the Name column has room to spare. Each
// of them takes the width of its widest entry of the folder shown (again as another folder is
// listed), and Name takes the rest. A native dialog has no such list.
void fitListColumns(QFileDialog& dialog)
{
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list) {
        return;
    }
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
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
    // Once the dialog is up: Qt's own dialog makes its list only when it is shown.
    QTimer::singleShot(0, &dialog, [&dialog] { fitListColumns(dialog); });
    fileName_.clear();
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        // The path as the system writes it (backslashes on Windows).
        fileName_ = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    }
}

} // namespace toolkit
