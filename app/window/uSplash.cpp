#include "uSplash.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QtMath>
#include <vector>

#include "Ugraphics.h"
#include "Ulayersurface.h"
#include "Umemory.h"
#include "Usplashplacement.h"

namespace {
// When the time is up before the first paint, the last check comes one timer
// interval (1 ms) after that paint, so the picture stays on screen for a tick.
constexpr int64_t kCheckIntervalNs = 1000000;
// Below this, freeing at once costs too little to be worth the steps.
constexpr qsizetype kDiscardBytes = qsizetype(64) << 20;

// The screen a Wayland overlay surface goes on, which can cover only one: the
// one that holds the splash's point, else the one that shows most of it.
QScreen *OutputFor(const QRect &splash) {
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 most = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect pixels = ScreenPixels(*screen);
        if (pixels.contains(splash.topLeft())) return screen;
        const QRect part = pixels & splash;
        if (qint64(part.width()) * part.height() > most) {
            most = qint64(part.width()) * part.height();
            best = screen;
        }
    }
    return best;
}
}  // namespace

TfmSplash::TfmSplash(TOpacityBlending blending, std::weak_ptr<TWorkPool> pool, QWidget *parent)
    : QWidget(parent), FBlending(blending), FPool(std::move(pool)) {
    setObjectName("fmSplash");
    // Frameless, above ordinary windows, never focused, and no taskbar button
    // (a tool window). On X11 the window manager is bypassed as well: it would
    // otherwise move a window that overhangs the screen and could focus it.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    // Where the compositor blends by the pixels' alpha, the window is translucent.
    // Otherwise every pixel is painted, by the picture or the button face.
    if (FBlending == TOpacityBlending::PaintedAlpha)
        setAttribute(Qt::WA_TranslucentBackground);
    else
        setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setBackgroundRole(QPalette::Button);

    connect(&tmTimer, &TPreciseTimer::timeout, this, &TfmSplash::tmTimerTimer);
    FShownAt = Now();
    FShownNs = MonotonicNanoseconds();
}

// The pixels are freed on the pool (see TWorkPool::Release) when this splash
// held the last reference, their pages handed back in steps first so that the
// GUI thread's own maps and unmaps never wait long behind it.
TfmSplash::~TfmSplash() {
    if (FImage.isNull()) return;
    auto free = [last = std::move(FImage)]() mutable {
        if (last.isDetached() && last.sizeInBytes() >= kDiscardBytes)
            DiscardPages(last.bits(), size_t(last.sizeInBytes()));
    };
    if (const std::shared_ptr<TWorkPool> pool = FPool.lock())
        pool->Start(std::move(free));
    else
        free();
}

void TfmSplash::SetupSplash(const TGraphic &picture, uint8_t alpha, int32_t time, QPoint point) {
    FSplashRect = QRect(point, QSize(picture.Width(), picture.Height()));
    FSplashTime = time;
    FImage = picture.ToImage();  // shares the pixels, which the caller does not change
    FAlpha = alpha;
    if (FBlending == TOpacityBlending::WindowOpacity) setWindowOpacity(alpha / 255.0);
    PlaceWindow();
}

// The splash's point and size are screen pixels, while Qt places and sizes
// windows in logical pixels, larger on a screen whose device pixel ratio is
// above 1: one picture pixel stays one screen pixel there, neither blurred nor
// doubled. Nothing off the screens can be seen, so the window covers only the
// part of the splash that lies on them: a 100-megapixel picture costs a screen's
// worth of pixels to paint, not 400 MB. Its edges are rounded inward to whole
// logical pixels, so it never covers a screen pixel beside the picture.
// A Wayland compositor does not let a window place itself: where it offers
// layer-shell, the splash is a surface of its overlay layer on one output, put
// at its point by the margins from the output's corner.
void TfmSplash::PlaceWindow() {
    QScreen *output = LayerSurfacesAvailable() ? OutputFor(FSplashRect) : nullptr;
    std::vector<QRect> screens;
    if (output)
        screens.push_back(ScreenPixels(*output));
    else
        for (const QScreen *screen : QGuiApplication::screens()) screens.push_back(ScreenPixels(*screen));
    const QRect shown = VisiblePart(FSplashRect, screens);
    const qreal ratio = output ? output->devicePixelRatio() : devicePixelRatioF();
    QPoint topLeft(qCeil(shown.left() / ratio), qCeil(shown.top() / ratio));
    QPoint end(qFloor((shown.right() + 1) / ratio), qFloor((shown.bottom() + 1) / ratio));
    if (shown.isEmpty() || end.x() <= topLeft.x() || end.y() <= topLeft.y()) {
        // Nothing of it can be seen: a pixel at its corner, off the screens,
        // which is never painted, so no paint is waited for.
        topLeft = FSplashRect.topLeft() / ratio;
        end = topLeft + QPoint(1, 1);
        FPainted = true;
    }
    move(topLeft);
    setFixedSize(end.x() - topLeft.x(), end.y() - topLeft.y());
    FWindowOrigin = topLeft * ratio;
    if (output && !isVisible()) {
        create();
        MakeOverlaySurface(*windowHandle(), *output, topLeft - output->geometry().topLeft());
    }
}

void TfmSplash::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TfmSplash::FormShow() {
    FShownAt = Now();
    FShownNs = MonotonicNanoseconds();
    ArmTimer();
}

int64_t TfmSplash::RemainingNanoseconds() const {
    return int64_t(FSplashTime) * 1000000 - (MonotonicNanoseconds() - FShownNs);
}

// Instead of polling, the timer is armed for the time that remains; it closes the
// window at the first check at which the elapsed time is not less than the splash
// time.
void TfmSplash::ArmTimer() { tmTimer.Start(RemainingNanoseconds()); }

void TfmSplash::tmTimerTimer() {
    if (RemainingNanoseconds() > 0) {
        ArmTimer();
    } else if (FPainted) {
        close();
    } else {
        // A time of 0 or less is up before the window system has asked for the
        // first paint: the splash would vanish unseen. It waits for that paint.
        FCloseWhenPainted = true;
    }
}

void TfmSplash::closeEvent(QCloseEvent *event) {
    tmTimer.Stop();
    LeaveScreens();
    event->accept();  // WA_DeleteOnClose frees the window once the close is processed
}

// XWayland under a compositor without the xwayland-shell protocol (weston 10,
// Debian 12's) keeps an unmapped window's surface for a second, and the
// compositor goes on showing its last frame there: a ghost of the splash, which
// the next one blends over. Its window manager moves the surface with the X
// window, so the window leaves the screens before it is unmapped. An overlay
// surface goes with its window.
void TfmSplash::LeaveScreens() {
    if (!isVisible() || LayerSurfacesAvailable()) return;
    QRect screens;
    for (const QScreen *screen : QGuiApplication::screens()) screens |= screen->geometry();
    move(screens.topLeft() - QPoint(width(), height()));
}

// Painted in screen pixels: the picture's pixels under the window, copied one to
// one, over the button face where the picture has transparent parts or does not
// reach.
void TfmSplash::paintEvent(QPaintEvent *) {
    FPainted = true;
    if (FCloseWhenPainted && !tmTimer.IsActive()) tmTimer.Start(kCheckIntervalNs);
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    painter.scale(1 / ratio, 1 / ratio);
    const QRect window(QPoint(0, 0), size() * ratio);
    const QPoint offset = FSplashRect.topLeft() - FWindowOrigin;  // the picture's corner
    const QRect part = window.translated(-offset) & FImage.rect();
    if (FImage.hasAlphaChannel() || part.translated(offset) != window)
        painter.fillRect(window, palette().button());
    if (!part.isEmpty()) painter.drawImage(part.topLeft() + offset, FImage, part);
    if (FBlending == TOpacityBlending::PaintedAlpha) {
        // The whole window at the opacity, its pixels' colours premultiplied.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(window, QColor(0, 0, 0, FAlpha));
    }
}
