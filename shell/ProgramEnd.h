#pragma once
// The program ending from outside: the session ends (SIGTERM, SIGHUP, the session manager's
// request to save) while a file may be half rewritten.

class QApplication;

namespace shell {

// Ends the program as closing its windows would, after any transformation in progress has
// stopped and put its file back. The program quits when its last window has closed.
void endProgram();

// From now on the session's end calls endProgram: SIGTERM and SIGHUP, and the session manager's
// commit request (which only stops the runs: the session manager ends the program itself).
void endProgramWithTheSession(QApplication& app);

} // namespace shell
