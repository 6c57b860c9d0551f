#pragma once
// The modal message box: a prompt, a buttons value and a title.

#include "toolkit/TestHook.h"

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

namespace toolkit {

// Buttons values: the buttons, the icon and the default button, added together.
inline constexpr int kOkOnly = 0;           // one button, OK; no icon
inline constexpr int kYesNo = 4;            // two buttons, Yes and No
inline constexpr int kQuestion = 32;        // question icon
inline constexpr int kExclamation = 48;     // warning icon
inline constexpr int kInformation = 64;     // information icon
inline constexpr int kDefaultButton2 = 256; // the second button is the default (No of Yes and No)

// The button that dismissed a box.
enum class Answer { Ok, Yes, No };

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

    // Shows a box with Yes and No (kYesNo in `buttons`) modally and returns the user's answer;
    // Escape and the close box answer No.
    static Answer ask(const QString& prompt, int buttons, const QString& title = {}, QWidget* parent = nullptr);

    // The box as show() and ask() put it up (kYesNo in `buttons`: Yes and No), not shown yet: for
    // a picture of it.
    static std::unique_ptr<QMessageBox> make(const QString& prompt, int buttons, const QString& title = {},
                                             QWidget* parent = nullptr);

    // Test hook: while set, show() shows nothing and calls the hook instead, at the moment the
    // box would be up, then returns as if the user had pressed OK. ask() calls it too, unless
    // answerHook() is set, and answers with the default button, as Enter would.
    static TestHook<void(const ShownMessage&)>& testHook();
    // Test hook: while set, ask() shows nothing and answers what the hook answers.
    static TestHook<Answer(const ShownMessage&)>& answerHook();
};

} // namespace toolkit
