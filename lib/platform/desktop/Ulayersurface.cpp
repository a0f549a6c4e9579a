/*
 * Tells whether windows can be placed through layer-shell, and turns a window into such a surface
 * by setting its LayerShellQt properties. Built without HALVORIX_HAVE_LAYERSHELL, the answer is
 * false and the conversion does nothing.
 */
#include "Ulayersurface.h"

#if defined(HALVORIX_HAVE_LAYERSHELL)
#include <LayerShellQt/Window>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>

#include "Udisplayprobe.h"

bool LayerSurfacesAvailable() {
    // The first call fixes the answer for the whole process, so it must come after the
    // QGuiApplication is made: before that, platformName() is empty.
    static const bool available = [] {
        const char *display = std::getenv("WAYLAND_DISPLAY");
        return QGuiApplication::platformName().startsWith(u"wayland") &&
               WaylandOffersLayerShell(display ? display : "");
    }();
    return available;
}

void MakeOverlaySurface(QWindow &window, QScreen &screen, QPoint margin) {
    using LayerShellQt::Window;
    window.setScreen(&screen);
    Window *surface = Window::get(&window);
    surface->setScope(QStringLiteral("halvorix-splash"));
    surface->setLayer(Window::LayerOverlay);
    surface->setAnchors(Window::Anchors(Window::AnchorTop | Window::AnchorLeft));
    surface->setMargins(QMargins(margin.x(), margin.y(), 0, 0));
    surface->setKeyboardInteractivity(Window::KeyboardInteractivityNone);
    surface->setExclusiveZone(0);
    surface->setScreenConfiguration(Window::ScreenFromQWindow);
}

#else

bool LayerSurfacesAvailable() { return false; }
void MakeOverlaySurface(QWindow &, QScreen &, QPoint) {}

#endif
