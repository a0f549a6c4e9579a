#include "uSplash.h"

#include <QCloseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QtMath>

#include "Ugraphics.h"

namespace {
// When the time is up before the first paint, the last check comes one timer
// interval (1 ms) after that paint, so the picture stays on screen for a tick.
constexpr int64_t kCheckIntervalNs = 1000000;
}  // namespace

TfmSplash::TfmSplash(QWidget *parent) : QWidget(parent) {
    setObjectName("fmSplash");
    // Frameless, above ordinary windows, never focused, and no taskbar button
    // (a tool window). On X11 the window manager is bypassed as well: it would
    // otherwise move a window that overhangs the screen and could focus it.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    connect(&tmTimer, &TPreciseTimer::timeout, this, &TfmSplash::tmTimerTimer);
    FShownAt = Now();
    FShownNs = MonotonicNanoseconds();
}

// The point and the picture's size are screen pixels, while Qt places and sizes
// windows in logical pixels, larger on a screen whose device pixel ratio is above
// 1: one picture pixel stays one screen pixel there, neither blurred nor doubled.
void TfmSplash::SetupSplash(const TGraphic &picture, uint8_t alpha, int32_t time, QPoint point) {
    const qreal ratio = devicePixelRatioF();
    move(QPointF(point.x() / ratio, point.y() / ratio).toPoint());
    setFixedSize(qCeil(picture.Width() / ratio), qCeil(picture.Height() / ratio));
    FSplashTime = time;
    FImage = picture.ToImage();
    FImage.setDevicePixelRatio(ratio);
    setWindowOpacity(alpha / 255.0);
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
    event->accept();  // WA_DeleteOnClose frees the window once the close is processed
}

void TfmSplash::paintEvent(QPaintEvent *) {
    FPainted = true;
    if (FCloseWhenPainted && !tmTimer.IsActive()) tmTimer.Start(kCheckIntervalNs);
    if (FImage.isNull()) return;
    QPainter painter(this);
    // Centred on whole screen pixels, so no picture pixel is split.
    const qreal ratio = FImage.devicePixelRatio();
    const int dx = (qRound(width() * ratio) - FImage.width()) / 2;
    const int dy = (qRound(height() * ratio) - FImage.height()) / 2;
    painter.drawImage(QPointF(dx / ratio, dy / ratio), FImage);
}
