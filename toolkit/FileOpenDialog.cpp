#include "toolkit/FileOpenDialog.h"

#include "platform/SystemDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QList>
#include <QPair>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QVariant>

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

// Where the dialog opens for the name already typed, and the name it shows selected there.
struct Opening {
    QString folder;
    QString selection;
};

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

Opening openingFor(const QString& typed)
{
    // Only a full name says where it is: a name without its folder would be taken from the working
    // folder, which is the very place not to open in.
    if (!typed.isEmpty() && QDir::isAbsolutePath(typed)) {
        const QFileInfo name(typed);
        if (name.isDir()) {
            return {name.absoluteFilePath(), {}};
        }
        if (name.dir().exists()) {
            return {name.absolutePath(), name.absoluteFilePath()};
        }
    }
    return {documentsFolder(), {}};
}

// Qt's file dialog keeps its state (the last folder, its history, the view and the widths of the
// columns) in settings that every Qt program of the user shares, those of the organisation
// "QtProject": on Windows the registry key HKEY_CURRENT_USER\Software\QtProject, elsewhere the
// file QtProject.conf in the user's configuration folder. It writes them when a dialog object is
// destroyed, and nothing turns that off. This program keeps no settings, so around each dialog
// this notes what is there and, once the dialog is gone, puts exactly that back: another
// program's state as it was, and where there was nothing, nothing.
class SharedDialogState {
public:
    SharedDialogState()
    {
#ifdef Q_OS_WIN
        organisationExisted_ = hasChild(QStringLiteral("HKEY_CURRENT_USER\\Software"), kOrganisation);
        defaultsExisted_ = organisationExisted_ && hasChild(kOrganisationKey, kDefaults);
        const bool stored = defaultsExisted_;
#else
        const bool stored = QFileInfo::exists(QSettings(QSettings::UserScope, kOrganisation).fileName());
        storeExisted_ = stored;
#endif
        if (stored) {
            QSettings settings(QSettings::UserScope, kOrganisation);
            settings.beginGroup(kGroup);
            for (const QString& key : settings.allKeys()) {
                values_.append({key, settings.value(key)});
            }
        }
    }

    ~SharedDialogState()
    {
#ifdef Q_OS_WIN
        if (!organisationExisted_) {
            QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat).remove(kOrganisation);
            return;
        }
        if (!defaultsExisted_) {
            QSettings(kOrganisationKey, QSettings::NativeFormat).remove(kDefaults);
            return;
        }
#else
        if (!storeExisted_) {
            QFile::remove(QSettings(QSettings::UserScope, kOrganisation).fileName());
            return;
        }
#endif
        QSettings settings(QSettings::UserScope, kOrganisation);
        settings.remove(kGroup);
        settings.beginGroup(kGroup);
        for (const auto& [key, value] : values_) {
            settings.setValue(key, value);
        }
    }

    SharedDialogState(const SharedDialogState&) = delete;
    SharedDialogState& operator=(const SharedDialogState&) = delete;

private:
    static inline const QString kOrganisation = QStringLiteral("QtProject");
    static inline const QString kGroup = QStringLiteral("FileDialog");
#ifdef Q_OS_WIN
    // Where QSettings keeps an organisation's own settings in the registry.
    static inline const QString kOrganisationKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\QtProject");
    static inline const QString kDefaults = QStringLiteral("OrganizationDefaults");

    static bool hasChild(const QString& key, const QString& child)
    {
        return QSettings(key, QSettings::NativeFormat).childGroups().contains(child, Qt::CaseInsensitive);
    }

    bool organisationExisted_ = false;
    bool defaultsExisted_ = false;
#else
    bool storeExisted_ = false;
#endif
    QList<QPair<QString, QVariant>> values_;
};

} // namespace

TestHook<QString(const QString& title)>& FileOpenDialog::testHook()
{
    static TestHook<QString(const QString& title)> hook;
    return hook;
}

TestHook<QStringList(const QString& title)>& FileOpenDialog::manyTestHook()
{
    static TestHook<QStringList(const QString& title)> hook;
    return hook;
}

void FileOpenDialog::ShowOpen()
{
    fileNames_.clear();
    if (allowMany_ && manyTestHook()) {
        fileNames_ = manyTestHook()(DialogTitle);
        fileName_ = fileNames_.isEmpty() ? QString() : fileNames_.constFirst();
        return;
    }
    if (testHook()) {
        fileName_ = testHook()(DialogTitle);
        if (!fileName_.isEmpty()) {
            fileNames_ << fileName_;
        }
        return;
    }
    const Opening opening = openingFor(fileName_);
    fileName_.clear();

    // Made before the dialog, so that it puts the settings back after the dialog is gone.
    const SharedDialogState sharedState;
    QFileDialog dialog(parent_, DialogTitle);
    dialog.setFileMode(allowMany_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Set after the dialog has read the folder another Qt program left in the shared settings.
    dialog.setDirectory(opening.folder);
    if (!opening.selection.isEmpty()) {
        dialog.selectFile(opening.selection);
    }
    // Qt's own dialog opens at its small minimum size, which cuts the columns; a native dialog
    // keeps the size the system gives it.
    dialog.resize(openingSize(parent_));
    // Once the dialog is up: Qt's own dialog makes its list only when it is shown.
    QTimer::singleShot(0, &dialog, [&dialog] { fitListColumns(dialog); });
    // The system's own dialog (Windows') sizes and places itself: it is kept on the screen.
    const platform::SystemDialogsOnScreen onScreen;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        // The path as the system writes it (backslashes on Windows).
        for (const QString& chosen : dialog.selectedFiles()) {
            fileNames_ << QDir::toNativeSeparators(chosen);
        }
        fileName_ = fileNames_.constFirst();
    }
}

TestHook<QString(const QString& title, const QString& proposed)>& FileSaveDialog::testHook()
{
    static TestHook<QString(const QString& title, const QString& proposed)> hook;
    return hook;
}

QString FileSaveDialog::startFolder()
{
    return documentsFolder();
}

void FileSaveDialog::ShowSave()
{
    const QString proposed = QDir(startFolder()).filePath(fileName_);
    if (testHook()) {
        fileName_ = testHook()(DialogTitle, QDir::toNativeSeparators(proposed));
        return;
    }
    fileName_.clear();
    const SharedDialogState sharedState;
    QFileDialog dialog(parent_, DialogTitle);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(startFolder());
    dialog.selectFile(proposed);
    dialog.resize(openingSize(parent_));
    QTimer::singleShot(0, &dialog, [&dialog] { fitListColumns(dialog); });
    const platform::SystemDialogsOnScreen onScreen;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        fileName_ = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    }
}

TestHook<QString(const QString& title)>& FolderDialog::testHook()
{
    static TestHook<QString(const QString& title)> hook;
    return hook;
}

void FolderDialog::ShowOpen()
{
    if (testHook()) {
        folder_ = testHook()(DialogTitle);
        return;
    }
    const QString start = !folder_.isEmpty() && QFileInfo(folder_).isDir() ? folder_ : documentsFolder();
    folder_.clear();
    const SharedDialogState sharedState;
    QFileDialog dialog(parent_, DialogTitle);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(start);
    dialog.resize(openingSize(parent_));
    QTimer::singleShot(0, &dialog, [&dialog] { fitListColumns(dialog); });
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        folder_ = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    }
}

} // namespace toolkit
