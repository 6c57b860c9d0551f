#pragma once
// A password box as assistive technology sees it: an editable text that holds one mask character
// "*" for each character typed, as native password fields report themselves, so that a screen
// reader can tell how many were typed, and never which. (Qt's own line edit reports no text at all
// for a password.)

#include <QLineEdit>

namespace toolkit {

class PasswordBox : public QLineEdit {
    Q_OBJECT

public:
    explicit PasswordBox(QWidget* parent = nullptr);
};

} // namespace toolkit
