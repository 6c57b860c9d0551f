#pragma once
// The system's file-open dialog, through the members the transform dialogs use: its title, the
// name already typed, showing it, and the chosen file name. No filter is set.
//
// It opens where the person's files are: in the folder of the name already typed, or else in
// their Documents folder; never in the working folder, which for a program started from the
// Start menu is its installation folder. It leaves no settings behind (see FileOpenDialog.cpp).

#include "toolkit/TestHook.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace toolkit {

class FileOpenDialog {
public:
    explicit FileOpenDialog(QWidget* parent = nullptr) : parent_(parent) {}

    QString DialogTitle;

    // The name already typed, if any, before ShowOpen(). A full name whose folder exists opens
    // the dialog in that folder, with the name selected (a folder's name opens that folder);
    // anything else opens it in the Documents folder.
    void setFileName(const QString& name) { fileName_ = name; }

    // Shows the dialog modally and returns when the user closes it; FileName() is then the chosen
    // file's full path, or empty when the user chose nothing.
    void ShowOpen();
    QString FileName() const { return fileName_; }

    // Whether several files may be chosen together (before ShowOpen()); FileNames() then holds
    // every one chosen, and FileName() the first.
    void setAllowMany(bool allowMany) { allowMany_ = allowMany; }
    QStringList FileNames() const { return fileNames_; }

    // Test hook: while set, ShowOpen() shows nothing and takes the hook's answer (given the
    // title) as the user's choice; an empty answer is a cancel.
    static TestHook<QString(const QString& title)>& testHook();
    // Test hook for a dialog that allows many: while set, it answers instead of testHook() with
    // every file chosen (none: a cancel).
    static TestHook<QStringList(const QString& title)>& manyTestHook();

private:
    QWidget* parent_;
    QString fileName_;
    QStringList fileNames_;
    bool allowMany_ = false;
};

// The system's Save As dialog, for a result written into a new file: it opens in the person's
// Documents folder with the name proposed, and asks before a file already there is replaced. It
// leaves no settings behind, as FileOpenDialog does.
class FileSaveDialog {
public:
    explicit FileSaveDialog(QWidget* parent = nullptr) : parent_(parent) {}

    QString DialogTitle;

    // The name proposed (a file's name, without its folder), before ShowSave().
    void setFileName(const QString& name) { fileName_ = name; }

    // Shows the dialog modally; FileName() is then the chosen full path, or empty on a cancel.
    void ShowSave();
    QString FileName() const { return fileName_; }

    // Where it opens: the Documents folder (the home folder where there is none).
    static QString startFolder();

    // Test hook: while set, ShowSave() shows nothing and takes the hook's answer (given the title
    // and the full path it would propose) as the user's choice; an empty answer is a cancel.
    static TestHook<QString(const QString& title, const QString& proposed)>& testHook();

private:
    QWidget* parent_;
    QString fileName_;
};

// The system's folder dialog, for the folder that takes the results of a run into new files. It
// opens in the folder already chosen, or else in the Documents folder, and leaves no settings
// behind, as FileOpenDialog does.
class FolderDialog {
public:
    explicit FolderDialog(QWidget* parent = nullptr) : parent_(parent) {}

    QString DialogTitle;

    // The folder chosen before, if any, before ShowOpen().
    void setFolder(const QString& folder) { folder_ = folder; }

    // Shows the dialog modally; Folder() is then the chosen folder's full path, or empty on a
    // cancel.
    void ShowOpen();
    QString Folder() const { return folder_; }

    // Test hook: while set, ShowOpen() shows nothing and takes the hook's answer (given the title)
    // as the user's choice; an empty answer is a cancel.
    static TestHook<QString(const QString& title)>& testHook();

private:
    QWidget* parent_;
    QString folder_;
};

} // namespace toolkit
