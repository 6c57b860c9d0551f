#include "platform/SystemDialogs.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace platform {

namespace {

// The class of the system's dialog boxes: the file dialogs, and the message boxes they open.
constexpr wchar_t kDialogClass[] = L"#32770";

struct Watch {
    HHOOK hook = nullptr;
    Watch* outer = nullptr;            // a watch made before this one on the same thread
    std::vector<HWND> seen;            // the dialogs already fitted, each only when it first comes up
};

thread_local Watch* current = nullptr;

bool isSystemDialog(HWND window)
{
    wchar_t name[16] = {};
    return GetClassNameW(window, name, static_cast<int>(std::size(name))) > 0 &&
           lstrcmpW(name, kDialogClass) == 0;
}

// `window` moved as little as needed to lie inside `area`, no larger than it: right and bottom
// first, so that what cannot fit keeps its top-left corner (the title bar) in the area.
RECT fitInside(RECT window, const RECT& area)
{
    const LONG width = std::min(window.right - window.left, area.right - area.left);
    const LONG height = std::min(window.bottom - window.top, area.bottom - area.top);
    LONG left = window.left;
    LONG top = window.top;
    left = std::min(left, area.right - width);
    top = std::min(top, area.bottom - height);
    left = std::max(left, area.left);
    top = std::max(top, area.top);
    return {left, top, left + width, top + height};
}

void fitOnItsMonitor(HWND dialog)
{
    RECT window{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowRect(dialog, &window) ||
        !GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor) ||
        IsRectEmpty(&monitor.rcWork)) {
        return;
    }
    const RECT fitted = fitInside(window, monitor.rcWork);
    if (EqualRect(&fitted, &window)) {
        return;
    }
    const bool sameSize = fitted.right - fitted.left == window.right - window.left &&
                          fitted.bottom - fitted.top == window.bottom - window.top;
    // A dialog that lays itself out again when resized (the file dialogs do) does so here.
    SetWindowPos(dialog, nullptr, fitted.left, fitted.top, fitted.right - fitted.left,
                 fitted.bottom - fitted.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | (sameSize ? SWP_NOSIZE : 0));
    // A dialog that will not shrink as far (its smallest size is larger than the area) keeps its
    // title bar and left edge on the screen, where it can be moved.
    RECT now{};
    if (!sameSize && GetWindowRect(dialog, &now) && !EqualRect(&now, &fitted)) {
        const RECT again = fitInside(now, monitor.rcWork);
        SetWindowPos(dialog, nullptr, again.left, again.top, 0, 0,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSIZE);
    }
}

// A dialog box is laid out and placed by the time it is first activated, as it is shown, and not
// yet drawn on the screen.
LRESULT CALLBACK onWindowEvent(int code, WPARAM wParam, LPARAM lParam)
{
    Watch* watch = current;
    if (watch && code == HCBT_ACTIVATE) {
        const HWND window = reinterpret_cast<HWND>(wParam);
        if (isSystemDialog(window) &&
            std::find(watch->seen.begin(), watch->seen.end(), window) == watch->seen.end()) {
            watch->seen.push_back(window);
            fitOnItsMonitor(window);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

SystemDialogsOnScreen::SystemDialogsOnScreen()
{
    auto* watch = new Watch;
    // Only this thread's windows: the dialog runs its own message loop on the calling thread.
    watch->hook = SetWindowsHookExW(WH_CBT, onWindowEvent, nullptr, GetCurrentThreadId());
    watch->outer = current;
    current = watch;
    state_ = watch;
}

SystemDialogsOnScreen::~SystemDialogsOnScreen()
{
    auto* watch = static_cast<Watch*>(state_);
    if (watch->hook) {
        UnhookWindowsHookEx(watch->hook);
    }
    current = watch->outer;
    delete watch;
}

} // namespace platform
