#include "Uxcbpropertywatch.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>

std::unique_ptr<TXcbPropertyWatch> TXcbPropertyWatch::Open(const char *displayName) {
    xcb_connection_t *connection = xcb_connect(displayName, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<TXcbPropertyWatch>(new TXcbPropertyWatch(connection));
}

TXcbPropertyWatch::~TXcbPropertyWatch() { xcb_disconnect(FConnection); }

bool TXcbPropertyWatch::Watch(xcb_window_t window) {
    Unwatch();
    // Checked: once the server has answered, every change after it is heard.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    const xcb_void_cookie_t select =
        xcb_change_window_attributes_checked(FConnection, window, XCB_CW_EVENT_MASK, &mask);
    xcb_generic_error_t *error = xcb_request_check(FConnection, select);
    if (error) {
        std::free(error);
        return false;
    }
    FWindow = window;
    FSince = select.sequence;
    return true;
}

bool TXcbPropertyWatch::WaitForValue(xcb_atom_t property, std::chrono::steady_clock::time_point deadline) {
    if (FWindow == XCB_NONE) return false;
    const int fd = xcb_get_file_descriptor(FConnection);
    for (;;) {
        // xcb may have read events already, along with an earlier reply.
        while (xcb_generic_event_t *event = xcb_poll_for_event(FConnection)) {
            const TNews news = Read(event, property);
            if (news != TNews::None) return news == TNews::Set;
        }
        if (xcb_connection_has_error(FConnection)) return false;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        // Rounded up, so that the last part of a millisecond is not spun through.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, int(ms)) < 0 && errno != EINTR) return false;
    }
}

void TXcbPropertyWatch::Unwatch() {
    if (FWindow == XCB_NONE) return;
    // Unchecked: a window that has gone hears nothing anyway, and the error is
    // passed over with the events of before the next Watch().
    const uint32_t none = 0;
    xcb_change_window_attributes(FConnection, FWindow, XCB_CW_EVENT_MASK, &none);
    xcb_flush(FConnection);
    FWindow = XCB_NONE;
}

TXcbPropertyWatch::TNews TXcbPropertyWatch::Read(xcb_generic_event_t *event, xcb_atom_t property) const {
    TNews news = TNews::None;
    // An event tells of the last request the server had done before it: one from
    // before the watch began was left by an earlier watch (it may have been read
    // with the reply that began this one), and is no news of it.
    const bool old = int32_t(event->full_sequence - FSince) < 0;
    switch (old ? 0 : event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->window == FWindow && notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE)
            news = TNews::Set;
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == FWindow) news = TNews::Gone;
        break;
    default:
        break;
    }
    std::free(event);
    return news;
}
