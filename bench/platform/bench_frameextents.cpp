// The frame of a window not yet mapped, asked of the window manager (icewm) over
// Qt's own connection: from the request to the answer in hand. Baselines in the
// same run: the same request waited for by reading the property once every
// millisecond, and one plain read of a property (the floor: a round trip).
// Goal: at most a fifth of the millisecond polling; what it takes above the floor
// is the window manager's own time. Run it where a window manager answers:
//   python3 bench/platform/run_frameextents.py --build build
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "Udesktop.h"

namespace {
xcb_connection_t *Connection() {
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t *c, const char *name) {
    auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

bool HasProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property) {
    auto *reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    const bool has = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16;
    std::free(reply);
    return has;
}

// Each iteration a new native window, created but never mapped, as the
// program's are when it first asks for their frame.
template <class Ask>
void EachNewWindow(benchmark::State &state, Ask ask) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return state.SkipWithError("needs X11 (xcb)");
    int answered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<QWindow>();
        window->resize(300, 200);
        window->create();
        const auto id = xcb_window_t(window->winId());
        state.ResumeTiming();
        answered += ask(id) ? 1 : 0;
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["answered"] = double(answered) / double(state.iterations());
}

void BM_FrameExtentsWaited(benchmark::State &state) {
    auto desktop = CreateDesktop();
    EachNewWindow(state, [&](xcb_window_t id) {
        TFrameExtents extents;
        return desktop->GetFrameExtents(id, extents);
    });
}

// The request as the window manager gets it, then a read every millisecond.
void BM_FrameExtentsPolledEachMs(benchmark::State &state) {
    xcb_connection_t *c = Connection();
    if (!c) return state.SkipWithError("needs X11 (xcb)");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS"), extents = Atom(c, "_NET_FRAME_EXTENTS");
    EachNewWindow(state, [&](xcb_window_t id) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = request;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(c);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (HasProperty(c, id, extents)) return true;
        }
        return false;
    });
}

void BM_PropertyRoundTrip(benchmark::State &state) {
    xcb_connection_t *c = Connection();
    if (!c) return state.SkipWithError("needs X11 (xcb)");
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    EachNewWindow(state, [&](xcb_window_t id) { return !HasProperty(c, id, extents); });
}
}  // namespace

BENCHMARK(BM_PropertyRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_FrameExtentsWaited)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_FrameExtentsPolledEachMs)->Unit(benchmark::kMicrosecond)->Iterations(200);
