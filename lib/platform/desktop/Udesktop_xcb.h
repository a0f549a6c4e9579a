// The desktop queries on X11, through the window manager's EWMH properties.
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string>

#include "Udesktop.h"

// Over Qt's own connection to the display; nothing where the application does
// not run on xcb.
std::unique_ptr<TDesktop> CreateX11Desktop();
// Over connection, which stays the caller's and open while the desktop lives, to
// the display named as xcb names them (empty: $DISPLAY's); nothing when the
// window manager's atoms cannot be had.
std::unique_ptr<TDesktop> CreateX11Desktop(xcb_connection_t *connection, const std::string &displayName);
