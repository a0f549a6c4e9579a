// A splash window as the engine sees it: set up with a picture at a place, made
// ahead of its moment, then shown; once shown it closes and frees itself when
// its time is up. The window itself belongs to the view (window/); the engine
// is handed a maker of them.
#pragma once

#include <QImage>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>

#include "Udesktop.h"
#include "Uworkpool.h"

class TGraphic;

class TSplashSurface {
public:
    virtual ~TSplashSurface() = default;

    // The picture at point (its top-left corner, screen pixels), with the time
    // it stays up and its opacity. The picture's pixels are shared, not changed.
    virtual void SetUpPicture(const TGraphic &picture, uint8_t alpha, int32_t time, QPoint point) = 0;
    // Makes the native window without mapping it.
    virtual void MakeNative() = 0;
    // The native window, once made.
    virtual TNativeWindow NativeWindow() = 0;
    // Shows the splash; from here on it frees itself, so the caller lets go of it.
    virtual void ShowAndRelease() = 0;

    // The picture in a format the window copies as it is: RGB32, or premultiplied
    // ARGB32 where it has an alpha channel. Safe on any thread, so a worker can
    // do it beside the decode.
    static QImage PaintReady(QImage image);
};

// Makes a splash window for the desktop's way of blending its opacity; its
// picture is freed on pool, while that is there.
using TSplashSurfaceMaker =
    std::function<std::unique_ptr<TSplashSurface>(TOpacityBlending blending, std::weak_ptr<TWorkPool> pool)>;
