#pragma once
// Before many files are encoded, the password is asked for once more: a typing slip would leave
// every one of them under a password nobody knows. A small masked box, with the password boxes'
// rule (the characters of Windows-1252, at most 24).

#include "toolkit/TestHook.h"

#include <QString>

#include <optional>

class QWidget;

namespace dialogs {

// Asks for the password again, modally; none when the person cancels.
std::optional<QString> askPasswordAgain(QWidget* parent);

// Test hook: while set, no box is shown and the hook's answer is taken as typed.
toolkit::TestHook<std::optional<QString>()>& passwordAgainHook();

} // namespace dialogs
