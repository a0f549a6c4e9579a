// Watches where a window appears: for every map of a top-level window with the
// given title, the root position of its client at the map ("map X Y"), each
// later position within the watch ("move X Y"), and where it rests when the
// watch ends ("settled X Y"). A window manager that maps a window at one place
// and moves it soon after shows as a move. Prints "ready" once it watches.
//
// Usage: place_probe TITLE [WATCH_MS]
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {
template <class T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
TReply<T> Reply(T *reply) {
    return TReply<T>(reply, &std::free);
}

xcb_connection_t *connection = nullptr;
xcb_window_t root = XCB_NONE;

void Watch(xcb_window_t window) {
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

std::string Title(xcb_window_t window) {
    auto reply = Reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr));
    if (!reply) return {};
    return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                       size_t(xcb_get_property_value_length(reply.get())));
}

bool Position(xcb_window_t window, int &x, int &y) {
    auto reply = Reply(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (!reply) return false;
    x = reply->dst_x;
    y = reply->dst_y;
    return true;
}

// Reads events until timeoutMs passes without one; returns the event or null.
xcb_generic_event_t *NextEvent(int timeoutMs) {
    if (xcb_generic_event_t *event = xcb_poll_for_event(connection)) return event;
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return nullptr;
    return xcb_poll_for_event(connection);
}

void Follow(xcb_window_t window, int watchMs) {
    int x = 0, y = 0;
    if (!Position(window, x, y)) return;
    std::printf("map %d %d\n", x, y);
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchMs);
    while (std::chrono::steady_clock::now() < end) {
        std::free(NextEvent(5));
        int nx = 0, ny = 0;
        if (!Position(window, nx, ny)) return;
        if (nx != x || ny != y) {
            x = nx;
            y = ny;
            std::printf("move %d %d\n", x, y);
            std::fflush(stdout);
        }
    }
    std::printf("settled %d %d\n", x, y);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: place_probe TITLE [WATCH_MS]\n");
        return 2;
    }
    const std::string title = argv[1];
    const int watchMs = argc > 2 ? std::atoi(argv[2]) : 500;
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 1;
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    if (auto tree = Reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr))) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) Watch(children[i]);
    }
    xcb_flush(connection);
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const int type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *created = reinterpret_cast<const xcb_create_notify_event_t *>(event);
            if (!created->override_redirect) Watch(created->window);
            xcb_flush(connection);
        } else if (type == XCB_MAP_NOTIFY) {
            // Seen on the window itself, which its selection follows into a frame.
            const auto *mapped = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (mapped->event == mapped->window && !mapped->override_redirect && Title(mapped->window) == title)
                Follow(mapped->window, watchMs);
        }
        std::free(event);
    }
    return 0;
}
