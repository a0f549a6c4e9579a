// The desktop beneath, and for the window it cannot see, the compositor's report.
#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>
#include <cmath>

#include "Ureporteddesktop.h"
#include "Udesktopdecorator.h"

namespace {
// Reported windows are named far above any X11 window id (29 bits) or IPC
// container id, so the two never meet.
constexpr TNativeWindow kReportedBit = TNativeWindow(1) << 63;

TNativeWindow ReportedId(const QString &id) { return kReportedBit | (TNativeWindow(qHash(id, 0)) >> 1); }

std::vector<TScreenPlace> QtScreens() {
    std::vector<TScreenPlace> screens;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        screens.push_back({screen->name(), g,
                           QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio),
                                 qRound(g.height() * ratio))});
    }
    return screens;
}

class TReportedDesktop : public TDesktopDecorator {
public:
    TReportedDesktop(const TActiveWindowReport &report, std::unique_ptr<TDesktop> rest)
        : TDesktopDecorator(std::move(rest)), FReport(report) {}


    TNativeWindow GetForegroundWindow() override {
        if (const TNativeWindow seen = FRest->GetForegroundWindow()) return seen;
        const TReportedWindow *active = Active();
        return active ? ReportedId(active->id) : 0;
    }

    bool GetWindowRect(TNativeWindow window, TScreenRect &rect) override {
        if (!(window & kReportedBit)) return FRest->GetWindowRect(window, rect);
        const TReportedWindow *active = Reported(window);
        if (!active) return false;
        const QRect pixels = ReportedFramePixels(*active, QtScreens());
        if (pixels.isEmpty()) return false;
        rect = {pixels.x(), pixels.y(), pixels.width(), pixels.height()};
        return true;
    }

    // KWin keeps the focus where the user put it: a splash takes none there.
    void SetForegroundWindow(TNativeWindow window) override {
        if (!(window & kReportedBit)) FRest->SetForegroundWindow(window);
    }

    // The compositor sees every window.
    bool ForegroundMayBeHidden() override { return !FReport.Latest() && FRest->ForegroundMayBeHidden(); }

    bool IsFullScreen(TNativeWindow window) override {
        if (!(window & kReportedBit)) return FRest->IsFullScreen(window);
        const TReportedWindow *active = Reported(window);
        return active && active->fullScreen;
    }

private:
    // The reported active window; none when nothing is reported or none is active.
    const TReportedWindow *Active() const {
        const auto &latest = FReport.Latest();
        return latest && !latest->id.isEmpty() ? &*latest : nullptr;
    }
    // The report of window, while it is still the active one.
    const TReportedWindow *Reported(TNativeWindow window) const {
        const TReportedWindow *active = Active();
        return active && ReportedId(active->id) == window ? active : nullptr;
    }

    const TActiveWindowReport &FReport;
};
}  // namespace

std::unique_ptr<TDesktop> CreateReportedDesktop(const TActiveWindowReport &report, std::unique_ptr<TDesktop> rest) {
    return std::make_unique<TReportedDesktop>(report, std::move(rest));
}

QRect ReportedFramePixels(const TReportedWindow &window, const std::vector<TScreenPlace> &screens) {
    const QRectF area = window.outputArea;
    if (!(area.width() > 0 && area.height() > 0) || !window.frame.isValid()) return QRect();
    const TScreenPlace *screen = nullptr;
    for (const TScreenPlace &each : screens)
        if (!window.output.isEmpty() && each.name == window.output) screen = &each;
    if (!screen && screens.size() == 1) screen = &screens.front();
    for (const TScreenPlace &each : screens)
        if (!screen && QRectF(each.logical) == area) screen = &each;
    if (!screen || screen->pixels.isEmpty()) return QRect();
    const double sx = screen->pixels.width() / area.width(), sy = screen->pixels.height() / area.height();
    // Both edges are scaled and rounded, so that neighbours share their edge.
    const auto x = [&](double v) { return screen->pixels.x() + int(std::lround((v - area.x()) * sx)); };
    const auto y = [&](double v) { return screen->pixels.y() + int(std::lround((v - area.y()) * sy)); };
    const QRectF &f = window.frame;
    const int left = x(f.left()), top = y(f.top());
    return QRect(left, top, x(f.left() + f.width()) - left, y(f.top() + f.height()) - top);
}
