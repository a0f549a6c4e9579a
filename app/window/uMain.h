// The settings window: the program's only ordinary window, and the view of the
// splash engine. It shows the five splash settings over its controls, the
// start-up mode, the picture list with a preview, and lives in the notification
// area. While it is hidden the engine splashes the catalogue's pictures at the
// working copy's period; the window tells it when it is shown or hidden and
// what the user changed, and shows what it reports. What the preview shows
// (TPreviewController) and where the window goes (TTrayPresence) are decided by
// the classes it holds.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "Uabstractsettings.h"
#include "Upreviewcontroller.h"
#include "Usplashengine.h"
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
class TGraphic;
class TImageListItem;
class TImagesViewer;
class TCoalescingSaver;
class TPictureSource;
class TfrmFileList;
class TRuvoIconList;
class TRuvoTrayIcon;
class TSaveFailureReporter;
namespace Ui {
class fmMain;
}

// The program's value name under the Run key.
extern const std::string AutoStartValueName;

class TfmMain : public QWidget, public TAbstractSettings {
    Q_OBJECT
public:
    // engine is borrowed and must outlive the window.
    explicit TfmMain(TSplashEngine &engine, QWidget *parent = nullptr);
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

    TSplashEngine &Engine() const { return FEngine; }
    // What the preview shows, and when.
    TPreviewController &Preview() const { return *FPreview; }
    // Whether a notification area is there to hide in; followed while the program runs.
    TTrayPresence &Tray() { return *FTray; }
    bool HasTray() const { return FTray->HasTray(); }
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

    TSplashEngine &FEngine;
    std::unique_ptr<Ui::fmMain> ui;
    std::unique_ptr<TPreviewController> FPreview;
    std::unique_ptr<TTrayPresence> FTray;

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
