#pragma once
// The system's file-open dialog, through the three members the transform dialogs use: its title,
// showing it, and the chosen file name. Nothing else is set: no filter, no start folder.

#include "toolkit/TestHook.h"

#include <QString>

class QWidget;

namespace toolkit {

class FileOpenDialog {
public:
    explicit FileOpenDialog(QWidget* parent = nullptr) : parent_(parent) {}

    QString DialogTitle;

    // Shows the dialog modally and returns when the user closes it; FileName() is then the chosen
    // file's full path, or empty when the user chose nothing.
    void ShowOpen();
    QString FileName() const { return fileName_; }

    // Test hook: while set, ShowOpen() shows nothing and takes the hook's answer (given the
    // title) as the user's choice; an empty answer is a cancel.
    static TestHook<QString(const QString& title)>& testHook();

private:
    QWidget* parent_;
    QString fileName_;
};

} // namespace toolkit
