#include "Udesktop.h"

#include <QGuiApplication>
#include <cstdlib>

#if defined(HALVORIX_HAVE_XCB)
#include "Udesktop_xcb.h"
#endif

namespace {
// A window system without foreground queries.
class TNoDesktop : public TDesktop {
public:
    TNoDesktop(bool foregroundMayBeHidden, TOpacityBlending blending, bool minimisesBeforeMap)
        : FForegroundMayBeHidden(foregroundMayBeHidden), FBlending(blending), FMinimisesBeforeMap(minimisesBeforeMap) {}
    TNativeWindow GetForegroundWindow() override { return 0; }
    bool GetWindowRect(TNativeWindow, TScreenRect &) override { return false; }
    void SetForegroundWindow(TNativeWindow) override {}
    bool ForegroundMayBeHidden() override { return FForegroundMayBeHidden; }
    void SetTaskbarButton(TNativeWindow, bool) override {}
    void SetShowsNormal(TNativeWindow) override {}
    bool FollowIconic(TNativeWindow, std::function<void(bool)>) override { return false; }
    bool GetFrameExtents(TNativeWindow, TFrameExtents &) override { return false; }
    bool IsFullScreen(TNativeWindow) override { return false; }
    bool MinimisesBeforeMap() override { return FMinimisesBeforeMap; }
    TOpacityBlending GetOpacityBlending() override { return FBlending; }

private:
    const bool FForegroundMayBeHidden;
    const TOpacityBlending FBlending;
    const bool FMinimisesBeforeMap;
};

std::string EnvValue(const char *name) {
    const char *value = std::getenv(name);
    // An unset variable reads as empty, since a std::string must not be built from a null pointer;
    // unset and empty thus count the same.
    return value ? value : "";
}
}  // namespace

std::unique_ptr<TDesktop> CreateDesktop() {
#if defined(Q_OS_WIN)
    return CreateWin32Desktop();
#else
    const QString platform = QGuiApplication::platformName();
    // sway's socket also serves its XWayland clients, which see no native window;
    // sway is asked before the compositor's list, which it offers too.
    const std::string sway = EnvValue("SWAYSOCK"), i3 = EnvValue("I3SOCK");
    // The compositor's list serves an XWayland client as well.
    const std::string wayland = EnvValue("WAYLAND_DISPLAY");
#if defined(HALVORIX_HAVE_XCB)
    if (platform == QLatin1String("xcb")) {
        if (auto desktop = CreateX11Desktop()) {
            if (!wayland.empty()) desktop = CreateToplevelListDesktop(wayland, std::move(desktop));
            if (!sway.empty()) return CreateWmIpcDesktop(sway, TWmIpcDialect::Sway, std::move(desktop));
            if (!i3.empty()) return CreateWmIpcDesktop(i3, TWmIpcDialect::I3, std::move(desktop));
            // In a Wayland session GNOME Shell may tell of the native windows.
            if (desktop->ForegroundMayBeHidden()) return CreateGnomeShellDesktop(std::move(desktop));
            return desktop;
        }
    }
#endif
    if (platform.startsWith(u"wayland")) {
        // Nothing of other programs can be seen natively but for the compositor's
        // list; the compositor blends windows by their pixels' alpha, and may
        // ignore a minimise asked for before the window's first configure.
        std::unique_ptr<TDesktop> native =
            std::make_unique<TNoDesktop>(true, TOpacityBlending::PaintedAlpha, false);
        native = CreateToplevelListDesktop(wayland, std::move(native));
        if (!sway.empty()) return CreateWmIpcDesktop(sway, TWmIpcDialect::Sway, std::move(native));
        return native;
    }
    return std::make_unique<TNoDesktop>(false, TOpacityBlending::WindowOpacity, true);
#endif
}
