#pragma once
// Where a window opens.

class QWidget;

namespace toolkit {

// Places a top-level window so that the centre of its client area is the centre of its screen's
// free area (the screen without the task bar and panels). The frame, whose size the window
// manager only tells once the window is up, goes around the client area.
void centreOnScreen(QWidget& window);

} // namespace toolkit
