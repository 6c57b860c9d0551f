#pragma once
// The program's first window.

class frmAbout;

namespace shell {

// Creates the start-up screen and shows it, modeless; it is deleted when it closes. The one
// place in the program that shows it.
frmAbout* showStartUpScreen();

} // namespace shell
