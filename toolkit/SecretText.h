#pragma once
// Keeping what is typed into a password box from assistive technology.
//
// Qt's line edit reports every change of its text to assistive technology as an event that
// carries the inserted and the removed characters, whatever its echo mode; on Linux the AT-SPI
// bridge sends them on the accessibility bus as object:text-changed events, where a screen reader
// speaks them and any program on the bus can read them. It also reports an insertion before the
// box has judged it: a paste that the box's validator refuses, or the part of one beyond the box's
// length limit, is reported as typed although the box never holds it.

namespace toolkit {

// From now on, the text events of every line edit that does not show its text (password or no
// echo) carry one mask character "*" for each character instead of the characters themselves;
// nothing else of them changes, so a screen reader still says that a character was typed or
// deleted. For a toolkit::PasswordBox they also tell only what the box kept: its changes are told
// once it has settled them (when the window thread next handles its events), as what it removed
// and what it inserted when that adds up to its new length, or else as the difference.
// Put in front of whatever handles the events at the time of the call (the platform's bridge, or
// a handler installed before): call it when a window with a password box is built.
void keepPasswordsFromAssistiveTechnology();

} // namespace toolkit
