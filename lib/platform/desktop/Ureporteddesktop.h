// The desktop queries with what the compositor reports of the active window
// (TActiveWindowReport) for the windows the queries beneath cannot see.
#pragma once

#include <QRect>
#include <QString>
#include <memory>
#include <vector>

#include "Uactivewindowreport.h"
#include "Udesktop.h"

// The foreground window is rest's when rest sees one (an X11 window under
// XWayland, whose own answers hold, the hand-back too); otherwise the reported
// one, whose rectangle and full-screen state come from the report. While the
// report holds nothing, everything is rest's, as if this were not there.
// report is borrowed and outlives the desktop.
std::unique_ptr<TDesktop> CreateReportedDesktop(const TActiveWindowReport &report, std::unique_ptr<TDesktop> rest);

// A screen as Qt tells it: its name, where it lies in Qt's logical pixels and
// in screen pixels.
struct TScreenPlace {
    QString name;
    QRect logical;
    QRect pixels;
};

// The reported frame in screen pixels: scaled from its output's logical area
// onto the screen that shows that output (by its name; else the one screen,
// or the one whose logical area is the output's), so that a scaled output's logical pixels, and XWayland's
// own pixels where X clients draw at the output's scale, both come out right.
// Empty when no screen is found for the output.
QRect ReportedFramePixels(const TReportedWindow &window, const std::vector<TScreenPlace> &screens);
