#include "Usplashpresenter.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cstdint>
#include <optional>
#include <utility>

#include "Uabstractsettings.h"
#include "Ugraphics.h"
#include "Usplashplacement.h"

// A splash made ahead of its moment: set up, its native window made, not shown.
struct TSplashPresenter::TPrepared {
    TAttempt attempt = 0;
    std::unique_ptr<TSplashSurface> window;  // owned until it is shown
    TArea area;                              // the area it was placed in
    TNativeWindow foreground = 0;            // the window the user worked in then
    TRandomState random;                     // the generator before its placement
};

namespace {
QRect PrimaryScreenPixels() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? ScreenPixels(*screen) : QRect(0, 0, 0, 0);
}

// Where the pointer is cannot be asked of every window system (native
// Wayland tells a client only over its own windows): then the primary screen.
QRect PointerScreenPixels() {
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? ScreenPixels(*screen) : PrimaryScreenPixels();
}

std::vector<QRect> AllScreenPixels() {
    std::vector<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens()) screens.push_back(ScreenPixels(*screen));
    return screens;
}
}  // namespace

TSplashPresenter::TSplashPresenter(TInputs inputs) : FInputs(std::move(inputs)) {
    if (!FInputs.screen) FInputs.screen = PrimaryScreenPixels;
    if (!FInputs.pointerScreen) FInputs.pointerScreen = PointerScreenPixels;
    if (!FInputs.screens) FInputs.screens = AllScreenPixels;
}

TSplashPresenter::~TSplashPresenter() = default;

TSplashPresenter::TArea TSplashPresenter::AreaNow() {
    const int8_t code = FInputs.settings->GetPosition();
    // Every query from here to the show is one look at the desktop.
    FInputs.desktop().BeginMoment();
    TArea area;
    if (IsScreenPosition(code)) {
        area.rect = FInputs.screen();
        return area;
    }
    std::optional<QRect> foregroundRect;
    TDesktop &desktop = FInputs.desktop();
    TScreenRect rect;
    area.foreground = desktop.GetForegroundWindow();
    if (area.foreground && desktop.GetWindowRect(area.foreground, rect))
        foregroundRect = QRect(rect.left, rect.top, rect.width, rect.height);
    area.rect = SplashArea(code, FInputs.screen(), foregroundRect, FInputs.pointerScreen(), FInputs.screens());
    return area;
}

TNativeWindow TSplashPresenter::ForegroundFor(const TArea &area) {
    return IsScreenPosition(FInputs.settings->GetPosition()) ? FInputs.desktop().GetForegroundWindow()
                                                             : area.foreground;
}

QRect TSplashPresenter::Place(const QRect &area, const TGraphic &picture) const {
    return PlaceSplash(area, picture.NaturalSize(), FInputs.settings->GetPosition());
}

void TSplashPresenter::SetUp(TSplashSurface &splash, const TGraphic &picture, const QRect &rect) const {
    const uint8_t alpha = uint8_t(FInputs.settings->GetAlpha() & 0xff);
    const int32_t time = FInputs.settings->GetTime();
    if (rect.size() == QSize(picture.Width(), picture.Height())) {
        splash.SetUpPicture(picture, alpha, time, rect.topLeft());
    } else {
        // Decoded for another area than the one now in force (the active window
        // changed meanwhile), or given whole: scaled here to fit.
        const TBitmap fitted(ScaleDownTo(picture.ToImage(), rect.size()), picture.NaturalSize());
        splash.SetUpPicture(fitted, alpha, time, rect.topLeft());
    }
}

QSize TSplashPresenter::Begin(TAttempt attempt) {
    FBegun = attempt;
    FBegunArea = AreaNow();
    return SplashBox(FBegunArea.rect);
}

// Everything the direct path does before the show, in its order: the blending
// and the foreground are read and the random place drawn now, not at the moment.
void TSplashPresenter::Prepare(TAttempt attempt, const TGraphic &picture) {
    FPrepared.reset();
    TDesktop &desktop = FInputs.desktop();
    desktop.BeginMoment();
    auto prepared = std::make_unique<TPrepared>();
    prepared->attempt = attempt;
    prepared->window = FInputs.makeSurface(desktop.GetOpacityBlending(), FInputs.pool);
    prepared->area = attempt == FBegun ? FBegunArea : AreaNow();
    prepared->foreground = ForegroundFor(prepared->area);
    prepared->random = RandomState();
    SetUp(*prepared->window, picture, Place(prepared->area.rect, picture));
    prepared->window->MakeNative();  // not yet mapped
    FPrepared = std::move(prepared);
}

void TSplashPresenter::Show(TAttempt attempt, const TGraphic &picture) {
    std::unique_ptr<TPrepared> prepared = std::move(FPrepared);
    FLastDecodedSize = QSize(picture.Width(), picture.Height());
    if (prepared && prepared->attempt == attempt) {
        ShowPrepared(std::move(prepared), picture);
        return;
    }
    // Decoded late for its moment: the area read as the decode started may
    // have changed meanwhile, so it is read now.
    ShowDirect(picture);
}

void TSplashPresenter::Drop(TAttempt attempt) {
    if (FPrepared && FPrepared->attempt == attempt) FPrepared.reset();  // never shown, so it does not free itself
    if (FBegun == attempt) FBegun = 0;
}

void TSplashPresenter::ShowPrepared(std::unique_ptr<TPrepared> prepared, const TGraphic &picture) {
    const int8_t code = FInputs.settings->GetPosition();
    // The screen is Qt's to tell, without asking the server; the active window
    // may have moved, or another taken its place, so it is asked again.
    const TArea area = AreaNow();
    if (area.rect != prepared->area.rect) {
        // Placed in the area as it is now, with the same draws as at first:
        // where the direct path would have put it.
        SetRandomState(prepared->random);
        SetUp(*prepared->window, picture, Place(area.rect, picture));
    }
    TSplashSurface *splash = prepared->window.release();
    const TNativeWindow own = splash->NativeWindow();
    splash->ShowAndRelease();
    TDesktop &desktop = FInputs.desktop();
    if (!IsScreenPosition(code)) {
        desktop.SetForegroundWindow(area.foreground);  // read just now, before the show
        return;
    }
    // Read as the splash was made: handed back only when the splash took the
    // foreground or none has it, never taken from a window the user turned to
    // since. The desktop is looked at anew: the show may have moved the focus.
    desktop.BeginMoment();
    const TNativeWindow now = desktop.GetForegroundWindow();
    if (now == 0 || now == own) desktop.SetForegroundWindow(prepared->foreground);
}

void TSplashPresenter::ShowDirect(const TGraphic &picture) {
    TDesktop &desktop = FInputs.desktop();
    std::unique_ptr<TSplashSurface> splash = FInputs.makeSurface(desktop.GetOpacityBlending(), FInputs.pool);
    const TArea area = AreaNow();
    const TNativeWindow foreground = ForegroundFor(area);
    SetUp(*splash, picture, Place(area.rect, picture));
    splash.release()->ShowAndRelease();  // frees itself when its time is up
    desktop.SetForegroundWindow(foreground);
}

void TSplashPresenter::SplashNow(const TGraphic &picture) {
    FLastDecodedSize = QSize(picture.Width(), picture.Height());
    ShowDirect(picture);
}

QSize TSplashPresenter::BoxNow() { return SplashBox(AreaNow().rect); }

QRect TSplashPresenter::RectNow(const TGraphic &picture) { return Place(AreaNow().rect, picture); }
