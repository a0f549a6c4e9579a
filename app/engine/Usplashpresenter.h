// Puts the scheduler's pictures and "Test Splash"'s on the screen: reads the
// area the working copy's position names, places the picture in it, makes the
// splash window ahead of its moment where there is time, and shows it with the
// working copy's time and opacity, handing the foreground back to the window
// the user works in. The area of an attempt is read as its decode starts and
// looked at once more at its moment, where the active window may have moved
// or grown: the splash is then placed anew and scaled from the held picture.
#pragma once

#include <QRect>
#include <QSize>
#include <functional>
#include <memory>
#include <vector>

#include "Udesktop.h"
#include "Urandom.h"
#include "Usplashsurface.h"
#include "Usplashtarget.h"

class TAbstractSettings;
class TGraphic;

class TSplashPresenter : public TSplashTarget {
public:
    struct TInputs {
        // The working copy: its position, time and opacity, read at each splash.
        const TAbstractSettings *settings = nullptr;
        std::function<TDesktop &()> desktop;
        TSplashSurfaceMaker makeSurface;
        // Where the splashes' pictures are freed.
        std::weak_ptr<TWorkPool> pool;
        // The screen's rectangle in screen pixels; none: the primary screen's.
        std::function<QRect()> screen;
        // The screen under the pointer, and every screen, in screen pixels;
        // none: as Qt knows them (the primary screen where the pointer is not known).
        std::function<QRect()> pointerScreen;
        std::function<std::vector<QRect>()> screens;
    };

    explicit TSplashPresenter(TInputs inputs);
    ~TSplashPresenter() override;
    TSplashPresenter(const TSplashPresenter &) = delete;
    TSplashPresenter &operator=(const TSplashPresenter &) = delete;

    QSize Begin(TAttempt attempt) override;
    void Prepare(TAttempt attempt, const TGraphic &picture) override;
    void Show(TAttempt attempt, const TGraphic &picture) override;
    void Drop(TAttempt attempt) override;

    // Splashes picture now, outside the schedule ("Test Splash").
    void SplashNow(const TGraphic &picture);
    // The box a picture splashed now is decoded to fit: the area as it is now.
    QSize BoxNow();
    // The splash's rectangle for picture in the area as it is now.
    QRect RectNow(const TGraphic &picture);

    // A splash window waits for its moment.
    bool HasPrepared() const { return FPrepared != nullptr; }
    // The size the last splashed picture came from its decode: no larger than
    // the splash shows it.
    QSize LastDecodedSize() const { return FLastDecodedSize; }

private:
    // The area the position names as the desktop is now, and for the active
    // window's codes the window it was read from.
    struct TArea {
        QRect rect;
        TNativeWindow foreground = 0;
    };
    struct TPrepared;

    TArea AreaNow();
    // The window to hand the foreground back to: the one the area was read
    // from, or for the screen's codes the foreground now.
    TNativeWindow ForegroundFor(const TArea &area);
    // The splash's rectangle in area: the picture at the size its file has,
    // scaled down to fit, whatever size it was decoded at.
    QRect Place(const QRect &area, const TGraphic &picture) const;
    // The working copy's time and opacity, the picture at rect: scaled first
    // when rect has another size.
    void SetUp(TSplashSurface &splash, const TGraphic &picture, const QRect &rect) const;
    void ShowPrepared(std::unique_ptr<TPrepared> prepared, const TGraphic &picture);
    void ShowDirect(const TGraphic &picture);

    TInputs FInputs;
    // The attempt whose decode runs, and the area read as it started.
    TAttempt FBegun = 0;
    TArea FBegunArea;
    std::unique_ptr<TPrepared> FPrepared;
    QSize FLastDecodedSize;
};
