// The window the user works in as the compositor itself tells it, on each
// change (KWin, through a script of the program's): which window it is, whether
// it is full screen and where its frame lies. The desktop queries read it where
// their own cannot see that window (a native Wayland window, from XWayland or
// from the native path).
#pragma once

#include <QRectF>
#include <QString>
#include <optional>

// One report, in the compositor's logical pixels.
struct TReportedWindow {
    QString id;  // the compositor's own name for the window; empty: none is active
    bool fullScreen = false;
    QRectF frame;       // the window with its frame
    QString output;     // the name of the output that holds it, and its area
    QRectF outputArea;  // (logical pixels, as the frame)
};

class TActiveWindowReport {
public:
    // The compositor's latest word; nothing while it gives none (not there, not
    // yet asked, gone).
    const std::optional<TReportedWindow> &Latest() const { return FLatest; }
    void Set(TReportedWindow window) { FLatest = std::move(window); }
    void Clear() { FLatest.reset(); }

private:
    std::optional<TReportedWindow> FLatest;
};
