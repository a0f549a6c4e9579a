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
    TNoDesktop(bool foregroundMayBeHidden, TOpacityBlending blending)
        : FForegroundMayBeHidden(foregroundMayBeHidden), FBlending(blending) {}
    TNativeWindow GetForegroundWindow() override { return 0; }
    bool GetWindowRect(TNativeWindow, TScreenRect &) override { return false; }
    void SetForegroundWindow(TNativeWindow) override {}
    bool ForegroundMayBeHidden() override { return FForegroundMayBeHidden; }
    void SetTaskbarButton(TNativeWindow, bool) override {}
    void SetShowsNormal(TNativeWindow) override {}
    bool FollowIconic(TNativeWindow, std::function<void(bool)>) override { return false; }
    bool GetFrameExtents(TNativeWindow, TFrameExtents &) override { return false; }
    bool IsFullScreen(TNativeWindow) override { return false; }
    TOpacityBlending GetOpacityBlending() override { return FBlending; }

private:
    const bool FForegroundMayBeHidden;
    const TOpacityBlending FBlending;
};

std::string EnvValue(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}
}  // namespace

std::unique_ptr<TDesktop> CreateDesktop() {
#if defined(Q_OS_WIN)
    return CreateWin32Desktop();
#else
    const QString platform = QGuiApplication::platformName();
    // sway's socket also serves its XWayland clients, which see no native window.
    const std::string sway = EnvValue("SWAYSOCK"), i3 = EnvValue("I3SOCK");
#if defined(HALVORIX_HAVE_XCB)
    if (platform == QLatin1String("xcb")) {
        if (auto desktop = CreateX11Desktop()) {
            if (!sway.empty()) return CreateWmIpcDesktop(sway, TWmIpcDialect::Sway, std::move(desktop));
            if (!i3.empty()) return CreateWmIpcDesktop(i3, TWmIpcDialect::I3, std::move(desktop));
            // In a Wayland session GNOME Shell may tell of the native windows.
            if (desktop->ForegroundMayBeHidden()) return CreateGnomeShellDesktop(std::move(desktop));
            return desktop;
        }
    }
#endif
    if (platform.startsWith(u"wayland")) {
        // Nothing of other programs can be seen natively; the compositor blends
        // windows by their pixels' alpha.
        auto wayland = std::make_unique<TNoDesktop>(true, TOpacityBlending::PaintedAlpha);
        if (!sway.empty()) return CreateWmIpcDesktop(sway, TWmIpcDialect::Sway, std::move(wayland));
        return wayland;
    }
    return std::make_unique<TNoDesktop>(false, TOpacityBlending::WindowOpacity);
#endif
}
