// The desktop queries on X11, through the window manager's EWMH properties. They
// go over Qt's own connection to the display, so that what they ask of the
// server stays in order with what Qt asks (a state set before Qt maps the window
// arrives before the map).
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QRect>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Udesktop_xcb.h"
#include "Uxcbpropertywatch.h"

namespace {
template <class T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
TReply<T> Reply(T *reply) {
    return TReply<T>(reply, &std::free);
}

// Takes the error of a request, which would otherwise reach Qt's event queue and
// be reported there as a fault of Qt's own; another program's window may go at
// any moment. Lives to the end of the call it is given to.
class TDropError {
public:
    TDropError() = default;
    TDropError(const TDropError &) = delete;
    TDropError &operator=(const TDropError &) = delete;
    ~TDropError() { std::free(FError); }
    operator xcb_generic_error_t **() { return &FError; }

private:
    xcb_generic_error_t *FError = nullptr;
};

bool EnvIs(const char *name, const char *value) {
    const char *v = std::getenv(name);
    return v && (value ? std::strcmp(v, value) == 0 : *v != '\0');
}

// A window's ICCCM state as its window manager sets it in WM_STATE.
bool IsIconic(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t wmState) {
    auto reply = Reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, wmState, wmState, 0, 2), TDropError()));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return false;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get())) == XCB_ICCCM_WM_STATE_ICONIC;
}

// Watches Qt's events for new values of one property of one of the program's
// windows (Qt asks for them on its top-level windows): WM_STATE, which Qt reads
// itself but mixes with the program's own hints, or the frame's extents, of
// which Qt tells nothing.
class TOwnPropertyWatch : public QAbstractNativeEventFilter {
public:
    TOwnPropertyWatch(xcb_window_t window, xcb_atom_t atom, std::function<void()> changed)
        : FWindow(window), FAtom(atom), FChanged(std::move(changed)) {}

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "xcb_generic_event_t") return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->window == FWindow && notify->atom == FAtom && notify->state == XCB_PROPERTY_NEW_VALUE)
            FChanged();
        return false;  // Qt handles it as well
    }

private:
    xcb_window_t FWindow;
    xcb_atom_t FAtom;
    std::function<void()> FChanged;
};

bool IsNothing(const TFrameExtents &e) { return !e.left && !e.right && !e.top && !e.bottom; }

class TX11Desktop : public TDesktop {
public:
    TX11Desktop(xcb_connection_t *connection, std::string displayName)
        : FConnection(connection), FDisplayName(std::move(displayName)) {
        // The screen the display name asks for; the connection is to the same display.
        char *host = nullptr;
        int display = 0;
        if (xcb_parse_display(DisplayName(), &host, &display, &FScreen)) std::free(host);
        else FScreen = 0;
        if (xcb_connection_has_error(FConnection)) return;
        xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(FConnection, &FEwmh);
        FReady = xcb_ewmh_init_atoms_replies(&FEwmh, cookies, nullptr) != 0;
        if (FReady && FScreen >= FEwmh.nb_screens) FScreen = 0;
        if (FReady) FHasArgbVisual = HasArgbVisual(FEwmh.screens[FScreen]);
    }
    // The connection is Qt's and stays open.
    ~TX11Desktop() override {
        if (FReady) xcb_ewmh_connection_wipe(&FEwmh);
    }
    bool Ready() const { return FReady; }

    TNativeWindow GetForegroundWindow() override {
        xcb_window_t window = XCB_NONE;
        if (!xcb_ewmh_get_active_window_reply(&FEwmh, xcb_ewmh_get_active_window(&FEwmh, FScreen),
                                              &window, TDropError()))
            return 0;
        return window;
    }

    bool GetWindowRect(TNativeWindow native, TScreenRect &rect) override {
        const xcb_window_t window = xcb_window_t(native);
        if (window == XCB_NONE) return false;
        auto geometry = Reply(
            xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, window), TDropError()));
        if (!geometry) return false;
        auto origin = Reply(xcb_translate_coordinates_reply(
            FConnection, xcb_translate_coordinates(FConnection, window, geometry->root, 0, 0),
            TDropError()));
        if (!origin) return false;
        const int border = geometry->border_width;
        QRect outer(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                    geometry->height + 2 * border);

        // The frame the window manager draws around it: as the manager announces
        // it, or else the manager's frame window, the window's top-level ancestor.
        if (TFrameExtents extents; ReadFrameExtents(window, extents)) {
            outer.adjust(-extents.left, -extents.top, extents.right, extents.bottom);
        } else if (const xcb_window_t frame = TopLevelAncestor(window, geometry->root);
                   frame != window) {
            auto framed = Reply(
                xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, frame), TDropError()));
            if (framed)
                outer = QRect(framed->x, framed->y, framed->width + 2 * framed->border_width,
                              framed->height + 2 * framed->border_width);
        }
        rect = TScreenRect{outer.x(), outer.y(), outer.width(), outer.height()};
        return true;
    }

    void SetForegroundWindow(TNativeWindow native) override {
        const xcb_window_t window = xcb_window_t(native);
        if (window == XCB_NONE) return;
        const TNativeWindow current = GetForegroundWindow();
        if (current == native) return;
        // Source 2 (a pager or similar tool) is obeyed by window managers that
        // ignore applications asking for the focus.
        xcb_ewmh_request_change_active_window(&FEwmh, FScreen, window,
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                              xcb_window_t(current));
        xcb_flush(FConnection);
    }

    bool ForegroundMayBeHidden() override {
        return EnvIs("WAYLAND_DISPLAY", nullptr) || EnvIs("XDG_SESSION_TYPE", "wayland");
    }

    void SetTaskbarButton(TNativeWindow native, bool shown) override {
        const xcb_window_t window = xcb_window_t(native);
        if (window == XCB_NONE) return;
        const xcb_atom_t skip = FEwmh._NET_WM_STATE_SKIP_TASKBAR;
        auto attributes = Reply(xcb_get_window_attributes_reply(
            FConnection, xcb_get_window_attributes(FConnection, window), TDropError()));
        if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
            // A mapped window's state belongs to the window manager: it is asked.
            xcb_ewmh_request_change_wm_state(&FEwmh, FScreen, window,
                                             shown ? XCB_EWMH_WM_STATE_REMOVE : XCB_EWMH_WM_STATE_ADD,
                                             skip, XCB_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        } else {
            // An unmapped one carries it into the next map; Qt keeps states it
            // does not manage itself when it maps the window.
            std::vector<xcb_atom_t> atoms;
            xcb_ewmh_get_atoms_reply_t state{};
            if (xcb_ewmh_get_wm_state_reply(&FEwmh, xcb_ewmh_get_wm_state(&FEwmh, window), &state,
                                            TDropError())) {
                atoms.assign(state.atoms, state.atoms + state.atoms_len);
                xcb_ewmh_get_atoms_reply_wipe(&state);
            }
            std::erase(atoms, skip);
            if (!shown) atoms.push_back(skip);
            xcb_ewmh_set_wm_state(&FEwmh, window, uint32_t(atoms.size()), atoms.data());
        }
        xcb_flush(FConnection);
    }

    void SetShowsNormal(TNativeWindow native) override {
        const xcb_window_t window = xcb_window_t(native);
        if (window == XCB_NONE) return;
        xcb_icccm_wm_hints_t hints{};
        if (!xcb_icccm_get_wm_hints_reply(FConnection, xcb_icccm_get_wm_hints(FConnection, window), &hints,
                                          TDropError()))
            return;
        if ((hints.flags & XCB_ICCCM_WM_HINT_STATE) && hints.initial_state == XCB_ICCCM_WM_STATE_NORMAL) return;
        xcb_icccm_wm_hints_set_normal(&hints);
        xcb_icccm_set_wm_hints(FConnection, window, &hints);
        xcb_flush(FConnection);
    }

    bool GetFrameExtents(TNativeWindow native, TFrameExtents &extents) override {
        const xcb_window_t window = xcb_window_t(native);
        if (window == XCB_NONE) return false;
        if (ReadFrameExtents(window, extents) && Told(window, extents)) return true;
        if (!Supports(FEwmh._NET_REQUEST_FRAME_EXTENTS)) return false;
        // Asked for a window not yet mapped, the window manager sets the property
        // within a few milliseconds; the wait is bounded for one that never does,
        // and ends the moment the server tells of the property. Watched before it
        // is asked for, and read once more, the property cannot slip by between.
        TXcbPropertyWatch *watch = Watch();
        // A window that has gone, or one on a display other than $DISPLAY's.
        if (watch && !watch->Watch(window)) watch = nullptr;
        if (watch && ReadFrameExtents(window, extents) && Told(window, extents)) {
            watch->Unwatch();
            return true;
        }
        xcb_ewmh_request_frame_extents(&FEwmh, FScreen, window);
        xcb_flush(FConnection);
        // Without a watch the request still serves a later call.
        if (!watch) return false;
        const auto deadline = std::chrono::steady_clock::now() + kFrameExtentsWait;
        bool read = false;
        while (!read && watch->WaitForValue(FEwmh._NET_FRAME_EXTENTS, deadline))
            read = ReadFrameExtents(window, extents);
        watch->Unwatch();
        return read && Told(window, extents);
    }

    bool FollowIconic(TNativeWindow native, std::function<void(bool)> changed) override {
        const xcb_window_t window = xcb_window_t(native);
        if (window == XCB_NONE || !qGuiApp) return false;
        if (FWmState == XCB_NONE) {
            auto atom = Reply(xcb_intern_atom_reply(
                FConnection, xcb_intern_atom(FConnection, 0, 8, "WM_STATE"), TDropError()));
            if (!atom) return false;
            FWmState = atom->atom;
        }
        FIconicWatch = std::make_unique<TOwnPropertyWatch>(
            window, FWmState,
            [this, window, changed = std::move(changed)] { changed(IsIconic(FConnection, window, FWmState)); });
        qGuiApp->installNativeEventFilter(FIconicWatch.get());
        return true;
    }

    // WM_HINTS' initial state; XWayland's window manager in labwc 0.8.3 ignores
    // it, which the compositor's list (Udesktop_toplevels.cpp) tells.
    bool MinimisesBeforeMap() override { return true; }
    bool FollowFrame(TNativeWindow native, std::function<void()> framed) override {
        const xcb_window_t window = xcb_window_t(native);
        if (window == XCB_NONE || !qGuiApp) return false;
        FFrameWatch =
            std::make_unique<TOwnPropertyWatch>(window, FEwmh._NET_FRAME_EXTENTS, std::move(framed));
        qGuiApp->installNativeEventFilter(FFrameWatch.get());
        return true;
    }

    // The window manager says so in the window's state, as it does for a window
    // that asked for it or one the user made full screen.
    bool IsFullScreen(TNativeWindow native) override {
        const xcb_window_t window = xcb_window_t(native);
        if (window == XCB_NONE) return false;
        xcb_ewmh_get_atoms_reply_t state{};
        if (!xcb_ewmh_get_wm_state_reply(&FEwmh, xcb_ewmh_get_wm_state(&FEwmh, window), &state, nullptr))
            return false;
        const bool full = std::find(state.atoms, state.atoms + state.atoms_len,
                                    FEwmh._NET_WM_STATE_FULLSCREEN) != state.atoms + state.atoms_len;
        xcb_ewmh_get_atoms_reply_wipe(&state);
        return full;
    }

    // A compositor announces itself by owning the screen's _NET_WM_CM_S<n>
    // selection (picom does, and weston's window manager for XWayland), and every
    // one blends windows of a 32-bit visual by their alpha. Not every one honours
    // the opacity property (weston's does not), so wherever one runs, the pixels
    // carry the opacity. Without one, a translucent window would show its
    // premultiplied colours over black: the opacity property, which nothing
    // honours then, leaves the window opaque in its true colours.
    TOpacityBlending GetOpacityBlending() override {
        if (!FHasArgbVisual) return TOpacityBlending::WindowOpacity;
        xcb_window_t owner = XCB_NONE;
        if (!xcb_ewmh_get_wm_cm_owner_reply(&FEwmh, xcb_ewmh_get_wm_cm_owner(&FEwmh, FScreen),
                                            &owner, TDropError()) ||
            owner == XCB_NONE)
            return TOpacityBlending::WindowOpacity;
        return TOpacityBlending::PaintedAlpha;
    }

private:
    static constexpr std::chrono::milliseconds kFrameExtentsWait{250};

    bool ReadFrameExtents(xcb_window_t window, TFrameExtents &extents) {
        xcb_ewmh_get_extents_reply_t reply{};
        if (!xcb_ewmh_get_frame_extents_reply(&FEwmh, xcb_ewmh_get_frame_extents(&FEwmh, window), &reply,
                                              TDropError()))
            return false;
        extents = TFrameExtents{int32_t(reply.left), int32_t(reply.right), int32_t(reply.top), int32_t(reply.bottom)};
        return true;
    }

    // A frame of nothing told for a window not yet mapped is no answer: Mutter
    // (48) tells that of every window it has not framed yet, and then frames it
    // with a title bar. For a mapped window it is the frame.
    bool Told(xcb_window_t window, const TFrameExtents &extents) {
        if (!IsNothing(extents)) return true;
        auto attributes = Reply(xcb_get_window_attributes_reply(
            FConnection, xcb_get_window_attributes(FConnection, window), TDropError()));
        return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    }

    const char *DisplayName() const { return FDisplayName.empty() ? nullptr : FDisplayName.c_str(); }

    // The watch for frame extents, opened at the first wait for them; one that
    // cannot be opened is not tried again.
    TXcbPropertyWatch *Watch() {
        if (!FWatchOpened) {
            FWatchOpened = true;
            FWatch = TXcbPropertyWatch::Open(DisplayName());
        }
        return FWatch.get();
    }

    // Whether the window manager lists atom in _NET_SUPPORTED; asked once.
    bool Supports(xcb_atom_t atom) {
        if (!FSupportedRead) {
            xcb_ewmh_get_atoms_reply_t supported{};
            if (xcb_ewmh_get_supported_reply(&FEwmh, xcb_ewmh_get_supported(&FEwmh, FScreen), &supported,
                                             TDropError())) {
                FSupported.assign(supported.atoms, supported.atoms + supported.atoms_len);
                xcb_ewmh_get_atoms_reply_wipe(&supported);
                FSupportedRead = true;
            }
        }
        return std::find(FSupported.begin(), FSupported.end(), atom) != FSupported.end();
    }

    static bool HasArgbVisual(const xcb_screen_t *screen) {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem;
             xcb_depth_next(&depth)) {
            if (depth.data->depth != 32) continue;
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
                 xcb_visualtype_next(&visual))
                if (visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return true;
        }
        return false;
    }

    xcb_window_t TopLevelAncestor(xcb_window_t window, xcb_window_t root) {
        // A window manager nests frames a few levels deep at most; the bound
        // stops a loop on a tree that changes while it is walked.
        for (int depth = 0; depth < 32; ++depth) {
            auto tree = Reply(
                xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, window), TDropError()));
            if (!tree || tree->parent == root || tree->parent == XCB_NONE) return window;
            window = tree->parent;
        }
        return window;
    }

    xcb_connection_t *FConnection = nullptr;
    const std::string FDisplayName;  // empty: $DISPLAY's
    std::unique_ptr<TXcbPropertyWatch> FWatch;
    bool FWatchOpened = false;
    xcb_atom_t FWmState = XCB_NONE;
    std::vector<xcb_atom_t> FSupported;
    bool FSupportedRead = false;
    // Each removes itself from the application when it goes.
    std::unique_ptr<TOwnPropertyWatch> FIconicWatch;
    std::unique_ptr<TOwnPropertyWatch> FFrameWatch;
    xcb_ewmh_connection_t FEwmh{};
    int FScreen = 0;
    bool FReady = false;
    bool FHasArgbVisual = false;
};
}  // namespace

std::unique_ptr<TDesktop> CreateX11Desktop() {
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return nullptr;
    return CreateX11Desktop(x11->connection(), {});
}

std::unique_ptr<TDesktop> CreateX11Desktop(xcb_connection_t *connection, const std::string &displayName) {
    auto desktop = std::make_unique<TX11Desktop>(connection, displayName);
    if (!desktop->Ready()) return nullptr;
    return desktop;
}
