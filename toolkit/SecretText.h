#pragma once
// Keeping what is typed into a password box from assistive technology.
//
// Qt's line edit reports every change of its text to assistive technology as an event that
// carries the inserted and the removed characters, whatever its echo mode; on Linux the AT-SPI
// bridge sends them on the accessibility bus as object:text-changed events, where a screen reader
// speaks them and any program on the bus can read them. (The box's text, when asked for, is
// already masked or empty: only the events leak.)

namespace toolkit {

// From now on, the text events of every line edit that does not show its text (password or no
// echo) carry one mask character "*" for each character instead of the characters themselves;
// nothing else of them changes, so a screen reader still says that a character was typed or
// deleted. Put in front of whatever handles the events at the time of the call (the platform's
// bridge, or a handler installed before): call it when a window with a password box is built.
void keepPasswordsFromAssistiveTechnology();

} // namespace toolkit
