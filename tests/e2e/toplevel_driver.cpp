// Takes a window of a wlroots compositor out of full screen through the
// compositor's list of windows (wlrctl can only make one full screen; typing
// labwc's key for it through a virtual keyboard crashes headless XWayland):
//   toplevel_driver APP_ID
// Every window whose app_id is APP_ID leaves full screen; exits 1 when none is
// there, 2 when the compositor offers no list.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace {
struct TWindow {
    zwlr_foreign_toplevel_handle_v1 *handle = nullptr;
    std::string appId;
};

struct TState {
    zwlr_foreign_toplevel_manager_v1 *manager = nullptr;
    std::vector<std::unique_ptr<TWindow>> windows;
};

void OnAppId(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *appId) {
    static_cast<TWindow *>(data)->appId = appId;
}
void OnText(void *, zwlr_foreign_toplevel_handle_v1 *, const char *) {}
void OnOutput(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
void OnState(void *, zwlr_foreign_toplevel_handle_v1 *, wl_array *) {}
void OnDone(void *, zwlr_foreign_toplevel_handle_v1 *) {}
void OnClosed(void *, zwlr_foreign_toplevel_handle_v1 *) {}
void OnParent(void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {}

const zwlr_foreign_toplevel_handle_v1_listener kWindowListener = {
    OnText, OnAppId, OnOutput, OnOutput, OnState, OnDone, OnClosed, OnParent,
};

void OnToplevel(void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle) {
    auto window = std::make_unique<TWindow>();
    window->handle = handle;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kWindowListener, window.get());
    static_cast<TState *>(data)->windows.push_back(std::move(window));
}
void OnFinished(void *, zwlr_foreign_toplevel_manager_v1 *) {}

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {OnToplevel, OnFinished};

void OnGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
    auto *state = static_cast<TState *>(data);
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0 || version < 2) return;
    state->manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 2));
    zwlr_foreign_toplevel_manager_v1_add_listener(state->manager, &kManagerListener, state);
}
void OnGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};
}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s APP_ID\n", argv[0]);
        return 2;
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) return 2;
    TState state;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &state);
    wl_display_roundtrip(display);  // the globals
    if (!state.manager) return 2;
    wl_display_roundtrip(display);  // the windows and their app_ids
    int left = 0;
    for (const auto &window : state.windows) {
        if (window->appId != argv[1]) continue;
        zwlr_foreign_toplevel_handle_v1_unset_fullscreen(window->handle);
        ++left;
    }
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return left ? 0 : 1;
}
