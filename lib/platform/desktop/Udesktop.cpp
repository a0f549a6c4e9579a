#include "Udesktop.h"

#include <QGuiApplication>

#if defined(HALVORIX_HAVE_XCB)
std::unique_ptr<TDesktop> CreateX11Desktop();
#endif

namespace {
// A window system without foreground queries.
class TNoDesktop : public TDesktop {
public:
    TNativeWindow GetForegroundWindow() override { return 0; }
    bool GetWindowRect(TNativeWindow, TScreenRect &) override { return false; }
    void SetForegroundWindow(TNativeWindow) override {}
    bool ForegroundMayBeHidden() override { return false; }
    void SetTaskbarButton(TNativeWindow, bool) override {}
    void SetShowsNormal(TNativeWindow) override {}
    bool IsFullScreen(TNativeWindow) override { return false; }
    TOpacityBlending GetOpacityBlending() override { return TOpacityBlending::WindowOpacity; }
};
}  // namespace

std::unique_ptr<TDesktop> CreateDesktop() {
#if defined(Q_OS_WIN)
    return CreateWin32Desktop();
#else
#if defined(HALVORIX_HAVE_XCB)
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto desktop = CreateX11Desktop()) return desktop;
    }
#endif
    return std::make_unique<TNoDesktop>();
#endif
}
