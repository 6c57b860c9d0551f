// The system's dialog boxes kept on the screen (under Wine in the cross build): real dialog boxes
// of Windows' own class, put where a file dialog at a large scale comes up, and looked at once
// they are shown.

#include "platform/SystemDialogs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::SystemDialogsOnScreen;

std::string text(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") - (" + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

// Where a dialog puts itself before it is shown, and where it was once it was up.
struct Showing {
    RECT placed{};
    std::optional<RECT> shown;
};

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        auto* showing = reinterpret_cast<Showing*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        const RECT& r = showing->placed;
        SetWindowPos(dialog, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // Handled once the dialog is shown and its modal loop runs.
        PostMessageW(dialog, WM_APP, 0, 0);
        return TRUE;
    }
    case WM_APP: {
        auto* showing = reinterpret_cast<Showing*>(GetWindowLongPtrW(dialog, DWLP_USER));
        RECT now{};
        if (GetWindowRect(dialog, &now)) {
            showing->shown = now;
        }
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Shows a resizable dialog box of the system's class that places itself at `placed` (a window
// rectangle, frame and all); returns where it was once shown.
std::optional<RECT> show(const RECT& placed)
{
    // A template with no controls: header, then no menu, the standard class and an empty title.
    alignas(DWORD) WORD words[sizeof(DLGTEMPLATE) / sizeof(WORD) + 3] = {};
    auto* header = reinterpret_cast<DLGTEMPLATE*>(words);
    header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | DS_MODALFRAME;
    header->cx = 100;
    header->cy = 60;
    Showing showing{placed, std::nullopt};
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), header, nullptr,
                                                   dialogProcedure, reinterpret_cast<LPARAM>(&showing));
    EXPECT_EQ(result, IDOK) << "the dialog box could not be shown (" << GetLastError() << ")";
    return showing.shown;
}

RECT workArea()
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return monitor.rcWork;
}

// Wine without a display makes no windows at all; the tests run again on Wine's desktop.
bool windowsCanBeMade()
{
    const HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    if (!probe) {
        return false;
    }
    DestroyWindow(probe);
    return true;
}

#define SKIP_WITHOUT_WINDOWS()                                                                     \
    if (!windowsCanBeMade()) {                                                                     \
        GTEST_SKIP() << "this system makes no windows (Wine without a display makes none)";        \
    }

LONG width(const RECT& r) { return r.right - r.left; }
LONG height(const RECT& r) { return r.bottom - r.top; }

TEST(SystemDialogsWin32, ADialogComesUpInsideTheFreeAreaMovedAndShrunkOnlyAsFarAsNeeded)
{
    SKIP_WITHOUT_WINDOWS();
    const RECT area = workArea();
    ASSERT_GT(width(area), 400);
    ASSERT_GT(height(area), 300);
    const LONG w = width(area) / 2;
    const LONG h = height(area) / 2;
    struct Case {
        const char* what;
        RECT placed;
        RECT expected;
    };
    const Case cases[] = {
        {"fits: left as it is",
         {area.left + 10, area.top + 20, area.left + 10 + w, area.top + 20 + h},
         {area.left + 10, area.top + 20, area.left + 10 + w, area.top + 20 + h}},
        {"its bottom below the area (over its owner at a large scale): moved up",
         {area.left + 30, area.bottom - h / 3, area.left + 30 + w, area.bottom - h / 3 + h},
         {area.left + 30, area.bottom - h, area.left + 30 + w, area.bottom}},
        {"past the right edge and above the top: moved left and down",
         {area.right - w / 2, area.top - 40, area.right - w / 2 + w, area.top - 40 + h},
         {area.right - w, area.top, area.right, area.top + h}},
        {"larger than the area: the area's size, at its top-left",
         {area.left + 50, area.top + 40, area.right + 250, area.bottom + 200},
         area},
        {"taller only: as tall as the area, as wide as it was, its left kept",
         {area.left + 60, area.top + 90, area.left + 60 + w, area.bottom + 120},
         {area.left + 60, area.top, area.left + 60 + w, area.bottom}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SystemDialogsOnScreen onScreen;
        const std::optional<RECT> shown = show(c.placed);
        ASSERT_TRUE(shown.has_value());
        EXPECT_TRUE(EqualRect(&*shown, &c.expected)) << "shown at " << text(*shown) << ", expected " << text(c.expected);
    }
}

TEST(SystemDialogsWin32, OnlyWhileTheWatchLivesAndOnlyTheSystemsDialogs)
{
    SKIP_WITHOUT_WINDOWS();
    const RECT area = workArea();
    const RECT below{area.left + 10, area.bottom - 50, area.left + 310, area.bottom + 150};
    {
        const SystemDialogsOnScreen onScreen;
        const std::optional<RECT> shown = show(below);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->bottom, area.bottom);
    }
    // Once the watch is gone the system's placement stands, even off the screen.
    const std::optional<RECT> unwatched = show(below);
    ASSERT_TRUE(unwatched.has_value());
    EXPECT_TRUE(EqualRect(&*unwatched, &below)) << "shown at " << text(*unwatched);

    // A window of another class (the toolkit's own windows) is the toolkit's to place.
    const SystemDialogsOnScreen onScreen;
    const HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_CAPTION, below.left, below.top,
                                       width(below), height(below), nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    ShowWindow(other, SW_SHOW);
    SetActiveWindow(other);
    RECT now{};
    GetWindowRect(other, &now);
    DestroyWindow(other);
    EXPECT_TRUE(EqualRect(&now, &below)) << "shown at " << text(now);
}

} // namespace
