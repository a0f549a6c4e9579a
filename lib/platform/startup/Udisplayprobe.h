// Whether a display server really answers, asked before the application object
// exists: Qt aborts the program when the display it is told to use is not there.
#pragma once

#include <string>

// An X server accepts a connection at the display name (as DISPLAY gives it).
bool X11DisplayAnswers(const std::string &display);
// A Wayland compositor listens at the socket name (as WAYLAND_DISPLAY gives it): a
// name inside XDG_RUNTIME_DIR, or an absolute path.
bool WaylandDisplayAnswers(const std::string &name);
