#include "uMain.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <optional>

#include "Uabstractsettings.h"
#include "Uconsts.h"
#include "Udesktop.h"
#include "Ufactory.h"
#include "Ugraphics.h"
#include "Usplashplacement.h"
#include "uSplash.h"

const std::string SettingsKeyPath = "Software\\Ruvo\\Glarin";
const std::string AutoStartValueName = "Vizirodu";

namespace {
constexpr double kSecondsPerDay = 86400.0;
// After a picture that gave none, the next one is tried this much later.
constexpr double kRetrySeconds = 0.1;
constexpr double kDueMarginSeconds = 10e-6;

QRect PrimaryScreenPixels() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? ScreenPixels(*screen) : QRect(0, 0, 0, 0);
}
}  // namespace

TfmMain::TfmMain(QWidget *parent)
    : QWidget(parent),
      FDecoder([this](const std::string &path,
                      const TGraphic *picture) { PictureDecoded(path, picture); },
               &TfmSplash::PaintReady) {
    setObjectName("fmMain");
    setWindowTitle("Halvorix");
    setFixedSize(534, 541);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    tmPreview.setInterval(100);
    connect(&tmPreview, &QTimer::timeout, this, &TfmMain::tmPreviewTimer);
    connect(&tmSplashDue, &TPreciseTimer::timeout, this, [this] {
        ScheduleStep();
        RescheduleSplash();
    });
    show();
}

TfmMain::~TfmMain() = default;

TMemoSettings &TfmMain::GetWorkingSettings() {
    if (!FWorkingSettings) {
        FWorkingSettings = std::make_unique<TMemoSettings>();
        // Until the window has its controls to copy from, the working copy holds
        // what a first start shows.
        FWorkingSettings->SetPeriod(DefaultSplashPeriod);
        FWorkingSettings->SetTime(DefaultSplashTime);
        FWorkingSettings->SetPosition(1);
        FWorkingSettings->SetAlpha(255);
        FWorkingSettings->SetSortOrder(soRandom);
    }
    return *FWorkingSettings;
}

TDesktop &TfmMain::GetDesktop() {
    if (!FDesktop) FDesktop = CreateDesktop();
    return *FDesktop;
}

// --- Placement and launch --------------------------------------------------

QPoint TfmMain::CalcSplashPosition(const TGraphic &picture) {
    const int8_t code = GetWorkingSettings().GetPosition();
    std::optional<QRect> foreground;
    bool foregroundMayBeHidden = false;
    if (!IsScreenPosition(code)) {
        TDesktop &desktop = GetDesktop();
        TScreenRect rect;
        const TNativeWindow window = desktop.GetForegroundWindow();
        if (window && desktop.GetWindowRect(window, rect))
            foreground = QRect(rect.left, rect.top, rect.width, rect.height);
        else
            foregroundMayBeHidden = desktop.ForegroundMayBeHidden();
    }
    const QRect area = SplashArea(code, PrimaryScreenPixels(), foreground, foregroundMayBeHidden);
    return PlaceInArea(area, QSize(picture.Width(), picture.Height()), code);
}

void TfmMain::SplashPicture(const TGraphic &picture) {
    TDesktop &desktop = GetDesktop();
    auto *splash = new TfmSplash(desktop.GetOpacityBlending());  // frees itself when its time is up
    const TNativeWindow foreground = desktop.GetForegroundWindow();
    const QPoint point = CalcSplashPosition(picture);
    const TMemoSettings &settings = GetWorkingSettings();
    splash->SetupSplash(picture, uint8_t(settings.GetAlpha() & 0xff), settings.GetTime(), point);
    splash->show();
    desktop.SetForegroundWindow(foreground);
}

// --- Scheduling -----------------------------------------------------------

bool TfmMain::IsSplashingActive() {
    return !isVisible() && GetWorkingSettings().GetPeriod() > 0;
}

void TfmMain::tmPreviewTimer() {
    // The preview step before it and the enabling of "Test Splash" after it come
    // with the window's controls.
    ScheduleStep();
}

void TfmMain::ScheduleStep() {
    if (!IsSplashingActive()) return;
    const int32_t period = GetWorkingSettings().GetPeriod();
    if (SecondsSince(FLastSplashTime) <= period || Now() < FRetryTime) return;
    SplashNextPicture();
    // The catalogue was empty: while the window is hidden nothing can add to
    // it, so it is looked at again a period later rather than at every tick.
    if (!FDecoder.IsBusy()) FRetryTime = Now() + period / kSecondsPerDay;
}

void TfmMain::SplashNextPicture() {
    if (FDecoder.IsBusy()) return;
    TImagesList *list = GetFactory()->GetImagesList();
    const int n = list->GetCount();
    if (n == 0) return;
    ++FSplashCount;
    TImageListItem *entry = list->GetOrderedItem(FSplashCount % n);
    FAttemptTime = Now();
    FDecodeDropped = false;
    FDecoder.Start(entry->FileName);
}

void TfmMain::PictureDecoded(const std::string &path, const TGraphic *picture) {
    // The entry is found again by its path: it may have been removed, or the
    // list cleared, while its picture was being decoded.
    TImageListItem *entry = FDecodeDropped ? nullptr : GetFactory()->GetImagesList()->Find(path);
    if (entry && picture) {
        FLastSplashTime = Now();
        SplashPicture(*picture);
    } else {
        if (entry) entry->NoteDecodeFailed();
        FRetryTime = FAttemptTime + kRetrySeconds / kSecondsPerDay;
    }
    RescheduleSplash();
}

// When the scheduling step will next act: just more than the period after the
// last splash, or the retry time when that is later. The timer waits on the
// monotonic clock, the step decides on Now(); the margin covers the rounding
// of time stamps (under a microsecond).
TDateTime TfmMain::NextSplashDue() {
    const double period = GetWorkingSettings().GetPeriod();
    return std::max(FLastSplashTime + period / kSecondsPerDay, FRetryTime) +
           kDueMarginSeconds / kSecondsPerDay;
}

void TfmMain::RescheduleSplash() {
    tmSplashDue.Stop();
    if (!IsSplashingActive() || FDecoder.IsBusy()) return;
    const double wait = std::clamp(SecondsBetween(NextSplashDue(), Now()), 0.0, 1e9);
    tmSplashDue.Start(qint64(wait * 1e9));
}

void TfmMain::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    FollowVisibility();
}

void TfmMain::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    FollowVisibility();
}

// Shown, the window runs its 100 ms timer, and a picture still being decoded
// for a splash is dropped. Hidden, it waits for the next splash, looking at once.
void TfmMain::FollowVisibility() {
    if (isVisible()) {
        tmSplashDue.Stop();
        FDecodeDropped = true;
        if (!tmPreview.isActive()) tmPreview.start();
    } else {
        tmPreview.stop();
        FRetryTime = 0.0;
        RescheduleSplash();
    }
}
