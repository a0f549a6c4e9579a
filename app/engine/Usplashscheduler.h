// When the next picture is splashed, and which: one period after the start of
// the last splash, the catalogue's next entry in its order, decoded on a worker.
// A picture that gives none is skipped and the next one tried a moment later;
// while the settings window is shown, splashing pauses. A splash that falls due
// at a bad moment (paused from the tray, a full-screen window, a locked screen,
// do not disturb) is skipped, and the next falls due a period after it; that is
// asked again at the moment a picture reaches the screen, however late it
// comes. No widgets: the engine says whether the window is hidden, and the
// target (the presenter) gets the decoded picture to splash.
// The schedule runs on the monotonic clock, so setting the wall clock back or
// forward moves no splash. The next picture is chosen and decoded a little
// before it falls due (about twice the last decode's time), so that it is
// shown on time; a change of the list or the settings meanwhile chooses anew.
#pragma once

#include <QSize>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Udecodeservice.h"
#include "Uprecisetimer.h"
#include "Uquietsources.h"
#include "Usplashtarget.h"
#include "Usysutils.h"

class TAbstractSettings;
class TGraphic;
class TImagesList;
class TSplashPause;

class TSplashScheduler {
public:
    struct TInputs {
        // The working copy of the settings: its period is read at every step.
        TAbstractSettings *settings = nullptr;
        // The catalogue as it is now (it may be made anew).
        std::function<TImagesList *()> catalogue;
        // Whether the window is out of the way (hidden, or minimised without a tray).
        std::function<bool()> hidden;
        // Where each attempt's picture goes: its area is read as its decode
        // starts, its splash made while it waits and shown at its moment.
        TSplashTarget *target = nullptr;
        // What a worker does to the picture before it is splashed.
        TDecodeService::TPrepare prepare = nullptr;
        // The pause from the tray menu, and what says "not now"; borrowed, none
        // when null.
        TSplashPause *pause = nullptr;
        TQuietSources *quiet = nullptr;
        // Told after each change of what the scheduler waits for (the tray's hint).
        std::function<void()> changed;
    };

    // decoder is borrowed and must outlive the scheduler.
    TSplashScheduler(TInputs inputs, TDecodeService &decoder);
    ~TSplashScheduler();
    TSplashScheduler(const TSplashScheduler &) = delete;
    TSplashScheduler &operator=(const TSplashScheduler &) = delete;

    // The window is hidden and the working copy's period is above 0.
    bool IsActive() const;
    // The timer's step: one attempt when the period since the last splash is over.
    void Step();
    // One attempt: the next entry in the catalogue's order is decoded on a worker
    // and splashed when its picture arrives. Nothing while one is in flight.
    void SplashNext();
    // Waits anew for the next attempt, from the current clock and settings; a
    // picture chosen ahead of its time is chosen again.
    void Reschedule();
    // The window is shown: the attempt in flight is dropped and nothing is due.
    void Pause();
    // The window is hidden again: it looks at once.
    void Resume();
    // The catalogue's entries changed: a list that gains its first pictures
    // splashes at once, as one that had them from the start does.
    void ListChanged();

    // The moment the next attempt falls due.
    TDateTime NextDue() const;
    // Why the last due splash was skipped, or why none is waited for now.
    TQuietReason QuietReason() const;
    // Paused from the tray menu; a pause whose end has come ends here.
    bool IsPaused() const;

    // On the wall clock, for whoever reports it; the schedule does not use it.
    TDateTime LastSplashTime() const { return FLastSplashTime; }
    int32_t SplashCount() const { return FSplashCount; }
    bool IsDecodePending() const { return FTicket != TDecodeService::kNoTicket; }
    // A picture decoded ahead waits for its moment.
    bool IsHoldingPicture() const { return FHeld != nullptr; }
    bool IsWaiting() const { return FDueTimer.IsActive(); }

private:
    static constexpr int64_t kNever = INT64_MIN;  // no such moment

    // The step's work, from the timer or the window's own timer.
    void Act();
    // Waits for the next thing to do: the start of the next decode, or the
    // moment a held picture falls due.
    void Arm();
    // Chooses the next entry for an attempt due at dueNs and starts its decode;
    // false when the catalogue is empty.
    bool Choose(int64_t dueNs);
    void Decoded(const TDecodeService::TResult &result);
    void Show(const TGraphic &picture);
    // Drops a choice made ahead of its moment, as if it had not been made.
    void Withdraw();
    // The list changed (or was made anew) since the choice.
    bool ChoiceStale();
    // The moment the next attempt falls due, and how long before it the decode starts.
    int64_t NextDueNs() const;
    int64_t LeadNs() const;
    // At the moment a splash falls due: true when it is a bad one (the active
    // window is asked now), the skip noted.
    bool SkipNow(int64_t dueNs);
    TQuietReason HeldReason() const;
    // Paused from the tray, or the bus says "not now": nothing is chosen or shown.
    bool KeptQuiet() const { return IsPaused() || HeldReason() != TQuietReason::None; }
    // The start of the last splash, or the moment the last due one was skipped.
    int64_t LastDueNs() const { return std::max(FLastSplashNs, FSkipNs); }
    void QuietChanged();
    // The bus said "not now" until now: the splashes that fell due meanwhile
    // were skipped, one each period.
    void SkipDueWhileQuiet(int64_t now);

    TInputs FInputs;
    TDecodeService &FDecoder;
    TPreciseTimer FDueTimer;  // waits for the next decode's start or a held picture's moment
    TDecodeService::TTicket FTicket = TDecodeService::kNoTicket;  // the attempt in flight
    TSplashTarget::TAttempt FAttempt = 0;  // the last attempt chosen, as the target knows it
    TDateTime FLastSplashTime = 0.0;  // start of the last scheduled splash, on the wall clock
    int32_t FSplashCount = 0;         // attempts on a non-empty catalogue
    // The rest on the monotonic clock, in nanoseconds.
    int64_t FLastSplashNs = kNever;  // start of the last scheduled splash
    int64_t FDueNs = 0;              // when the attempt in flight, or the last one, is due
    int64_t FDecodeStartNs = 0;
    int64_t FLastDecodeNs = 0;  // from the request to the picture, the last time one came
    bool FDropped = false;      // the window was shown while it was in flight
    // The attempt in flight or held was chosen before its moment: the list as it
    // was then.
    bool FAhead = false;
    TImagesList *FChoiceList = nullptr;
    uint64_t FChoiceChanges = 0;
    // The picture decoded ahead, until its moment.
    std::shared_ptr<TGraphic> FHeld;
    // No attempt before this moment: the next try after a skipped picture, or
    // a period after a look at an empty catalogue.
    int64_t FRetryNs = kNever;
    // The catalogue was empty when looked at ahead: it is looked at again only
    // when the attempt falls due.
    bool FEmptyAhead = false;
    // The catalogue was empty when an attempt fell due: the next waits a period,
    // unless pictures come meanwhile.
    bool FEmptyWait = false;
    int64_t FSkipNs = kNever;        // the last due splash skipped at a bad moment
    int64_t FQuietSinceNs = kNever;  // when the bus began to say "not now"
    TQuietReason FSkipReason = TQuietReason::None;  // why the last due splash was skipped
};
