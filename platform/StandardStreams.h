#pragma once
// The program's standard input, output and error, made safe before anything else is opened.

namespace platform {

// Puts the null device in the place of each standard stream (input, output, error) that the
// program was started without. On POSIX a closed descriptor 0, 1 or 2 would otherwise go to the
// next file the program opens - the user's file, or a crash journal - and every message meant
// for the stream would be written into that file. On Windows a missing standard handle gets the
// NUL device, and the C runtime's stdin, stdout and stderr are made usable on it. Streams that
// are open are left as they are.
// Call it first thing in main, before anything is opened. Returns false when a stream could not
// be filled; the program must then end at once, opening nothing.
bool fillMissingStandardStreams() noexcept;

// Lets a write to a pipe whose reader has gone fail with an error (EPIPE) that the program sees,
// instead of ending the process with SIGPIPE. Nothing to do on Windows, where it always fails so.
void ignoreBrokenPipes() noexcept;

// Makes the C runtime's standard output take bytes as they are, for output that is not text: on
// Windows it would otherwise write each LF as CR LF. Nothing to do on POSIX.
void makeStandardOutputBinary() noexcept;

} // namespace platform
