#pragma once
// Where a window opens: at its specified place where it fits on the screen, moved inside the
// screen's free area (the screen without the task bar and panels) where it does not, at any scale
// and on any screen size.

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

namespace toolkit {

// Places a top-level window with the top-left corner of its client area at `clientTopLeft` (in
// the coordinates of its screen), moved as little as needed to bring the whole window, frame and
// all, inside the screen's free area. A window larger than that area keeps its title bar and its
// left edge on the screen.
void placeOnScreen(QWidget& window, QPoint clientTopLeft);

// Places a top-level window so that the centre of its client area is the centre of its screen's
// free area, moved inside that area as placeOnScreen does.
void centreOnScreen(QWidget& window);

// The free area of the window's screen (the primary one when it has none yet).
QRect freeScreenArea(const QWidget& window);

// The window's frame around its client area: the window system's once the window is up, before
// that an estimate no smaller than a usual title bar and border.
QMargins frameMargins(const QWidget& window);

} // namespace toolkit
