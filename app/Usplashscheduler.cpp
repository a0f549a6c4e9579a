#include "Usplashscheduler.h"

#include <algorithm>
#include <cmath>

#include "Uabstractsettings.h"
#include "Uimageslist.h"
#include "Usplashpause.h"

namespace {
constexpr double kSecondsPerDay = 86400.0;
// After a picture that gave none, the next one is tried this much later.
constexpr double kRetrySeconds = 0.1;
constexpr double kDueMarginSeconds = 10e-6;
}  // namespace

TSplashScheduler::TSplashScheduler(TInputs inputs, TDecodeService &decoder)
    : FInputs(std::move(inputs)), FDecoder(decoder) {
    QObject::connect(&FDueTimer, &TPreciseTimer::timeout, &FDueTimer, [this] {
        Step();
        Reschedule();
    });
    // A pause's end emits from inside IsPaused(): the reschedule comes after, not within.
    if (FInputs.pause)
        QObject::connect(FInputs.pause, &TSplashPause::Changed, &FDueTimer, [this] { Reschedule(); },
                         Qt::QueuedConnection);
    if (FInputs.quiet)
        QObject::connect(FInputs.quiet, &TQuietSources::Changed, &FDueTimer, [this] { QuietChanged(); });
}

TSplashScheduler::~TSplashScheduler() { FDecoder.Cancel(FTicket); }

bool TSplashScheduler::IsActive() const { return FInputs.hidden() && FInputs.settings->GetPeriod() > 0; }

bool TSplashScheduler::IsPaused() const { return FInputs.pause && FInputs.pause->IsPaused(); }

TQuietReason TSplashScheduler::HeldReason() const {
    return FInputs.quiet ? FInputs.quiet->HeldReason() : TQuietReason::None;
}

TQuietReason TSplashScheduler::QuietReason() const {
    const TQuietReason held = HeldReason();
    return held != TQuietReason::None ? held : FSkipReason;
}

void TSplashScheduler::Step() {
    if (!IsActive() || IsPaused()) return;
    const int32_t period = FInputs.settings->GetPeriod();
    if (SecondsSince(LastDueTime()) <= period || Now() < FRetryTime) return;
    // A bad moment: this one is skipped, and the next falls due a period later.
    // The active window is asked now, at the moment the splash falls due.
    FSkipReason = FInputs.quiet ? FInputs.quiet->Reason() : TQuietReason::None;
    if (FSkipReason != TQuietReason::None) {
        FSkipTime = Now();
        return;
    }
    SplashNext();
    // The catalogue was empty: while the window is hidden nothing can add to
    // it, so it is looked at again a period later rather than at every tick.
    if (!IsDecodePending()) FRetryTime = Now() + period / kSecondsPerDay;
}

void TSplashScheduler::SplashNext() {
    if (IsDecodePending()) return;
    TImagesList *list = FInputs.catalogue();
    const int n = list->GetCount();
    if (n == 0) return;
    ++FSplashCount;
    TImageListItem *entry = list->GetOrderedItem(FSplashCount % n);
    FAttemptTime = Now();
    FDropped = false;
    const QSize box = FInputs.box ? FInputs.box() : QSize();
    FTicket = FDecoder.Decode({entry->FileName, box, FInputs.prepare},
                              [this](const TDecodeService::TResult &result) { Decoded(result); });
}

void TSplashScheduler::Decoded(const TDecodeService::TResult &result) {
    if (result.ticket != FTicket) return;
    FTicket = TDecodeService::kNoTicket;
    // The entry is found again by its path: it may have been removed, or the
    // list cleared, while its picture was being decoded.
    TImageListItem *entry = FDropped ? nullptr : FInputs.catalogue()->Find(result.path);
    // Paused, or told by the bus to keep quiet, while the picture was decoded (a
    // big one takes a while; at start-up the bus has not answered yet when the
    // first one falls due): it counts as skipped at the moment it fell due.
    const bool keptOff = entry && result.picture && (IsPaused() || HeldReason() != TQuietReason::None);
    // Dropped because the window was shown, or kept off the screen, the picture
    // was not seen: the next attempt takes the same place in the order again.
    if (FDropped || keptOff) --FSplashCount;
    if (keptOff) {
        FSkipReason = HeldReason();
        FSkipTime = FAttemptTime;
    } else if (entry && result.picture) {
        entry->NoteDecoded();  // a picture that failed once may be back
        FLastSplashTime = Now();
        FInputs.splash(*result.picture);
    } else {
        if (entry) entry->NoteDecodeFailed();
        FRetryTime = FAttemptTime + kRetrySeconds / kSecondsPerDay;
    }
    Reschedule();
}

// When the step will next act: just more than the period after the last
// splash, or the retry time when that is later. The timer waits on the
// monotonic clock, the step decides on Now(); the margin covers the rounding of
// time stamps (under a microsecond).
TDateTime TSplashScheduler::NextDue() const {
    const double period = FInputs.settings->GetPeriod();
    return std::max(LastDueTime() + period / kSecondsPerDay, FRetryTime) + kDueMarginSeconds / kSecondsPerDay;
}

// While paused, or while the bus says "not now", no timer waits: the pause and
// the bus tell when that ends.
void TSplashScheduler::Reschedule() {
    FDueTimer.Stop();
    if (IsActive() && !IsDecodePending() && !IsPaused() && HeldReason() == TQuietReason::None) {
        const double wait = std::clamp(SecondsBetween(NextDue(), Now()), 0.0, 1e9);
        FDueTimer.Start(qint64(wait * 1e9));
    }
    if (FInputs.changed) FInputs.changed();
}

void TSplashScheduler::QuietChanged() {
    if (HeldReason() != TQuietReason::None) {
        if (FQuietSince == 0.0) FQuietSince = Now();
    } else if (FQuietSince != 0.0) {
        SkipDueWhileQuiet();
        FQuietSince = 0.0;
        // What the bus said no longer holds; a full-screen window is asked again when the next falls due.
        if (FSkipReason != TQuietReason::FullScreen) FSkipReason = TQuietReason::None;
    }
    Reschedule();
}

void TSplashScheduler::SkipDueWhileQuiet() {
    const double period = FInputs.settings->GetPeriod();
    if (!IsActive() || IsPaused() || period <= 0) return;
    // The first splash that fell due while it held, then one each period.
    const TDateTime first = std::max(NextDue(), FQuietSince);
    if (first > Now()) return;
    FSkipTime = first + std::floor(SecondsBetween(Now(), first) / period) * period / kSecondsPerDay;
}

void TSplashScheduler::Pause() {
    FDueTimer.Stop();
    FDropped = true;
    FSkipReason = TQuietReason::None;
}

void TSplashScheduler::Resume() {
    FRetryTime = 0.0;
    Reschedule();
}
