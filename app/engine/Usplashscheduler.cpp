#include "Usplashscheduler.h"

#include <algorithm>

#include "Uabstractsettings.h"
#include "Uimageslist.h"
#include "Usplashpause.h"

namespace {
constexpr int64_t kNsPerSecond = 1000000000;
constexpr double kSecondsPerDay = 86400.0;
// After a picture that gave none, the next one is tried this much later.
constexpr int64_t kRetryNs = kNsPerSecond / 10;
// Besides twice the last decode's time, a decode ahead starts this much earlier:
// the picture still has to reach the GUI thread.
constexpr int64_t kLeadMarginNs = 20000000;
}  // namespace

TSplashScheduler::TSplashScheduler(TInputs inputs, TDecodeService &decoder)
    : FInputs(std::move(inputs)), FDecoder(decoder) {
    QObject::connect(&FDueTimer, &TPreciseTimer::timeout, &FDueTimer, [this] {
        Act();
        Arm();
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

bool TSplashScheduler::SkipNow(int64_t dueNs) {
    // The active window is asked now, at the moment the splash falls due.
    FSkipReason = FInputs.quiet ? FInputs.quiet->Reason() : TQuietReason::None;
    if (FSkipReason == TQuietReason::None) return false;
    FSkipNs = dueNs;  // the next falls due a period later
    return true;
}

void TSplashScheduler::Step() { Act(); }

void TSplashScheduler::Act() {
    if (!IsActive()) return;
    const int64_t now = MonotonicNanoseconds();
    if (FHeld) {
        if (now < FDueNs) return;
        if (ChoiceStale()) {
            Withdraw();  // chosen anew below
        } else if (SkipNow(FDueNs)) {
            Withdraw();  // not seen, so it keeps its turn
            return;
        } else {
            std::shared_ptr<TGraphic> picture = std::move(FHeld);
            Show(*picture);
            FDecoder.Release(std::move(picture));
        }
    }
    if (IsDecodePending()) return;
    if (KeptQuiet()) return;
    const int64_t due = NextDueNs();
    if (due == kNever || now >= due) {
        FEmptyAhead = false;
        if (SkipNow(due == kNever ? now : due)) return;
        // The catalogue was empty: it is looked at again a period later, or as
        // soon as pictures come (an add that ends while the window is hidden).
        FEmptyWait = !Choose(now);
        if (FEmptyWait) FRetryNs = now + FInputs.settings->GetPeriod() * kNsPerSecond;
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
    ++FAttempt;
    const QSize box = FInputs.target->Begin(FAttempt);
    FTicket = FDecoder.Decode({std::string(entry->FileName()), box, FInputs.prepare},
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
        // Paused, or told by the bus to keep quiet, while the picture was decoded (a
        // big one takes a while; at start-up the bus has not answered yet when the
        // first one falls due): it counts as skipped at the moment it fell due.
        const bool keptOff = entry && result.picture && KeptQuiet();
        // Dropped because the window was shown, or kept off the screen, the picture
        // was not seen: the next attempt takes the same place in the order again.
        if (FDropped || keptOff) --FSplashCount;
        if (keptOff) {
            FAhead = false;
            FSkipReason = HeldReason();
            FSkipNs = FDueNs;
        } else if (entry && result.picture) {
            entry->NoteDecoded();  // a picture that failed once may be back
            if (now < FDueNs) {
                FHeld = result.picture;  // shown when it falls due
                FInputs.target->Prepare(FAttempt, *FHeld);
            } else if (SkipNow(FDueNs)) {
                // Late for its moment, which turned bad meanwhile (a window went
                // full screen): not seen, so it keeps its turn.
                --FSplashCount;
                FAhead = false;
                FInputs.target->Drop(FAttempt);
            } else {
                Show(*result.picture);
            }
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
    FInputs.target->Show(FAttempt, picture);
}

void TSplashScheduler::Withdraw() {
    if (!FAhead) return;
    FAhead = false;
    FDecoder.Cancel(FTicket);
    FTicket = TDecodeService::kNoTicket;
    FInputs.target->Drop(FAttempt);
    FDecoder.Release(std::move(FHeld));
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
    if (const int64_t last = LastDueNs(); last != kNever)
        due = last + FInputs.settings->GetPeriod() * kNsPerSecond + 1;
    return std::max(due, FRetryNs);
}

TDateTime TSplashScheduler::NextDue() const {
    const int64_t due = NextDueNs(), now = MonotonicNanoseconds();
    if (due == kNever || due <= now) return Now();
    return Now() + double(due - now) / kNsPerSecond / kSecondsPerDay;
}

int64_t TSplashScheduler::LeadNs() const { return 2 * FLastDecodeNs + kLeadMarginNs; }

// While paused, or while the bus says "not now", no timer waits: the pause and
// the bus tell when that ends.
void TSplashScheduler::Arm() {
    FDueTimer.Stop();
    if (FInputs.changed) FInputs.changed();
    if (!IsActive() || IsDecodePending() || KeptQuiet()) return;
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
    FSkipReason = TQuietReason::None;
}

void TSplashScheduler::QuietChanged() {
    const int64_t now = MonotonicNanoseconds();
    if (HeldReason() != TQuietReason::None) {
        if (FQuietSinceNs == kNever) FQuietSinceNs = now;
    } else if (FQuietSinceNs != kNever) {
        SkipDueWhileQuiet(now);
        FQuietSinceNs = kNever;
        // What the bus said no longer holds; a full-screen window is asked again when the next falls due.
        if (FSkipReason != TQuietReason::FullScreen) FSkipReason = TQuietReason::None;
    }
    Reschedule();
}

void TSplashScheduler::SkipDueWhileQuiet(int64_t now) {
    const int64_t period = int64_t(FInputs.settings->GetPeriod()) * kNsPerSecond;
    if (!IsActive() || IsPaused() || period <= 0) return;
    // The first splash that fell due while it held, then one each period.
    const int64_t due = NextDueNs();
    const int64_t first = due == kNever ? FQuietSinceNs : std::max(due, FQuietSinceNs);
    if (first > now) return;
    FSkipNs = first + (now - first) / period * period;
}

void TSplashScheduler::Resume() {
    FRetryNs = kNever;
    FEmptyAhead = false;
    FEmptyWait = false;
    Reschedule();
}

void TSplashScheduler::ListChanged() {
    if ((FEmptyWait || FEmptyAhead) && FInputs.catalogue()->GetCount() > 0) {
        // It waited a period because there was nothing to splash: not any more.
        FRetryNs = kNever;
        FEmptyWait = false;
        FEmptyAhead = false;
    }
    Arm();
}
