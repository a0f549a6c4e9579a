// When the next picture is splashed, and which: one period after the start of
// the last splash, the catalogue's next entry in its order, decoded on a worker.
// A picture that gives none is skipped and the next one tried a moment later;
// while the settings window is shown, splashing pauses. A splash that falls due
// at a bad moment (paused from the tray, a full-screen window, a locked screen,
// do not disturb) is skipped, and the next falls due a period after it. No
// widgets: the window says whether it is hidden and gets the decoded picture to
// splash.
#pragma once

#include <QSize>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "Udecodeservice.h"
#include "Uprecisetimer.h"
#include "Uquietsources.h"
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
        // Gets each scheduled picture, lent for the call.
        std::function<void(const TGraphic &picture)> splash;
        // What a worker does to the picture before it is splashed.
        TDecodeService::TPrepare prepare = nullptr;
        // The box the picture is decoded to fit, taken as its decode starts:
        // the area it will be splashed in. None or empty: the whole picture.
        std::function<QSize()> box;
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
    // Waits anew for the next attempt, from the current clock and settings.
    void Reschedule();
    // The window is shown: the attempt in flight is dropped and nothing is due.
    void Pause();
    // The window is hidden again: it looks at once.
    void Resume();

    // The moment the next attempt falls due.
    TDateTime NextDue() const;
    // Why the last due splash was skipped, or why none is waited for now.
    TQuietReason QuietReason() const;
    // Paused from the tray menu; a pause whose end has come ends here.
    bool IsPaused() const;

    TDateTime LastSplashTime() const { return FLastSplashTime; }
    int32_t SplashCount() const { return FSplashCount; }
    bool IsDecodePending() const { return FTicket != TDecodeService::kNoTicket; }
    bool IsWaiting() const { return FDueTimer.IsActive(); }

private:
    void Decoded(const TDecodeService::TResult &result);
    TQuietReason HeldReason() const;
    // The start of the last splash, or the moment the last due one was skipped.
    TDateTime LastDueTime() const { return std::max(FLastSplashTime, FSkipTime); }
    void QuietChanged();
    // The bus said "not now" until this moment: the splashes that fell due
    // meanwhile were skipped, one each period.
    void SkipDueWhileQuiet();

    TInputs FInputs;
    TDecodeService &FDecoder;
    TPreciseTimer FDueTimer;  // waits for the moment the next attempt falls due
    TDecodeService::TTicket FTicket = TDecodeService::kNoTicket;  // the attempt in flight
    TDateTime FLastSplashTime = 0.0;  // start of the last scheduled splash
    int32_t FSplashCount = 0;         // attempts on a non-empty catalogue
    TDateTime FAttemptTime = 0.0;     // start of the attempt in flight or last ended
    bool FDropped = false;            // the window was shown while it was in flight
    // No attempt before this moment: the next try after a skipped picture, or
    // a period after a look at an empty catalogue.
    TDateTime FRetryTime = 0.0;
    TDateTime FSkipTime = 0.0;    // the last due splash skipped at a bad moment
    TDateTime FQuietSince = 0.0;  // when the bus began to say "not now"; 0: it does not
    TQuietReason FSkipReason = TQuietReason::None;  // why the last due splash was skipped
};
