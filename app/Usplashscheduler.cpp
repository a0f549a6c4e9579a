#include "Usplashscheduler.h"

#include <algorithm>

#include "Uabstractsettings.h"
#include "Uimageslist.h"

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
}

TSplashScheduler::~TSplashScheduler() { FDecoder.Cancel(FTicket); }

bool TSplashScheduler::IsActive() const { return FInputs.hidden() && FInputs.settings->GetPeriod() > 0; }

void TSplashScheduler::Step() {
    if (!IsActive()) return;
    const int32_t period = FInputs.settings->GetPeriod();
    if (SecondsSince(FLastSplashTime) <= period || Now() < FRetryTime) return;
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
    // Dropped because the window was shown, the picture was not skipped: the
    // next attempt takes the same place in the order again.
    if (FDropped) --FSplashCount;
    if (entry && result.picture) {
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
    return std::max(FLastSplashTime + period / kSecondsPerDay, FRetryTime) + kDueMarginSeconds / kSecondsPerDay;
}

void TSplashScheduler::Reschedule() {
    FDueTimer.Stop();
    if (!IsActive() || IsDecodePending()) return;
    const double wait = std::clamp(SecondsBetween(NextDue(), Now()), 0.0, 1e9);
    FDueTimer.Start(qint64(wait * 1e9));
}

void TSplashScheduler::Pause() {
    FDueTimer.Stop();
    FDropped = true;
}

void TSplashScheduler::Resume() {
    FRetryTime = 0.0;
    Reschedule();
}
