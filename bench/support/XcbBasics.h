// What the X probes of the benchmarks share: a millisecond clock and atoms by name.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

using ProbeClock = std::chrono::steady_clock;

inline double MsSince(ProbeClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(ProbeClock::now() - t0).count();
}

inline xcb_atom_t Atom(xcb_connection_t *c, const char *name) {
    auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}
