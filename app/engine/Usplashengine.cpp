#include "Usplashengine.h"

#include <QDBusConnection>
#include <QTimer>
#include <utility>

#include "Ubusquietwatch.h"
#include "Uconsts.h"
#include "Udecodeservice.h"
#include "Udesktop.h"
#include "Ufactory.h"
#include "Uimageslist.h"
#include "Ukwinwindowwatch.h"
#include "Uquietsources.h"
#include "Ureporteddesktop.h"
#include "Usplashpause.h"
#include "Usplashpresenter.h"
#include "Usplashscheduler.h"

const std::string SettingsKeyPath = "Software\\Ruvo\\Glarin";

TSplashEngine::TCatalogueEnd::~TCatalogueEnd() { FreeFactory(); }

TSplashEngine::TSplashEngine(TSplashSurfaceMaker makeSplash, QObject *parent)
    : QObject(parent),
      FDecoder(std::make_unique<TDecodeService>()),
      FWindowReport(std::make_unique<TActiveWindowReport>()) {
    // The stored settings' defaults until the window hands over its controls.
    FWorkingSettings.SetPeriod(DefaultSplashPeriod);
    FWorkingSettings.SetTime(DefaultSplashTime);
    FWorkingSettings.SetPosition(DefaultPosition);
    FWorkingSettings.SetAlpha(DefaultAlpha);
    FWorkingSettings.SetSortOrder(soRandom);
    // The catalogue reads and adds its pictures on the one pool, its load too.
    GetFactory()->SetWorkPool(&FDecoder->Pool());
    // A pause kept from the last run is taken up again; splashing waits for its end.
    FPause = std::make_unique<TSplashPause>(SettingsKeyPath);
    connect(FPause.get(), &TSplashPause::Changed, this, [this] {
        emit PauseChanged(FPause->IsPaused());
        emit StateChanged();
    }, Qt::QueuedConnection);
    FQuiet = std::make_unique<TQuietSources>([this] {
        TDesktop &desktop = Desktop();
        desktop.BeginMoment();
        return desktop.IsFullScreen(desktop.GetForegroundWindow());
    });
    // The session bus once the loop runs: connecting to it takes a while, and
    // nothing may wait for its answers anyway.
    QTimer::singleShot(0, this, [this] {
        FBusWatch = std::make_unique<TBusQuietWatch>(*FQuiet, QDBusConnection::sessionBus());
        FKWinWatch = std::make_unique<TKWinWindowWatch>(*FWindowReport, QDBusConnection::sessionBus());
    });
    FPresenter = std::make_unique<TSplashPresenter>(TSplashPresenter::TInputs{
        &FWorkingSettings, [this]() -> TDesktop & { return Desktop(); }, std::move(makeSplash), FDecoder->SharedPool(),
        {}, {}, {}});
    FScheduler = std::make_unique<TSplashScheduler>(
        TSplashScheduler::TInputs{&FWorkingSettings, [this] { return Catalogue(); },
                                  [this] { return !FWindowShown; }, FPresenter.get(),
                                  &TSplashSurface::PaintReady, FPause.get(), FQuiet.get(),
                                  [this] { emit StateChanged(); }},
        *FDecoder);
}

TSplashEngine::~TSplashEngine() {
    // The catalogue is written after the pool has gone: it tells nobody now,
    // and works on no pool of this engine's.
    if (HasFactory()) {
        if (FWatchedList && GetFactory()->GetImagesList() == FWatchedList) FWatchedList->SetChangeObserver({});
        GetFactory()->SetWorkPool(nullptr);
    }
    // The members go in the reverse of their order: the scheduler first, so that
    // nothing waits for a picture any more, a splash made ahead unshown, the
    // workers, and the catalogue last.
}

TImagesList *TSplashEngine::Catalogue() {
    TImagesList *list = GetFactory()->GetImagesList();
    if (list != FWatchedList) FollowCatalogue();
    return list;
}

// The catalogue tells of each change as it happens, in the middle of the
// operation that changed it: the scheduler hears of them once it is over.
void TSplashEngine::FollowCatalogue() {
    FWatchedList = GetFactory()->GetImagesList();
    FWatchedList->SetChangeObserver([this] {
        if (FListChangePosted) return;
        FListChangePosted = true;
        QMetaObject::invokeMethod(this, &TSplashEngine::ListChanged, Qt::QueuedConnection);
    });
}

void TSplashEngine::ListChanged() {
    FListChangePosted = false;
    FScheduler->ListChanged();
}

TDesktop &TSplashEngine::Desktop() {
    // KWin's reports answer for the windows the queries beneath cannot see.
    if (!FDesktop) FDesktop = CreateReportedDesktop(*FWindowReport, CreateDesktop());
    return *FDesktop;
}

void TSplashEngine::UseDesktop(std::unique_ptr<TDesktop> desktop) { FDesktop = std::move(desktop); }

std::unique_ptr<TPersistentSettings> TSplashEngine::CreateStoredSettings() const {
    return std::make_unique<TPersistentSettings>(SettingsKeyPath);
}

void TSplashEngine::SetWindowShown(bool shown) {
    FWindowShown = shown;
    if (shown) {
        FScheduler->Pause();
        emit StateChanged();
    } else {
        FScheduler->Resume();
    }
}

void TSplashEngine::SettingsChanged() {
    if (!FWindowShown) FScheduler->Reschedule();
}

bool TSplashEngine::IsSplashingActive() const { return FScheduler->IsActive(); }

void TSplashEngine::SplashNext() { FScheduler->SplashNext(); }

void TSplashEngine::Reschedule() { FScheduler->Reschedule(); }

TSplashState TSplashEngine::State() {
    TSplashState state;
    state.decodePending = FScheduler->IsDecodePending();
    state.pausedUntil = FPause->IsPaused() ? FPause->Until() : 0.0;
    state.splashing = FWorkingSettings.GetPeriod() > 0;
    state.listEmpty = Catalogue()->GetCount() == 0;
    state.listUnreachable = state.listEmpty && !Catalogue()->AwayLines().empty();
    state.quiet = FScheduler->QuietReason();
    state.nextSplash = FScheduler->NextDue();
    return state;
}
