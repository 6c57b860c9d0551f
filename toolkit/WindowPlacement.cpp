/*
 * Turns a client position into the outer frame rectangle, using the window system's margins or an
 * estimate, clamps that rectangle into the screen's free area, then sets the client geometry back
 * inside it; centreOnScreen centres the client rectangle and hands it to placeOnScreen.
 */
#include "toolkit/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace toolkit {

QRect freeScreenArea(const QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameMargins(const QWidget& window)
{
    if (const QWindow* handle = window.windowHandle(); handle && handle->isVisible()) {
        const QMargins known = handle->frameMargins();
        // Null margins are treated as not yet known, so the estimate below is used instead.
        if (!known.isNull()) {
            return known;
        }
    }
    // Before the window manager has framed the window its frame is unknown.
    constexpr int kBorder = 4;
    const int title = std::max(24, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    return {kBorder, title + kBorder, kBorder, kBorder};
}

void placeOnScreen(QWidget& window, QPoint clientTopLeft)
{
    const QRect area = freeScreenArea(window);
    // An empty rectangle means no screen was found, and the window is left where it is.
    if (area.isEmpty()) {
        return;
    }
    const QMargins frame = frameMargins(window);
    QRect outer(clientTopLeft - QPoint(frame.left(), frame.top()), window.size().grownBy(frame));
    // Right and bottom first, so that a window too large for the area keeps its top and left.
    if (outer.right() > area.right()) {
        outer.moveRight(area.right());
    }
    if (outer.bottom() > area.bottom()) {
        outer.moveBottom(area.bottom());
    }
    if (outer.left() < area.left()) {
        outer.moveLeft(area.left());
    }
    if (outer.top() < area.top()) {
        outer.moveTop(area.top());
    }
    window.setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), window.size()));
}

void centreOnScreen(QWidget& window)
{
    QRect client(QPoint(0, 0), window.size());
    client.moveCenter(freeScreenArea(window).center());
    placeOnScreen(window, client.topLeft());
}

} // namespace toolkit
