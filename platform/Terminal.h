#pragma once
// The terminal a command-line program talks to a person on: whether a standard stream is one, and
// a line typed there without echo (a password).

#include <optional>
#include <string>

namespace platform {

enum class StandardStream { Input, Output, Error };

// Whether `stream` is a terminal (on Windows a console), where a line can be drawn again in place.
// A file, a pipe, the null device or a closed stream is not.
bool isTerminal(StandardStream stream) noexcept;

// What the system calls that place, for messages: "terminal" (POSIX) or "console" (Windows).
const char* terminalName() noexcept;

// Shows `prompt` on the program's terminal - the controlling terminal on POSIX, the console on
// Windows, wherever the standard streams lead - and reads one line there with echo off. Returns the
// line without its line ending, in UTF-8 (on POSIX, the bytes as the terminal sends them), or
// nothing when the program has no terminal. Echo is on again when it returns, and on POSIX also when
// a signal ends the program while it waits.
std::optional<std::string> readLineWithoutEcho(const std::string& prompt);

} // namespace platform
