#pragma once
// The modal message box: a prompt, a buttons value and a title.

#include "toolkit/TestHook.h"

#include <QString>

class QWidget;

namespace toolkit {

// Buttons values. Only one button is ever offered: OK.
inline constexpr int kOkOnly = 0;           // no icon
inline constexpr int kExclamation = 48;     // warning icon
inline constexpr int kInformation = 64;     // information icon

// The title a box carries when it gives none of its own.
inline const char* const kProgramTitle = "Brindlemox";

struct ShownMessage {
    QString prompt;
    int buttons = kOkOnly;
    QString title;   // as shown: the program title when the caller gave none
};

class MessageBox {
public:
    // Shows the box modally and returns when the user dismisses it.
    static void show(const QString& prompt, int buttons = kOkOnly, const QString& title = {},
                     QWidget* parent = nullptr);

    // Test hook: while set, show() shows nothing and calls the hook instead, at the moment the
    // box would be up, then returns as if the user had pressed OK.
    static TestHook<void(const ShownMessage&)>& testHook();
};

} // namespace toolkit
