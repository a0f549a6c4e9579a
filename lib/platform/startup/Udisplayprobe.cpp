/*
 * On Unix systems other than Apple's, the probes open a short-lived connection, note whether it
 * worked and close it before returning, so the caller gets a plain yes or no. The X11 and
 * layer-shell probes connect through their client libraries, while the plain Wayland probe
 * connects to the socket path that WaylandSocketPath builds. Elsewhere fixed answers take their
 * place.
 */
#include "Udisplayprobe.h"

#if defined(__unix__) && !defined(__APPLE__)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

bool X11DisplayAnswers(const std::string &display) {
    if (display.empty()) return false;
    xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so its error state has to be asked; a null
    // test would tell nothing.
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);  // also frees a connection in the error state
    return answers;
}

std::string WaylandSocketPath(const std::string &name) {
    if (name.empty() || name.front() == '/') return name;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return "";
    const std::string folder = runtime;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool WaylandDisplayAnswers(const std::string &name) {
    const std::string path = WaylandSocketPath(name);
    if (path.empty()) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating NUL must fit too: with the 108 bytes Linux gives sun_path, 107 characters
    // pass and 108 are refused before the copy.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A socket file left behind by a dead compositor refuses the connection, so finding the file
    // would not be enough.
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

#if defined(HALVORIX_HAVE_LAYERSHELL)
#include <wayland-client.h>

bool WaylandOffersLayerShell(const std::string &name) {
    if (name.empty()) return false;
    wl_display *display = wl_display_connect(name.c_str());
    if (!display) return false;
    bool offered = false;
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *, uint32_t, const char *interface, uint32_t) {
            if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool *>(data) = true;
        },
        [](void *, wl_registry *, uint32_t) {},
    };
    wl_registry *registry = wl_display_get_registry(display);
    // The callbacks run inside the round trip below, on this thread, so offered can live on the
    // stack.
    wl_registry_add_listener(registry, &listener, &offered);
    // One round trip: the compositor announces every global before it answers.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && offered;
}
#else
bool WaylandOffersLayerShell(const std::string &) { return false; }
#endif

#else

// Elsewhere the desktop is always there.
bool X11DisplayAnswers(const std::string &) { return true; }
std::string WaylandSocketPath(const std::string &name) { return name; }
bool WaylandDisplayAnswers(const std::string &) { return true; }
bool WaylandOffersLayerShell(const std::string &) { return false; }

#endif
