#pragma once
// The system's own dialog boxes (the file dialogs that Windows draws) opened by this thread, kept
// on the screen. Such a dialog sizes itself from its font and the display's scale, and remembers
// the size it was last given; at a large scale on a small screen it can come up larger than the
// screen, or placed over its owner so that its bottom, with the Open and Cancel buttons, is off
// the screen.

namespace platform {

// While an object lives, each system dialog box that this thread shows is moved, when it first
// comes up, as little as needed to bring it inside the free area (without the task bar) of the
// monitor it is on, and shrunk to that area where it is larger; a dialog that fits stays exactly
// as the system made it. Where the program draws its dialogs itself (the toolkit's own file
// dialog, on Linux) it does nothing: the toolkit places those.
class SystemDialogsOnScreen {
public:
    SystemDialogsOnScreen();
    ~SystemDialogsOnScreen();
    SystemDialogsOnScreen(const SystemDialogsOnScreen&) = delete;
    SystemDialogsOnScreen& operator=(const SystemDialogsOnScreen&) = delete;

private:
    void* state_ = nullptr;
};

} // namespace platform
