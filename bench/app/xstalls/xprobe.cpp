// Watches a program's GUI thread from outside, through the X server: it pings
// one of the program's windows (_NET_WM_PING, which Qt answers on its GUI
// thread) over and over, one ping in flight at a time, and notes when
// override-redirect windows (splashes) are mapped.
//   xprobe WINDOW SECONDS [INTERVAL_MS]
// Prints, times in milliseconds from the start:
//   MAP t            for each override-redirect window mapped
//   PINGS n          answered pings
//   PING_P50 ms, PING_P99 ms, PING_MAX ms   round trips; a ping unanswered
//                    for 5 s counts as 5000 and the next one is sent
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

xcb_atom_t Atom(xcb_connection_t *c, const char *name) {
    auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WINDOW SECONDS [INTERVAL_MS]\n", argv[0]);
        return 2;
    }
    const auto target = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const double seconds = std::atof(argv[2]);
    const double interval = argc > 3 ? std::atof(argv[3]) : 5.0;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS"), ping = Atom(c, "_NET_WM_PING");
    // The answer to a ping goes to the root window (Qt sends it for structure
    // notifications), as do the maps of its children.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);

    const Clock::time_point t0 = Clock::now();
    std::vector<double> trips;
    uint32_t serial = 0;
    double sentAt = -1, nextAt = 0;
    while (MsSince(t0) < seconds * 1000) {
        const double now = MsSince(t0);
        if (sentAt < 0 && now >= nextAt) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = target;
            event.type = protocols;
            event.data.data32[0] = ping;
            event.data.data32[1] = ++serial;  // stands as the time stamp; echoed back
            event.data.data32[2] = target;
            xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
            xcb_flush(c);
            sentAt = now;
        } else if (sentAt >= 0 && now - sentAt > 5000) {
            trips.push_back(5000);
            sentAt = -1;
            nextAt = now;
        }
        const double wait = sentAt >= 0 ? 5000 - (now - sentAt) : nextAt - now;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, std::max(0, int(wait)));
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                auto *map = reinterpret_cast<xcb_map_notify_event_t *>(e);
                if (map->override_redirect) std::printf("MAP %.3f\n", MsSince(t0));
            } else if (type == XCB_CLIENT_MESSAGE) {
                auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
                if (m->type == protocols && m->data.data32[0] == ping && m->data.data32[1] == serial &&
                    sentAt >= 0) {
                    const double back = MsSince(t0);
                    trips.push_back(back - sentAt);
                    sentAt = -1;
                    nextAt = back + interval;
                }
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c)) return 1;
    }
    std::printf("PINGS %zu\nPING_P50 %.3f\nPING_P99 %.3f\nPING_MAX %.3f\n", trips.size(), Quantile(trips, 0.5),
                Quantile(trips, 0.99), trips.empty() ? 0.0 : *std::max_element(trips.begin(), trips.end()));
    xcb_disconnect(c);
    return 0;
}
