#include "Usplashscheduler.h"

#include <QThreadPool>
#include <algorithm>

#include "Uabstractsettings.h"
#include "Uimageslist.h"

namespace {
constexpr int64_t kNsPerSecond = 1000000000;
// After a picture that gave none, the next one is tried this much later.
constexpr int64_t kRetryNs = kNsPerSecond / 10;
// Besides twice the last decode's time, a decode ahead starts this much earlier:
// the picture still has to reach the GUI thread.
constexpr int64_t kLeadMarginNs = 20000000;

// Returning a big picture's memory to the system takes tens of milliseconds:
// a worker does it when this was the last reference.
void Release(std::shared_ptr<TGraphic> picture) {
    if (picture) QThreadPool::globalInstance()->start([last = std::move(picture)] {});
}
}  // namespace

TSplashScheduler::TSplashScheduler(TInputs inputs, TDecodeService &decoder)
    : FInputs(std::move(inputs)), FDecoder(decoder) {
    QObject::connect(&FDueTimer, &TPreciseTimer::timeout, &FDueTimer, [this] {
        Act();
        Arm();
    });
}

TSplashScheduler::~TSplashScheduler() { FDecoder.Cancel(FTicket); }

bool TSplashScheduler::IsActive() const { return FInputs.hidden() && FInputs.settings->GetPeriod() > 0; }

void TSplashScheduler::Step() { Act(); }

void TSplashScheduler::Act() {
    if (!IsActive()) return;
    const int64_t now = MonotonicNanoseconds();
    if (FHeld) {
        if (now < FDueNs) return;
        if (ChoiceStale()) {
            Withdraw();  // chosen anew below
        } else {
            std::shared_ptr<TGraphic> picture = std::move(FHeld);
            Show(*picture);
            Release(std::move(picture));
        }
    }
    if (IsDecodePending()) return;
    const int64_t due = NextDueNs();
    if (due == kNever || now >= due) {
        FEmptyAhead = false;
        // The catalogue was empty: while the window is hidden nothing can add to
        // it, so it is looked at again a period later rather than at once.
        if (!Choose(now)) FRetryNs = now + FInputs.settings->GetPeriod() * kNsPerSecond;
    } else if (!FEmptyAhead && now >= due - LeadNs()) {
        FEmptyAhead = !Choose(due);
    }
}

void TSplashScheduler::SplashNext() {
    if (IsDecodePending() || FHeld) return;
    Choose(MonotonicNanoseconds());
}

bool TSplashScheduler::Choose(int64_t dueNs) {
    TImagesList *list = FInputs.catalogue();
    const int n = list->GetCount();
    if (n == 0) return false;
    ++FSplashCount;
    TImageListItem *entry = list->GetOrderedItem(FSplashCount % n);
    const int64_t now = MonotonicNanoseconds();
    FAhead = dueNs > now;
    FDueNs = std::max(dueNs, now);
    FChoiceList = list;
    FChoiceChanges = list->GetChangeCount();
    FDecodeStartNs = now;
    FDropped = false;
    // Decoded to fit the area it will be splashed in, as that is now.
    const QSize box = FInputs.box ? FInputs.box() : QSize();
    FTicket = FDecoder.Decode({entry->FileName, box, FInputs.prepare},
                              [this](const TDecodeService::TResult &result) { Decoded(result); });
    return true;
}

void TSplashScheduler::Decoded(const TDecodeService::TResult &result) {
    if (result.ticket != FTicket) return;
    FTicket = TDecodeService::kNoTicket;
    const int64_t now = MonotonicNanoseconds();
    if (result.picture) FLastDecodeNs = now - FDecodeStartNs;
    if (FAhead && ChoiceStale()) {
        Withdraw();  // the list changed while it decoded: chosen anew at once
    } else {
        // The entry is found again by its path: it may have been removed, or the
        // list cleared, while its picture was being decoded.
        TImageListItem *entry = FDropped ? nullptr : FInputs.catalogue()->Find(result.path);
        // Dropped because the window was shown, the picture was not skipped: the
        // next attempt takes the same place in the order again.
        if (FDropped) --FSplashCount;
        if (entry && result.picture) {
            entry->NoteDecoded();  // a picture that failed once may be back
            if (now < FDueNs)
                FHeld = result.picture;  // shown when it falls due
            else
                Show(*result.picture);
        } else {
            if (entry) entry->NoteDecodeFailed();
            FAhead = false;
            FRetryNs = FDueNs + kRetryNs;
        }
    }
    Arm();
}

void TSplashScheduler::Show(const TGraphic &picture) {
    FAhead = false;
    FLastSplashNs = MonotonicNanoseconds();
    FLastSplashTime = Now();
    FInputs.splash(picture);
}

void TSplashScheduler::Withdraw() {
    if (!FAhead) return;
    FAhead = false;
    FDecoder.Cancel(FTicket);
    FTicket = TDecodeService::kNoTicket;
    Release(std::move(FHeld));
    FHeld.reset();
    --FSplashCount;
}

bool TSplashScheduler::ChoiceStale() {
    TImagesList *list = FInputs.catalogue();
    return list != FChoiceList || list->GetChangeCount() != FChoiceChanges;
}

// Just more than the period after the last splash, or the retry time when that
// is later; kNever when nothing was splashed nor skipped yet (due at once).
int64_t TSplashScheduler::NextDueNs() const {
    int64_t due = kNever;
    if (FLastSplashNs != kNever) due = FLastSplashNs + FInputs.settings->GetPeriod() * kNsPerSecond + 1;
    return std::max(due, FRetryNs);
}

int64_t TSplashScheduler::LeadNs() const { return 2 * FLastDecodeNs + kLeadMarginNs; }

void TSplashScheduler::Arm() {
    FDueTimer.Stop();
    if (!IsActive() || IsDecodePending()) return;
    const int64_t now = MonotonicNanoseconds();
    int64_t at = now;
    if (FHeld) {
        at = FDueNs;
    } else if (const int64_t due = NextDueNs(); due != kNever) {
        at = FEmptyAhead ? due : due - LeadNs();
    }
    FDueTimer.Start(std::max<int64_t>(at - now, 0));
}

void TSplashScheduler::Reschedule() {
    // The settings may have changed since a picture was chosen ahead.
    Withdraw();
    Arm();
}

void TSplashScheduler::Pause() {
    FDueTimer.Stop();
    Withdraw();
    FDropped = true;
}

void TSplashScheduler::Resume() {
    FRetryNs = kNever;
    FEmptyAhead = false;
    Reschedule();
}
