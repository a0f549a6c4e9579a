// The activated window and whether it is full screen from the Wayland
// compositor's list of windows (Utoplevellist.h), where the desktop the program
// runs on cannot see it: a native window, seen neither natively nor from
// XWayland. Everything else comes from that desktop.
#include "Udesktop.h"
#include "Udesktopdecorator.h"

#if defined(HALVORIX_HAVE_TOPLEVEL_LIST)
#include "Utoplevellist.h"

namespace {
// The list's windows, told apart from X windows (32 bits) and sway's containers.
constexpr TNativeWindow kListed = TNativeWindow(1) << 62;

bool IsListed(TNativeWindow window) { return (window & kListed) != 0; }

class TToplevelListDesktop : public TDesktopDecorator {
public:
    TToplevelListDesktop(std::unique_ptr<TToplevelList> list, std::unique_ptr<TDesktop> rest)
        : TDesktopDecorator(std::move(rest)), FList(std::move(list)) {}


    // The desktop beneath is asked first (an X window has the focus); where it
    // sees none, the list's activated window.
    TNativeWindow GetForegroundWindow() override {
        if (const TNativeWindow window = FRest->GetForegroundWindow()) return window;
        if (!FList->Lists()) return 0;
        const uint64_t activated = FList->Activated();
        return activated ? kListed | activated : 0;
    }
    // The list tells no places.
    bool GetWindowRect(TNativeWindow window, TScreenRect &rect) override {
        return !IsListed(window) && FRest->GetWindowRect(window, rect);
    }
    // A splash takes no focus where the list serves (an overlay surface, an X
    // window the window manager does not manage), so none is handed back.
    void SetForegroundWindow(TNativeWindow window) override {
        if (!IsListed(window)) FRest->SetForegroundWindow(window);
    }
    // The list holds every window.
    bool ForegroundMayBeHidden() override { return !FList->Lists() && FRest->ForegroundMayBeHidden(); }
    bool IsFullScreen(TNativeWindow window) override {
        return IsListed(window) ? FList->IsFullScreen(window & ~kListed) : FRest->IsFullScreen(window);
    }
    // The compositors with the list are wlroots' (labwc, sway, wayfire,
    // Hyprland); labwc 0.8.3 maps a window that asked to be minimised before
    // its first map all the same, an X window too, and then takes it as
    // minimised already, ignoring the next request.
    bool MinimisesBeforeMap() override { return !FList->Lists() && FRest->MinimisesBeforeMap(); }

private:
    const std::unique_ptr<TToplevelList> FList;
};
}  // namespace

std::unique_ptr<TDesktop> CreateToplevelListDesktop(const std::string &waylandDisplay,
                                                    std::unique_ptr<TDesktop> rest) {
    auto list = TToplevelList::Connect(waylandDisplay);
    if (!list || !list->Lists()) return rest;
    return std::make_unique<TToplevelListDesktop>(std::move(list), std::move(rest));
}

#else

std::unique_ptr<TDesktop> CreateToplevelListDesktop(const std::string &, std::unique_ptr<TDesktop> rest) {
    return rest;
}

#endif
