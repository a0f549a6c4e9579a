// A window system for tests to put beneath or in place of the program's
// desktop queries: it sees no window and answers nothing, unless a test's own
// class says otherwise for what it needs.
#pragma once

#include <functional>

#include "Udesktop.h"

class TBlankDesktop : public TDesktop {
public:
    TNativeWindow GetForegroundWindow() override { return 0; }
    bool GetWindowRect(TNativeWindow, TScreenRect &) override { return false; }
    void SetForegroundWindow(TNativeWindow) override {}
    bool ForegroundMayBeHidden() override { return false; }
    void SetTaskbarButton(TNativeWindow, bool) override {}
    void SetShowsNormal(TNativeWindow) override {}
    bool GetFrameExtents(TNativeWindow, TFrameExtents &) override { return false; }
    bool FollowIconic(TNativeWindow, std::function<void(bool)>) override { return false; }
    bool IsFullScreen(TNativeWindow) override { return false; }
    bool MinimisesBeforeMap() override { return true; }
    TOpacityBlending GetOpacityBlending() override { return TOpacityBlending::PaintedAlpha; }
};
