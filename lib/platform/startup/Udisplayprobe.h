// Whether a display server really answers, asked before the application object
// exists: Qt aborts the program when the display it is told to use is not there.
#pragma once

#include <string>

// An X server accepts a connection at the display name (as DISPLAY gives it).
bool X11DisplayAnswers(const std::string &display);
// The socket a Wayland display name (as WAYLAND_DISPLAY gives it) stands for:
// a name inside XDG_RUNTIME_DIR, or an absolute path; empty when it names none
// (no name, or a name while XDG_RUNTIME_DIR is not set).
std::string WaylandSocketPath(const std::string &name);
// A Wayland compositor listens at the socket name.
bool WaylandDisplayAnswers(const std::string &name);
// The compositor at the socket name offers layer-shell surfaces
// (zwlr_layer_shell_v1); always false where the program is built without them.
bool WaylandOffersLayerShell(const std::string &name);
