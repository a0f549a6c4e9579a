// The settings window: the program's only ordinary window. While it is hidden,
// it splashes the catalogue's pictures at the working copy's period.
#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "Upicturedecoder.h"
#include "Uprecisetimer.h"
#include "Usysutils.h"

class TDesktop;
class TGraphic;
class TMemoSettings;

// Registry key below HKEY_CURRENT_USER that holds the five stored settings.
extern const std::string SettingsKeyPath;
// The program's value name under the Run key.
extern const std::string AutoStartValueName;

class TfmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfmMain(QWidget *parent = nullptr);
    ~TfmMain() override;

    // Shows picture in a new splash at CalcSplashPosition with the working
    // copy's time and opacity, and hands the foreground back to the window the
    // user works in. The picture stays the caller's.
    virtual void SplashPicture(const TGraphic &picture);
    // The splash's top-left corner in screen pixels for the working copy's position.
    virtual QPoint CalcSplashPosition(const TGraphic &picture);
    // One scheduling attempt: the next entry in the catalogue's order is decoded
    // on a worker and splashed when its picture arrives. Nothing while the
    // previous attempt's decode is in flight.
    virtual void SplashNextPicture();
    // The settings the splash engine reads, made on first use.
    virtual TMemoSettings &GetWorkingSettings();
    // The window is hidden and the working copy's period is above 0.
    virtual bool IsSplashingActive();

    // Waits anew for the next splash, from the current clock and working copy:
    // for a change of either while the window is hidden (hiding does it itself).
    void RescheduleSplash();

    TDateTime GetLastSplashTime() const { return FLastSplashTime; }
    int32_t GetSplashCount() const { return FSplashCount; }
    bool IsDecodePending() const { return FDecoder.IsBusy(); }
    // Whether a timer waits for the next splash (never while paused).
    bool IsWaitingToSplash() const { return tmSplashDue.IsActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tmPreviewTimer();
    void ScheduleStep();
    void PictureDecoded(const std::string &path, const TGraphic *picture);
    void FollowVisibility();
    TDateTime NextSplashDue();
    TDesktop &GetDesktop();

    TDateTime FLastSplashTime = 0.0;  // start of the last scheduled splash
    int32_t FSplashCount = 0;         // scheduled attempts on a non-empty catalogue
    std::unique_ptr<TMemoSettings> FWorkingSettings;
    std::unique_ptr<TDesktop> FDesktop;

    // While the window is shown, the 100 ms timer runs its steps. While it is
    // hidden, one timer waits for the moment the next attempt falls due.
    QTimer tmPreview;
    TPreciseTimer tmSplashDue;
    TPictureDecoder FDecoder;
    TDateTime FAttemptTime = 0.0;  // start of the attempt in flight or last ended
    bool FDecodeDropped = false;   // the window was shown while it was in flight
    // No attempt before this moment: the next try after a skipped picture, or
    // a period after a look at an empty catalogue.
    TDateTime FRetryTime = 0.0;
};
