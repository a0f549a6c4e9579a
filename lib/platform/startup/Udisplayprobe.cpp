/*
 * Each probe makes one real connection to the display server and closes it at once, for X through
 * xcb and for Wayland through a bare Unix socket. No state is kept between calls. On other
 * platforms, macOS included, both probes say yes without trying.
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
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);  // also frees a connection in the error state
    return answers;
}

bool WaylandDisplayAnswers(const std::string &name) {
    if (name.empty()) return false;
    std::string path = name;
    if (name.front() != '/') {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating NUL must fit as well: where sun_path holds 108 bytes, as on Linux, a path of
    // 107 characters passes and one of 108 is refused.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

#else

// Elsewhere the desktop is always there.
bool X11DisplayAnswers(const std::string &) { return true; }
bool WaylandDisplayAnswers(const std::string &) { return true; }

#endif
