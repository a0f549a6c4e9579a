// A splash: a short-lived, borderless, partly transparent window that shows one
// picture at its natural size, never takes the focus, and closes and frees itself
// when its time is up.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "Udesktop.h"
#include "Uprecisetimer.h"
#include "Usplashsurface.h"
#include "Usysutils.h"
#include "Uworkpool.h"

class TGraphic;

class TfmSplash : public QWidget, public TSplashSurface {
    Q_OBJECT
public:
    // blending: how the window system blends a window at the splash's opacity
    // (the desktop's GetOpacityBlending when the splash is made).
    // pool: where the picture's pixels are freed when the splash goes; none
    // (or gone by then): on the GUI thread.
    explicit TfmSplash(TOpacityBlending blending = TOpacityBlending::WindowOpacity,
                       std::weak_ptr<TWorkPool> pool = {}, QWidget *parent = nullptr);
    ~TfmSplash() override;
    // A splash as the engine makes them.
    static std::unique_ptr<TSplashSurface> Make(TOpacityBlending blending, std::weak_ptr<TWorkPool> pool) {
        return std::make_unique<TfmSplash>(blending, std::move(pool));
    }

    // Places the window's top-left corner at point, sizes its client area to the
    // picture, keeps its own copy of the picture, and sets time and opacity.
    virtual void SetupSplash(const TGraphic &picture, uint8_t alpha, int32_t time, QPoint point);

    int32_t SplashTime() const { return FSplashTime; }
    TDateTime ShownAt() const { return FShownAt; }
    const QImage &Picture() const { return FImage; }
    uint8_t Alpha() const { return FAlpha; }
    // The splash's place and size in screen pixels, as set up, also where it
    // overhangs the screens; the window itself covers only what lies on them.
    QRect SplashRect() const { return FSplashRect; }

    // The splash as the engine's presenter drives it.
    void SetUpPicture(const TGraphic &picture, uint8_t alpha, int32_t time, QPoint point) override {
        SetupSplash(picture, alpha, time, point);
    }
    void MakeNative() override { winId(); }
    TNativeWindow NativeWindow() override { return TNativeWindow(winId()); }
    void ShowAndRelease() override { show(); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void PlaceWindow();
    // Moves the shown window off every screen, above and left of them all.
    void LeaveScreens();
    void FormShow();
    void tmTimerTimer();
    void ArmTimer();
    int64_t RemainingNanoseconds() const;

    const TOpacityBlending FBlending;
    const std::weak_ptr<TWorkPool> FPool;
    QRect FSplashRect;     // screen pixels
    QPoint FWindowOrigin;  // the window's top-left corner in screen pixels
    uint8_t FAlpha = 255;
    int32_t FSplashTime = 0;
    TDateTime FShownAt = 0.0;
    // The lifetime is measured on the monotonic clock: a change of the wall clock
    // (daylight saving, a time sync) must not keep a splash up for an hour.
    int64_t FShownNs = 0;
    bool FPainted = false;
    // The time is up but nothing was drawn yet: the first paint arms the last check.
    bool FCloseWhenPainted = false;
    TPreciseTimer tmTimer;
    QImage FImage;
};
