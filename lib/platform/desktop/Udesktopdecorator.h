// A desktop query that knows one thing more than the queries beneath it (a
// window manager's IPC, a compositor's list of windows, what KWin or GNOME
// Shell tell): it answers that and passes everything else on, so each one
// overrides only what it knows.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "Udesktop.h"

class TDesktopDecorator : public TDesktop {
public:
    explicit TDesktopDecorator(std::unique_ptr<TDesktop> rest) : FRest(std::move(rest)) {}

    void BeginMoment() override { FRest->BeginMoment(); }
    TNativeWindow GetForegroundWindow() override { return FRest->GetForegroundWindow(); }
    bool GetWindowRect(TNativeWindow window, TScreenRect &rect) override { return FRest->GetWindowRect(window, rect); }
    void SetForegroundWindow(TNativeWindow window) override { FRest->SetForegroundWindow(window); }
    bool ForegroundMayBeHidden() override { return FRest->ForegroundMayBeHidden(); }
    void SetTaskbarButton(TNativeWindow window, bool shown) override { FRest->SetTaskbarButton(window, shown); }
    void SetShowsNormal(TNativeWindow window) override { FRest->SetShowsNormal(window); }
    bool GetFrameExtents(TNativeWindow window, TFrameExtents &extents) override {
        return FRest->GetFrameExtents(window, extents);
    }
    bool FollowIconic(TNativeWindow window, std::function<void(bool iconic)> changed) override {
        return FRest->FollowIconic(window, std::move(changed));
    }
    bool FollowFrame(TNativeWindow window, std::function<void()> framed) override {
        return FRest->FollowFrame(window, std::move(framed));
    }
    bool IsFullScreen(TNativeWindow window) override { return FRest->IsFullScreen(window); }
    bool MinimisesBeforeMap() override { return FRest->MinimisesBeforeMap(); }
    TOpacityBlending GetOpacityBlending() override { return FRest->GetOpacityBlending(); }

protected:
    const std::unique_ptr<TDesktop> FRest;
};
