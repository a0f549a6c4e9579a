// The settings window: the program's only ordinary window. It shows the five
// splash settings over its controls, the start-up mode, the picture list with a
// preview, and lives in the notification area. While it is hidden, it splashes
// the catalogue's pictures at the working copy's period. The window is the form;
// when to splash (TSplashScheduler), what the preview shows (TPreviewController)
// and where the window goes (TTrayPresence) are decided by the classes it holds.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Uabstractsettings.h"
#include "Udecodeservice.h"
#include "Udesktop.h"
#include "Upreviewcontroller.h"
#include "Uquietsources.h"
#include "Urandom.h"
#include "Usplashscheduler.h"
#include "Usysutils.h"
#include "Utraypresence.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;
class TBusQuietWatch;
class TGraphic;
class TImageListItem;
class TImagesViewer;
class TCoalescingSaver;
class TPictureSource;
class TfrmFileList;
class TRuvoIconList;
class TRuvoTrayIcon;
class TSaveFailureReporter;
class TSplashPause;
class TfmSplash;
namespace Ui {
class fmMain;
}

// Registry key below HKEY_CURRENT_USER that holds the five stored settings.
extern const std::string SettingsKeyPath;
// The program's value name under the Run key.
extern const std::string AutoStartValueName;

class TfmMain : public QWidget, public TAbstractSettings {
    Q_OBJECT
public:
    explicit TfmMain(QWidget *parent = nullptr);
    // Writes the settings, closes the viewers and writes the picture list.
    ~TfmMain() override;

    // The window as a settings object: each getter reads a control, each setter
    // changes one.
    void Assign(const TAbstractSettings &source) override;
    bool IsEqual(const TAbstractSettings &other) const override;
    int32_t GetPeriod() const override;
    void SetPeriod(int32_t value) override;
    int32_t GetTime() const override;
    void SetTime(int32_t value) override;
    int8_t GetPosition() const override;
    void SetPosition(int8_t value) override;
    int32_t GetAlpha() const override;
    void SetAlpha(int32_t value) override;
    int32_t GetSortOrder() const override;
    void SetSortOrder(int32_t value) override;

    virtual void RestoreFromTray();
    virtual void HideToTray();
    // The list frame's events.
    virtual void ImageSelected(TImageListItem *entry);
    virtual void ViewImage(TImageListItem *entry);
    virtual void ImageRemoved(TImageListItem *entry);
    virtual void FillPeriodList(QComboBox *combo);
    virtual void FillSortOrderList(QComboBox *combo);
    // The caller owns it.
    virtual std::unique_ptr<TPersistentSettings> CreateStoredSettings();
    // The picture viewer service, made on first use.
    virtual TImagesViewer &GetViewer();

    // Shows picture in a new splash at CalcSplashPosition with the working
    // copy's time and opacity, and hands the foreground back to the window the
    // user works in. The picture stays the caller's.
    virtual void SplashPicture(const TGraphic &picture);
    // The splash's rectangle in screen pixels for the working copy's position:
    // the picture scaled down to fit the area when it is larger, and placed there.
    virtual QRect CalcSplashRect(const TGraphic &picture);
    // Its top-left corner.
    virtual QPoint CalcSplashPosition(const TGraphic &picture);
    // One scheduling attempt: the next entry in the catalogue's order is decoded
    // on a worker and splashed when its picture arrives. Nothing while the
    // previous attempt's decode is in flight.
    virtual void SplashNextPicture();
    virtual void ShowAutoStartMode();
    virtual void SaveSettings();
    // The working copy: the settings the scheduler and the splashes read.
    virtual TMemoSettings &GetWorkingSettings();
    virtual bool IsAutoStartOn();
    virtual void SetAutoStart(bool on);
    // The window is hidden (or, without a tray, minimised) and the working
    // copy's period is above 0.
    virtual bool IsSplashingActive();
    virtual int GetAutoStartIndex();

    // Waits anew for the next splash, from the current clock and working copy:
    // for a change of either while the window is hidden (hiding does it itself).
    void RescheduleSplash();

    // Handlers of the window's controls, actions and tray icon.
    void onChangeParams();
    void tbAlphaChange();
    void edSplashTimeExit();
    void btnSplashClick();
    void btnActivateClick();
    void acExitExecute();
    void acOpenExecute();
    void acAutoStartExecute();
    void pmMainPopup();
    void cbAutoStartChange();
    void trayIconMinimize();
    void trayIconRestore();
    void trayIconDblClick();
    // The tray menu's pauses; Resume ends a pause.
    void acPauseShortExecute();
    void acPauseHourExecute();
    void acPauseTomorrowExecute();
    void acResumeExecute();
    // The desktop session saves (a checkpoint or a logout): the settings and
    // the list are written now; the program keeps running.
    void SessionSaves();
    // Ends the program as "Terminate" does, a modal dialog answered "no" first:
    // for the end signals and the application's end (the session's end).
    void EndProgram();

    TDateTime GetLastSplashTime() const { return FScheduler->LastSplashTime(); }
    int32_t GetSplashCount() const { return FScheduler->SplashCount(); }
    bool IsDecodePending() const { return FScheduler->IsDecodePending(); }
    // Whether a timer waits for the next splash (never while paused).
    bool IsWaitingToSplash() const { return FScheduler->IsWaiting(); }
    // How many pictures the preview has decoded so far, and how many of them the
    // desktop's thumbnail served.
    int PreviewDecodes() const { return FPreview->Decodes(); }
    int PreviewThumbnails() const { return FPreview->ThumbnailPreviews(); }
    // How often the preview has looked at the clock (tests wait for one instead
    // of a time), and whether its timer waits for a selection's moment.
    int PreviewSteps() const { return FPreview->Steps(); }
    bool IsPreviewWaiting() const { return FPreview->IsWaiting(); }
    bool PreviewPending() const { return FPreview->IsPending(); }
    // The size the preview's picture was last decoded at: reduced, for a
    // picture larger than the preview, to little more than the preview needs.
    QSize PreviewDecodedSize() const { return FPreview->DecodedSize(); }
    // The size the last scheduled or test splash's picture came from its decode:
    // no larger than the splash shows it.
    QSize SplashDecodedSize() const { return FSplashDecodedSize; }
    // How many decodes "Test Splash" has started, and whether one is in flight.
    int TestSplashDecodes() const { return FPreview->TestSplashDecodes(); }
    bool IsTestSplashPending() const { return FPreview->IsTestSplashPending(); }
    // The pause of the scheduled splashes, kept across restarts; made with the window.
    TSplashPause &Pause() { return *FPause; }
    // What tells the program to keep quiet (tests stand in for the bus with it).
    TQuietSources &Quiet() { return *FQuiet; }
    // Whether the session bus is followed yet (it is asked for once the loop runs).
    TBusQuietWatch *BusWatch() const { return FBusWatch.get(); }
    // Whether a notification area is there to hide in; followed while the program runs.
    bool HasTray() const { return FTray->HasTray(); }
    // Tests stand in for a desktop without a tray.
    void SetTrayAvailable(std::optional<bool> available) { FTray->SetTrayAvailable(available); }
    // The pictures the window shows are decoded here.
    TDecodeService &Decoder() { return *FDecoder; }
    // Tests stand in for a window system that tells the foreground window.
    void UseDesktop(std::unique_ptr<TDesktop> desktop) { FDesktop = std::move(desktop); }
    // Tells the user when the settings, the list or the autostart entry cannot be saved.
    TSaveFailureReporter &SaveFailures() { return *FSaveFailures; }

    // The window's controls and non-visual parts.
    QComboBox *cbSplashPeriod, *cbSplashPosition, *cbSortingOrder, *cbAutoStart;
    QLineEdit *edSplashTime;
    QSlider *tbAlpha;
    QPushButton *btnSplash;
    QToolButton *btnExit, *btnActivate;
    QFrame *pnPreview, *Panel1, *Panel2;
    QLabel *imgPreview;
    TfrmFileList *frmFiles;
    TRuvoIconList *ilImages;
    QAction *acOpen, *acExit, *acAutoStart;
    QAction *acPauseShort, *acPauseHour, *acPauseTomorrow, *acResume;
    QMenu *pmMain;
    TRuvoTrayIcon *trayIcon = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetUpForm();
    void SetUpTray();
    void FormCreate();
    void FormShow();
    void FollowSession();
    void FollowVisibility();
    // Hidden, minimised, or minimised by the program and not brought back by a person.
    bool IsHiddenForSplashing() const;
    void SettingsChanged();
    // The menu's "Resume" and the tray icon follow the pause.
    void PauseChanged();
    // The tray's hint says what splashing does now.
    void UpdateHint();
    TDesktop &GetDesktop();
    // The area the working copy's position names, as the desktop is now.
    QRect SplashAreaNow();
    // The area the working copy's position names, as the desktop is now; for
    // the active window's codes also the foreground window it was read from.
    QRect SplashAreaNow(TNativeWindow *foreground);
    // The working copy's time and opacity, the picture at rect: scaled down
    // first when rect is smaller.
    void SetUpSplash(TfmSplash &splash, const TGraphic &picture, const QRect &rect);
    // A picture decoded for a scheduled or test splash arrives.
    void SplashDecoded(const TGraphic &picture);
    // A scheduled picture waits for its moment: its splash is made now, all but
    // shown, so that at the moment the window is only mapped.
    void PrepareSplash(const TGraphic &picture);
    // At the moment: the area is looked at again where it may have changed, and
    // the prepared splash shown.
    void ShowPreparedSplash(const TGraphic &picture);
    void DropPreparedSplash();

    // A splash made ahead of its moment: set up, its native window made, not shown.
    struct TPreparedSplash {
        std::unique_ptr<TfmSplash> window;  // owned until it is shown
        const TGraphic *picture = nullptr;  // the held picture it was made for
        QRect area;                         // the area it was placed in
        TNativeWindow foreground = 0;       // the window the user worked in then
        TRandomState random;                // the generator before its placement
    };

    std::unique_ptr<Ui::fmMain> ui;
    QSize FSplashDecodedSize;
    std::unique_ptr<TMemoSettings> FWorkingSettings;
    std::unique_ptr<TDesktop> FDesktop;
    // First made, last gone: the others below ask it for pictures.
    std::unique_ptr<TDecodeService> FDecoder;
    // Consulted by the scheduler, so made before it and gone after it.
    std::unique_ptr<TSplashPause> FPause;
    std::unique_ptr<TQuietSources> FQuiet;
    std::unique_ptr<TBusQuietWatch> FBusWatch;
    std::unique_ptr<TSplashScheduler> FScheduler;
    std::unique_ptr<TPreviewController> FPreview;
    std::unique_ptr<TTrayPresence> FTray;
    std::unique_ptr<TPreparedSplash> FPrepared;

    // A change is written to the registry soon after, many changes at once, so a
    // killed program keeps it.
    std::unique_ptr<TCoalescingSaver> FSettingsSaver;
    std::unique_ptr<TSaveFailureReporter> FSaveFailures;
    std::unique_ptr<TPictureSource> FViewerPictures;
    std::unique_ptr<TImagesViewer> FViewer;
    bool FCreated = false;     // FormCreate has loaded the stored settings
    bool FShownOnce = false;   // FormShow has run
    bool FMayClose = false;    // the close handler is removed
};
