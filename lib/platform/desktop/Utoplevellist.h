// The Wayland compositor's list of toplevel windows, as the wlroots compositors
// (labwc, sway, wayfire, Hyprland) tell it to taskbars
// (wlr-foreign-toplevel-management-unstable-v1), followed on a connection of the
// program's own, which serves under XWayland too: which window is activated and
// whether it is full screen. The compositor tells every change; what it has sent
// is read as it comes (a notifier on the connection) and again at each query, so
// an answer never waits for the event loop to come round.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
struct wl_callback;
struct wl_display;
struct wl_registry;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

class TToplevelList {
public:
    // Connects to the compositor at display (as WAYLAND_DISPLAY names it: a
    // socket in XDG_RUNTIME_DIR, or a path) and asks for the list; the
    // compositor's first answer, whether it offers the list, is waited for a
    // short while. Nothing where no compositor listens there.
    static std::unique_ptr<TToplevelList> Connect(const std::string &display);
    ~TToplevelList();
    TToplevelList(const TToplevelList &) = delete;
    TToplevelList &operator=(const TToplevelList &) = delete;

    // The compositor offers the list (with full-screen states) and is still
    // there: until then, and once it is gone, nothing else is answered.
    bool Lists();
    // The activated window as the compositor last told it; 0 when none is. A
    // window's id is the list's own, never given to another.
    uint64_t Activated();
    // Whether the window with that id is full screen now; false for one that closed.
    bool IsFullScreen(uint64_t toplevel);

private:
    struct TToplevel;

    explicit TToplevelList(wl_display *display);
    // Reads and handles what the compositor has sent, waiting at most waitMs for it.
    void ReadArrived(int waitMs);
    void AskForAnswer();
    // The connection's end: the compositor went, or it offers no list.
    void Close();
    TToplevel *Find(uint64_t id);

    static void OnGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                         uint32_t version);
    static void OnGlobalRemove(void *data, wl_registry *registry, uint32_t name);
    static void OnAnswer(void *data, wl_callback *callback, uint32_t);
    static void OnToplevel(void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle);
    static void OnFinished(void *data, zwlr_foreign_toplevel_manager_v1 *);

    wl_display *FDisplay = nullptr;
    wl_registry *FRegistry = nullptr;
    wl_callback *FAnswer = nullptr;
    zwlr_foreign_toplevel_manager_v1 *FManager = nullptr;
    uint32_t FManagerName = 0;
    bool FListAsked = false;  // bound: the windows there already follow
    bool FAnswered = false;   // the compositor's first answer is in: the globals, and the windows
    bool FEnding = false;    // closed once what is being handled has been
    std::vector<std::unique_ptr<TToplevel>> FToplevels;
    uint64_t FLastId = 0;
    uint64_t FActivations = 0;  // counts the windows' activations, the latest highest
    std::unique_ptr<QSocketNotifier> FNotifier;
};
