// The program's work, without a window: the catalogue's lifetime, the one pool
// of workers (the decode service), the pause, what keeps the program quiet, the
// desktop's answers, the working copy of the settings, the scheduler and the
// presenter that puts its pictures on the screen. The settings window is its
// view: it tells the engine whether it is shown and what the user changed, and
// listens to StateChanged for the tray's hint.
#pragma once

#include <QObject>
#include <QSize>
#include <memory>
#include <string>

#include "Uabstractsettings.h"
#include "Usplashstate.h"
#include "Usplashsurface.h"

class TActiveWindowReport;
class TBusQuietWatch;
class TDecodeService;
class TDesktop;
class TGraphic;
class TImagesList;
class TKWinWindowWatch;
class TQuietSources;
class TSplashPause;
class TSplashPresenter;
class TSplashScheduler;

// Registry key below HKEY_CURRENT_USER that holds the five stored settings.
extern const std::string SettingsKeyPath;

class TSplashEngine : public QObject {
    Q_OBJECT
public:
    // makeSplash makes the splash windows (the view's).
    explicit TSplashEngine(TSplashSurfaceMaker makeSplash, QObject *parent = nullptr);
    // Nothing waits for a picture any more, the workers are done, then the
    // catalogue is written.
    ~TSplashEngine() override;
    TSplashEngine(const TSplashEngine &) = delete;
    TSplashEngine &operator=(const TSplashEngine &) = delete;

    // The catalogue as it is now (made and loaded on first use).
    TImagesList *Catalogue();
    TDecodeService &Decoder() { return *FDecoder; }
    TSplashPause &Pause() { return *FPause; }
    TQuietSources &Quiet() { return *FQuiet; }
    // Whether the session bus is followed yet (it is asked for once the loop runs).
    TBusQuietWatch *BusWatch() const { return FBusWatch.get(); }
    // Whether KWin's active window is followed yet (asked for with the bus).
    TKWinWindowWatch *KWinWatch() const { return FKWinWatch.get(); }
    TDesktop &Desktop();
    // Tests stand in for a window system that tells the foreground window.
    void UseDesktop(std::unique_ptr<TDesktop> desktop);
    // The working copy: the settings the scheduler and the splashes read.
    TMemoSettings &WorkingSettings() { return FWorkingSettings; }
    // The settings as stored under SettingsKeyPath; the caller owns them.
    std::unique_ptr<TPersistentSettings> CreateStoredSettings() const;
    TSplashScheduler &Scheduler() { return *FScheduler; }
    TSplashPresenter &Presenter() { return *FPresenter; }

    // Shown, the settings window holds splashing back and a picture on its way
    // is dropped; hidden, the engine splashes, looking at once.
    void SetWindowShown(bool shown);
    bool IsWindowShown() const { return FWindowShown; }
    // The working copy took a change: the next splash is waited for anew.
    void SettingsChanged();
    // The window is hidden and the working copy's period is above 0.
    bool IsSplashingActive() const;
    // One scheduling attempt now.
    void SplashNext();
    // Waits anew for the next splash, from the clock and the working copy.
    void Reschedule();
    // What the engine does now, as the tray's hint tells it.
    TSplashState State();

signals:
    // After each change of what the engine waits for: the next splash, the
    // pause, what keeps it quiet, an empty list.
    void StateChanged();
    // The pause began or ended.
    void PauseChanged(bool paused);

private:
    // Follows the changes of the catalogue as it is now.
    void FollowCatalogue();
    void ListChanged();

    // Declared in the order they are made; they go in the reverse order.
    // The catalogue is written last, once nothing uses it any more.
    struct TCatalogueEnd {
        ~TCatalogueEnd();
    } FCatalogueEnd;
    // The one pool of workers: decodes, adds, freeing big pictures.
    std::unique_ptr<TDecodeService> FDecoder;
    // What KWin reports of the active window, read by the desktop queries.
    std::unique_ptr<TActiveWindowReport> FWindowReport;
    std::unique_ptr<TDesktop> FDesktop;
    TMemoSettings FWorkingSettings;
    // Consulted by the scheduler, so made before it and gone after it.
    std::unique_ptr<TSplashPause> FPause;
    std::unique_ptr<TQuietSources> FQuiet;
    std::unique_ptr<TBusQuietWatch> FBusWatch;
    std::unique_ptr<TKWinWindowWatch> FKWinWatch;
    std::unique_ptr<TSplashPresenter> FPresenter;
    std::unique_ptr<TSplashScheduler> FScheduler;
    bool FWindowShown = true;
    TImagesList *FWatchedList = nullptr;  // the catalogue whose changes are followed
    bool FListChangePosted = false;
};
