// The desktop queries on Windows: the Win32 calls themselves.
#include <windows.h>

#include "Udesktop.h"

namespace {
class TWin32Desktop : public TDesktop {
public:
    TNativeWindow GetForegroundWindow() override {
        return TNativeWindow(reinterpret_cast<uintptr_t>(::GetForegroundWindow()));
    }
    bool GetWindowRect(TNativeWindow window, TScreenRect &rect) override {
        RECT r{};
        if (!window || !::GetWindowRect(Handle(window), &r)) return false;
        rect = TScreenRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
        return true;
    }
    void SetForegroundWindow(TNativeWindow window) override {
        if (!window || GetForegroundWindow() == window) return;
        ::SetForegroundWindow(Handle(window));
    }
    bool ForegroundMayBeHidden() override { return false; }
    // A window without WS_EX_APPWINDOW and with an owner has no button; the
    // settings window is made so by Qt's Qt::Tool flag.
    void SetTaskbarButton(TNativeWindow, bool) override {}
    // A window shown again comes up as the program shows it.
    void SetShowsNormal(TNativeWindow) override {}
    // Windows minimises as asked; its reported state is the window's.
    bool FollowIconic(TNativeWindow, std::function<void(bool)>) override { return false; }
    // Qt places a window by its frame on Windows itself.
    bool GetFrameExtents(TNativeWindow, TFrameExtents &) override { return false; }
    // Windows has no full-screen state: a window counts as full screen when it
    // covers its whole monitor without a title bar (a maximised window reaches
    // past its monitor's edges too, but keeps its title bar), the desktop and the
    // shell's own windows aside.
    // Windows shows a window minimised from its first show.
    bool MinimisesBeforeMap() override { return true; }
    bool IsFullScreen(TNativeWindow window) override {
        const HWND handle = Handle(window);
        if (!handle || handle == ::GetDesktopWindow() || handle == ::GetShellWindow()) return false;
        if ((::GetWindowLongA(handle, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) return false;
        RECT r{};
        if (!::GetWindowRect(handle, &r)) return false;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!::GetMonitorInfoA(::MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor)) return false;
        const RECT &m = monitor.rcMonitor;
        return r.left <= m.left && r.top <= m.top && r.right >= m.right && r.bottom >= m.bottom;
    }
    // A layered window is blended at its opacity, with or without composition.
    TOpacityBlending GetOpacityBlending() override { return TOpacityBlending::WindowOpacity; }

private:
    static HWND Handle(TNativeWindow window) { return reinterpret_cast<HWND>(uintptr_t(window)); }
};
}  // namespace

std::unique_ptr<TDesktop> CreateWin32Desktop() {
    return std::make_unique<TWin32Desktop>();
}
