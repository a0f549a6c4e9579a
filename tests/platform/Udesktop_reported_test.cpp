// The compositor's report of the active window over the desktop beneath: which
// window is the foreground, its rectangle in screen pixels and its full-screen
// state, and everything left to the desktop beneath where the report says
// nothing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "BlankDesktop.h"
#include "Ureporteddesktop.h"

namespace {
// The desktop beneath: sees an X11 window, or nothing (a native window is active).
class TBeneath : public TBlankDesktop {
public:
    TNativeWindow seen = 0;
    TNativeWindow handedBack = 0;
    bool hidden = true;
    TNativeWindow GetForegroundWindow() override { return seen; }
    bool GetWindowRect(TNativeWindow window, TScreenRect &rect) override {
        rect = {1, 2, 3, 4};
        return window == seen && seen;
    }
    void SetForegroundWindow(TNativeWindow window) override { handedBack = window; }
    bool ForegroundMayBeHidden() override { return hidden; }
    bool IsFullScreen(TNativeWindow window) override { return window == seen && seen; }
};

TReportedWindow Window(const QString &id, bool fullScreen, QRectF frame) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return {id, fullScreen, frame, screen->name(), QRectF(screen->geometry())};
}

QRect Rect(const TScreenRect &r) { return QRect(r.left, r.top, r.width, r.height); }
}  // namespace

TEST(ReportedDesktop, ANativeWindowTheDesktopBeneathCannotSeeIsTheReportedOne) {
    TActiveWindowReport report;
    auto owned = std::make_unique<TBeneath>();
    TBeneath &beneath = *owned;
    auto desktop = CreateReportedDesktop(report, std::move(owned));

    // Nothing reported: everything is the desktop beneath's, as before.
    EXPECT_EQ(desktop->GetForegroundWindow(), 0u);
    EXPECT_TRUE(desktop->ForegroundMayBeHidden());

    report.Set(Window("{native}", true, QRectF(100, 50, 300.4, 200.6)));
    const TNativeWindow native = desktop->GetForegroundWindow();
    ASSERT_NE(native, 0u);
    EXPECT_GT(native, TNativeWindow(0xffffffffu)) << "a reported id must not be an X11 window's";
    EXPECT_TRUE(desktop->IsFullScreen(native));
    TScreenRect rect;
    ASSERT_TRUE(desktop->GetWindowRect(native, rect));
    EXPECT_EQ(Rect(rect), QRect(100, 50, 300, 201));
    EXPECT_FALSE(desktop->ForegroundMayBeHidden()) << "the compositor sees every window";
    // The compositor keeps the focus: nothing is handed to the desktop beneath.
    desktop->SetForegroundWindow(native);
    EXPECT_EQ(beneath.handedBack, 0u);

    // It leaves full screen; another window becomes active, and the old one's
    // report no longer answers for it.
    report.Set(Window("{native}", false, QRectF(100, 50, 300, 200)));
    EXPECT_FALSE(desktop->IsFullScreen(native));
    report.Set(Window("{other}", true, QRectF(0, 0, 10, 10)));
    EXPECT_NE(desktop->GetForegroundWindow(), native);
    EXPECT_FALSE(desktop->IsFullScreen(native));
    EXPECT_FALSE(desktop->GetWindowRect(native, rect));

    // An X11 window the desktop beneath sees keeps its own answers and hand-back.
    beneath.seen = 77;
    EXPECT_EQ(desktop->GetForegroundWindow(), 77u);
    EXPECT_TRUE(desktop->IsFullScreen(77));
    ASSERT_TRUE(desktop->GetWindowRect(77, rect));
    EXPECT_EQ(Rect(rect), QRect(1, 2, 3, 4));
    desktop->SetForegroundWindow(77);
    EXPECT_EQ(beneath.handedBack, 77u);

    // No window active, then the compositor gone: the desktop beneath's rule again.
    beneath.seen = 0;
    report.Set(TReportedWindow{});
    EXPECT_EQ(desktop->GetForegroundWindow(), 0u);
    EXPECT_FALSE(desktop->ForegroundMayBeHidden());
    report.Clear();
    EXPECT_EQ(desktop->GetForegroundWindow(), 0u);
    EXPECT_TRUE(desktop->ForegroundMayBeHidden());
}

TEST(ReportedDesktop, FrameInScreenPixels) {
    const TScreenPlace one{"X11-0", QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768)};
    // A scale-2 output on the native path: Qt's logical area is KWin's, its
    // pixels twice that; on XWayland drawing at the output's scale, X pixels.
    const TScreenPlace scaled{"DP-1", QRect(0, 0, 960, 540), QRect(0, 0, 1920, 1080)};
    const TScreenPlace xscaled{"DP-1", QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)};
    // Two outputs side by side, the second at scale 1.5 on the native path.
    const TScreenPlace left{"HDMI-A-1", QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1024)};
    const TScreenPlace right{"eDP-1", QRect(1280, 0, 1280, 720), QRect(1920, 0, 1920, 1080)};
    const struct {
        const char *what;
        TReportedWindow window;
        std::vector<TScreenPlace> screens;
        QRect want;
    } cases[] = {
        {"scale 1", {"w", false, QRectF(10, 20, 300, 200), "X11-0", QRectF(0, 0, 1024, 768)}, {one}, QRect(10, 20, 300, 200)},
        {"scale 2, native", {"w", false, QRectF(100, 50, 400.5, 300), "DP-1", QRectF(0, 0, 960, 540)}, {scaled},
         QRect(200, 100, 801, 600)},
        {"scale 2, X drawn at scale", {"w", false, QRectF(100, 50, 400, 300), "DP-1", QRectF(0, 0, 960, 540)}, {xscaled},
         QRect(200, 100, 800, 600)},
        {"second output, scale 1.5", {"w", false, QRectF(1380, 100, 200, 100), "eDP-1", QRectF(1280, 0, 1280, 720)},
         {left, right}, QRect(1920 + 150, 150, 300, 150)},
        {"first output of two", {"w", false, QRectF(10, 10, 20, 20), "HDMI-A-1", QRectF(0, 0, 1280, 1024)},
         {left, right}, QRect(10, 10, 20, 20)},
        {"no name, found by its area", {"w", false, QRectF(1380, 100, 200, 100), "", QRectF(1280, 0, 1280, 720)},
         {left, right}, QRect(2070, 150, 300, 150)},
        {"one screen of another name", {"w", false, QRectF(5, 6, 7, 8), "XWAYLAND0?", QRectF(0, 0, 1024, 768)}, {one},
         QRect(5, 6, 7, 8)},
        {"an output no screen shows", {"w", false, QRectF(5, 6, 7, 8), "DP-9", QRectF(0, 0, 800, 600)}, {left, right},
         QRect()},
        {"an empty output area", {"w", false, QRectF(5, 6, 7, 8), "X11-0", QRectF()}, {one}, QRect()},
        {"an empty frame", {"w", false, QRectF(5, 6, 0, 0), "X11-0", QRectF(0, 0, 1024, 768)}, {one}, QRect()},
    };
    for (const auto &c : cases) EXPECT_EQ(ReportedFramePixels(c.window, c.screens), c.want) << c.what;
}
