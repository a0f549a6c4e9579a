// What the splash needs to know about other programs' windows, which Qt cannot
// tell: the window the user is working in, where it is with its frame, and
// handing the foreground back to it after a splash was shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A native window of any program; 0 is none.
using TNativeWindow = uint64_t;

// A rectangle in screen pixels.
struct TScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The frame a window manager draws around a window, in screen pixels.
struct TFrameExtents {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

// How a window shown at one constant opacity gets blended with what lies beneath it.
enum class TOpacityBlending {
    // The window system blends the whole window at the opacity it is given (a
    // layered window on Windows, the opacity property on X11). On X11 without a
    // compositor nothing blends, and the window shows opaque, in its true colours.
    WindowOpacity,
    // A compositor draws the screen and blends translucent windows by the alpha
    // of their pixels, but it may ignore the opacity property (weston's XWayland
    // does): the window is translucent and its pixels carry the opacity.
    PaintedAlpha,
};

class TDesktop {
public:
    virtual ~TDesktop() = default;

    // Begins one moment's queries (a splash's preparation, its showing, a check
    // for a full-screen window): from here they may all be answered from one look
    // at the desktop, taken at the first of them, so that they agree with each
    // other and a window manager's IPC is asked once, not once a query. That look
    // serves until the next BeginMoment() and never past the turn of the event
    // loop it was taken in. SetForegroundWindow() always looks anew (the look may
    // be older than the splash that took the focus), and a focus it hands back
    // ends the look. Without a BeginMoment() every query looks for itself.
    // Nothing where every query is cheap (X11, Win32).
    virtual void BeginMoment() {}

    // The foreground window, of any program (also the desktop or a panel); 0 when
    // there is none or it cannot be asked for.
    virtual TNativeWindow GetForegroundWindow() = 0;
    // The window's outer rectangle in screen pixels, frame and title bar included;
    // false when it cannot be read.
    virtual bool GetWindowRect(TNativeWindow window, TScreenRect &rect) = 0;
    // Makes window the foreground window again, when another one has taken its
    // place since; nothing for 0.
    virtual void SetForegroundWindow(TNativeWindow window) = 0;
    // True where the user may be working in a window these queries cannot see,
    // so that "no foreground window" does not mean there is none: an X11 client
    // in a Wayland session never sees the native Wayland windows.
    virtual bool ForegroundMayBeHidden() = 0;
    // Whether one of the program's own top-level windows has a taskbar button.
    // Qt's tool windows still get one from some window managers (icewm), so
    // the window manager is told directly; nothing where there is no such hint.
    virtual void SetTaskbarButton(TNativeWindow window, bool shown) = 0;
    // Marks one of the program's own top-level windows, while it is unmapped, to
    // come up as a normal window when it is next shown. On X11 a window Qt once
    // minimised keeps "start iconic" in its WM_HINTS after the window manager
    // restored it, so shown again it would come back minimised.
    virtual void SetShowsNormal(TNativeWindow window) = 0;
    // The frame the window manager puts around one of the program's own
    // top-level windows, also before the window is first mapped: a window
    // manager that announces frames is asked, and its answer waited for a short
    // while. False where none is told, also where an unmapped window is told a
    // frame of nothing (Mutter says that of every window it has not framed yet).
    virtual bool GetFrameExtents(TNativeWindow window, TFrameExtents &extents) = 0;
    // Follows whether the window manager keeps one of the program's own
    // top-level windows iconic: changed(true) when it makes it so, changed(false)
    // when it shows it otherwise. A window system's "minimised" may also echo
    // the program's own request, which a window manager is free to ignore.
    // False where it cannot be followed. One window at a time: a later call
    // replaces the earlier.
    virtual bool FollowIconic(TNativeWindow window, std::function<void(bool iconic)> changed) = 0;
    // Follows the frame the window manager tells for one of the program's own
    // top-level windows: framed() whenever it tells one anew (a window manager
    // that draws the frame in a client of its own tells it only once it has
    // framed the mapped window). False where it cannot be followed. One window
    // at a time: a later call replaces the earlier.
    virtual bool FollowFrame(TNativeWindow, std::function<void()>) { return false; }
    // Whether the window fills its screen as a full-screen window (a presentation,
    // a video, a game); false for 0 or when it cannot be asked.
    virtual bool IsFullScreen(TNativeWindow window) = 0;
    // Whether one of the program's own top-level windows, asked to be minimised
    // before its first map, comes up minimised. X11 window managers honour the
    // initial state the window carries; some Wayland compositors map it on the
    // screen all the same, so there a window is minimised once it is mapped.
    virtual bool MinimisesBeforeMap() = 0;
    // How a window at a constant opacity is blended now; a compositor may start
    // or stop at any time, so it is asked for each window.
    virtual TOpacityBlending GetOpacityBlending() = 0;
};

// The queries of the window system the application runs on: Win32 on Windows,
// EWMH through xcb on X11; the foreground from the window manager's IPC socket
// under sway and i3; in a Wayland session whose compositor lists its windows
// (the wlroots compositors) a native foreground window there and whether it is
// full screen, and a native window's full screen from GNOME Shell in another;
// elsewhere (offscreen, native Wayland) none: no foreground window is ever
// reported.
std::unique_ptr<TDesktop> CreateDesktop();

#ifndef _WIN32
// How a tiling window manager's IPC describes its windows.
enum class TWmIpcDialect {
    Sway,  // the title bar lies outside a window's rectangle; logical pixels
    I3,    // the title bar lies inside it; X pixels
};

// The foreground window and its rectangle from the manager listening at
// socketPath (its windows are its container ids, and the foreground is handed
// back through it); everything else from rest.
std::unique_ptr<TDesktop> CreateWmIpcDesktop(std::string socketPath, TWmIpcDialect dialect,
                                             std::unique_ptr<TDesktop> rest);

// The foreground window, where rest sees none, and whether it is full screen from
// the list of windows of the Wayland compositor at waylandDisplay (as
// WAYLAND_DISPLAY names it); everything else from rest. Its windows are never
// handed the foreground back, nor have a rectangle. rest itself where the
// compositor does not answer, offers no list, or the program is built without it.
std::unique_ptr<TDesktop> CreateToplevelListDesktop(const std::string &waylandDisplay,
                                                    std::unique_ptr<TDesktop> rest);

// Whether the focused window, a native Wayland window the X server cannot see,
// fills a monitor, from GNOME Shell's Introspect interface on the bus at
// busAddress (empty: the session bus), where the shell answers the program
// (in its unsafe mode); everything else, and that too where it does not, from rest.
std::unique_ptr<TDesktop> CreateGnomeShellDesktop(std::unique_ptr<TDesktop> rest, const std::string &busAddress = {});
#endif

#ifdef _WIN32
// The Win32 queries themselves; they need no Qt.
std::unique_ptr<TDesktop> CreateWin32Desktop();
#endif
