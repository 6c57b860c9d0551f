#include "platform/SystemDialogs.h"

namespace platform {

// There are no dialogs of the system's own here: the file dialogs are the toolkit's.
SystemDialogsOnScreen::SystemDialogsOnScreen() = default;
SystemDialogsOnScreen::~SystemDialogsOnScreen() = default;

} // namespace platform
