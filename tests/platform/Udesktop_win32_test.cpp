// The Win32 desktop queries against real windows (Wine's on a headless X server
// in the test script): the foreground window, its outer rectangle, handing the
// foreground back.
#include <gtest/gtest.h>

#include <windows.h>

#include "Udesktop.h"

namespace {

// A top-level window of this program with a frame and a title bar.
class TestWindow {
public:
    TestWindow(int x, int y, int w, int h) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "HalvorixDesktopTest";
        RegisterClassA(&windowClass);  // fails harmlessly when already registered
        FWindow = CreateWindowExA(0, "HalvorixDesktopTest", "test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
        Pump();
    }
    ~TestWindow() {
        if (FWindow) DestroyWindow(FWindow);
    }
    HWND Handle() const { return FWindow; }

    static void Pump() {
        for (int i = 0; i < 20; ++i) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            Sleep(10);
        }
    }

private:
    HWND FWindow = nullptr;
};

TEST(Win32Desktop, TheForegroundWindowItsRectangleAndHandingItBack) {
    auto desktop = CreateWin32Desktop();
    TestWindow first(100, 120, 300, 200), second(500, 140, 200, 150);
    ASSERT_TRUE(first.Handle() && second.Handle()) << "no window system to make windows on";

    SetForegroundWindow(first.Handle());
    TestWindow::Pump();
    EXPECT_EQ(desktop->GetForegroundWindow(), TNativeWindow(uintptr_t(first.Handle())));
    TScreenRect rect;
    ASSERT_TRUE(desktop->GetWindowRect(TNativeWindow(uintptr_t(first.Handle())), rect));
    // The outer rectangle: frame and title bar included, as the window was made.
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 120);
    EXPECT_EQ(rect.width, 300);
    EXPECT_EQ(rect.height, 200);

    // Another window takes the foreground; it is handed back.
    SetForegroundWindow(second.Handle());
    TestWindow::Pump();
    ASSERT_EQ(GetForegroundWindow(), second.Handle());
    desktop->SetForegroundWindow(TNativeWindow(uintptr_t(first.Handle())));
    TestWindow::Pump();
    EXPECT_EQ(GetForegroundWindow(), first.Handle());

    EXPECT_FALSE(desktop->GetWindowRect(0, rect));
    desktop->SetForegroundWindow(0);  // none: nothing happens
    EXPECT_EQ(GetForegroundWindow(), first.Handle());
}

// A window without a title bar that covers its whole monitor is full screen; a
// framed one (even maximised past the edges) and none at all are not.
TEST(Win32Desktop, FullScreenIsABorderlessWindowCoveringItsMonitor) {
    auto desktop = CreateWin32Desktop();
    TestWindow framed(100, 120, 300, 200);
    ASSERT_TRUE(framed.Handle()) << "no window system to make windows on";
    EXPECT_FALSE(desktop->IsFullScreen(TNativeWindow(uintptr_t(framed.Handle()))));
    ShowWindow(framed.Handle(), SW_MAXIMIZE);
    TestWindow::Pump();
    EXPECT_FALSE(desktop->IsFullScreen(TNativeWindow(uintptr_t(framed.Handle()))));

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(framed.Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT &m = monitor.rcMonitor;
    HWND full = CreateWindowExA(0, "HalvorixDesktopTest", "full", WS_POPUP | WS_VISIBLE, m.left, m.top,
                                m.right - m.left, m.bottom - m.top, nullptr, nullptr, GetModuleHandleA(nullptr),
                                nullptr);
    ASSERT_TRUE(full);
    TestWindow::Pump();
    EXPECT_TRUE(desktop->IsFullScreen(TNativeWindow(uintptr_t(full))));
    SetWindowPos(full, nullptr, m.left + 10, m.top, m.right - m.left - 10, m.bottom - m.top, SWP_NOZORDER);
    TestWindow::Pump();
    EXPECT_FALSE(desktop->IsFullScreen(TNativeWindow(uintptr_t(full))));
    DestroyWindow(full);
    EXPECT_FALSE(desktop->IsFullScreen(0));
}

}  // namespace
