#pragma once
// Small services of the window toolkit: the system beep, keystroke injection, the event pump.

#include "toolkit/TestHook.h"

#include <QString>

namespace toolkit {

// Sounds the system beep.
void beep();
// Test hook: while set, beep() calls it instead of sounding.
TestHook<void()>& beepTestHook();

// Sends keys to the active window without waiting for them to be handled: the key events are
// posted, and are delivered when the event loop next runs. Understands "{TAB}" only.
void sendKeys(const QString& keys);

// Handles every event pending for the program, then returns.
void doEvents();

} // namespace toolkit
