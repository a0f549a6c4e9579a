// Waits for a window manager to set a property of one of the program's own
// windows, woken by the server's notice of the change. Qt reads every event of
// its own connection on a thread of its own, so the notice is heard on a
// connection of this watch's own, to the same display.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>

class TXcbPropertyWatch {
public:
    // A watch on its own connection to the display named as xcb names them
    // (nullptr: $DISPLAY); nothing when the display cannot be reached.
    static std::unique_ptr<TXcbPropertyWatch> Open(const char *displayName = nullptr);
    ~TXcbPropertyWatch();
    TXcbPropertyWatch(const TXcbPropertyWatch &) = delete;
    TXcbPropertyWatch &operator=(const TXcbPropertyWatch &) = delete;

    // Hears of the changes to window's properties from its return on; false when
    // there is no such window (it has gone, or it is on another display). One
    // window at a time: a later call replaces the earlier.
    bool Watch(xcb_window_t window);
    // Waits until the watched window's property gets a value, set after Watch(),
    // and true then; false at deadline, when the window goes, or without a watch.
    bool WaitForValue(xcb_atom_t property, std::chrono::steady_clock::time_point deadline);
    // Hears no more of the watched window.
    void Unwatch();

private:
    explicit TXcbPropertyWatch(xcb_connection_t *connection) : FConnection(connection) {}
    // Whether an event already read says what WaitForValue waits for; frees it.
    enum class TNews { None, Set, Gone };
    TNews Read(xcb_generic_event_t *event, xcb_atom_t property) const;

    xcb_connection_t *const FConnection;
    xcb_window_t FWindow = XCB_NONE;
    uint32_t FSince = 0;  // the request that began the watch
};
