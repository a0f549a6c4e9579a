#include "uSplash.h"

#include <QCloseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QtMath>

#include "Ugraphics.h"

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
    FShownClock.start();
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
    FShownClock.start();
    ArmTimer();
}

// Instead of polling, the timer is armed for the time that remains; it closes the
// window at the first check at which the elapsed time is not less than the splash
// time (a time of 0 or less closes at the first check).
void TfmSplash::ArmTimer() {
    tmTimer.Start(qint64(FSplashTime) * 1000000 - FShownClock.nsecsElapsed());
}

void TfmSplash::tmTimerTimer() {
    if (FShownClock.nsecsElapsed() >= qint64(FSplashTime) * 1000000)
        close();
    else
        ArmTimer();
}

void TfmSplash::closeEvent(QCloseEvent *event) {
    tmTimer.Stop();
    event->accept();  // WA_DeleteOnClose frees the window once the close is processed
}

void TfmSplash::paintEvent(QPaintEvent *) {
    if (FImage.isNull()) return;
    QPainter painter(this);
    // Centred on whole screen pixels, so no picture pixel is split.
    const qreal ratio = FImage.devicePixelRatio();
    const int dx = (qRound(width() * ratio) - FImage.width()) / 2;
    const int dy = (qRound(height() * ratio) - FImage.height()) / 2;
    painter.drawImage(QPointF(dx / ratio, dy / ratio), FImage);
}
