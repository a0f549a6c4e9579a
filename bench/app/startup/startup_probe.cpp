// Starts a program on the X display and reports, from just before its exec, when
// its tray icon is shown (embedded in the tray and painted) and when its window
// with the given title is painted; then its resident size, and ends it.
//   startup_probe [--title T] [--timeout S] [--grace S] [--settle S] -- PROGRAM ARGS...
// Prints one line each, times in milliseconds ("none" when it never happened
// within the timeout, or within --grace seconds after the other one):
//   TRAY ms | none
//   WINDOW ms | none
//   RSS kB           read --settle seconds after the last of the two (or the timeout)
//   PEAK kB          the most it was resident until then
// A window counts as the program's by its _NET_WM_PID; painted is its first
// damage (the X server's record of drawing into it), so nothing is polled. The
// icon is the program's window that an XEmbed tray has taken in.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include "XcbBasics.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = ProbeClock;

std::optional<uint32_t> Cardinal(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property) {
    auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<uint32_t> value;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
        value = *static_cast<uint32_t *>(xcb_get_property_value(r));
    std::free(r);
    return value;
}

std::string Text(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property) {
    auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                     nullptr);
    std::string text;
    if (r && r->format == 8)
        text.assign(static_cast<char *>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
    std::free(r);
    return text;
}

bool HasProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property) {
    auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                                     nullptr);
    const bool has = r && r->type != XCB_ATOM_NONE;
    std::free(r);
    return has;
}

xcb_window_t Parent(xcb_connection_t *c, xcb_window_t w) {
    auto *r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    const xcb_window_t parent = r ? r->parent : xcb_window_t(XCB_WINDOW_NONE);
    std::free(r);
    return parent;
}

// A size in kB from the process's status: VmRSS: now, VmHWM: its peak so far.
long StatusKb(pid_t pid, const std::string &field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long kb = -1;
    while (status >> key) {
        if (key == field) {
            status >> kb;
            break;
        }
        status.ignore(1 << 12, '\n');
    }
    return kb;
}

void Report(const char *what, const std::optional<double> &ms) {
    if (ms)
        std::printf("%s %.2f\n", what, *ms);
    else
        std::printf("%s none\n", what);
}

}  // namespace

int main(int argc, char **argv) {
    std::string title = "Halvorix";
    double timeout = 10, grace = 2, settle = 1;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc) return 2;
        if (!std::strcmp(argv[i], "--title")) title = argv[++i];
        else if (!std::strcmp(argv[i], "--timeout")) timeout = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--grace")) grace = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--settle")) settle = std::atof(argv[++i]);
        else return 2;
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr, "usage: %s [--title T] [--timeout S] [--grace S] [--settle S] -- PROGRAM ARGS...\n", argv[0]);
        return 2;
    }
    char **program = argv + i + 1;

    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) return 3;
    const xcb_query_extension_reply_t *damageExt = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damageExt || !damageExt->present) return 3;
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int s = 0; s < screenNumber; ++s) xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
    const xcb_atom_t nameAtom = Atom(c, "_NET_WM_NAME");
    const xcb_atom_t stateAtom = Atom(c, "WM_STATE");

    // Every new window on the screen gets a damage record before it can be drawn in.
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootEvents);
    xcb_flush(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // in force from here

    const Clock::time_point t0 = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(program[0], program);
        ::_exit(127);
    }
    if (child < 0) return 4;

    std::map<xcb_window_t, xcb_damage_damage_t> damages;
    std::optional<double> trayShown, windowPainted;
    const int fd = xcb_get_file_descriptor(c);
    auto waiting = [&] {
        if (trayShown && windowPainted) return false;
        const std::optional<double> first = trayShown ? trayShown : windowPainted;
        return MsSince(t0) < (first ? *first + grace * 1000 : timeout * 1000);
    };
    while (waiting()) {
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            Report("TRAY", trayShown);
            Report("WINDOW", windowPainted);
            std::printf("EXITED\n");
            return 5;
        }
        xcb_generic_event_t *e = xcb_poll_for_event(c);
        if (!e) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 20);
            continue;
        }
        const double at = MsSince(t0);
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const xcb_window_t w = reinterpret_cast<xcb_create_notify_event_t *>(e)->window;
            const xcb_damage_damage_t d = xcb_generate_id(c);
            xcb_damage_create(c, d, w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            damages[w] = d;
            xcb_flush(c);
        } else if (type == damageExt->first_event + XCB_DAMAGE_NOTIFY) {
            auto *n = reinterpret_cast<xcb_damage_notify_event_t *>(e);
            const xcb_window_t w = n->drawable;
            // Report the next drawing too: an icon may be drawn before it is docked.
            xcb_damage_subtract(c, n->damage, XCB_NONE, XCB_NONE);
            // The window manager has taken the window in (WM_STATE); the tray has
            // taken the icon in (its parent), but the window manager has not.
            if (Cardinal(c, w, pidAtom) == uint32_t(child)) {
                if (HasProperty(c, w, stateAtom)) {
                    if (!windowPainted && Text(c, w, nameAtom) == title) windowPainted = at;
                } else if (!trayShown && Parent(c, w) != root) {
                    trayShown = at;
                }
            }
        }
        std::free(e);
    }
    Report("TRAY", trayShown);
    Report("WINDOW", windowPainted);
    ::usleep(useconds_t(settle * 1e6));
    std::printf("RSS %ld\n", StatusKb(child, "VmRSS:"));
    std::printf("PEAK %ld\n", StatusKb(child, "VmHWM:"));
    std::fflush(stdout);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    xcb_disconnect(c);
    return 0;
}
