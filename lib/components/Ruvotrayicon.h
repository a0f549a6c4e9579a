// The program's icon in the notification area, with its menu, its gestures, the
// main window's minimise and restore, an animation through the images of an icon
// list, and balloon messages. Sits on QSystemTrayIcon.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "Ruvoiconlist.h"

class QTimer;
class QWindow;

// The mouse gesture on which RestoreOn and PopupMenuOn act.
enum TTrayIconMessage : uint8_t {
    imClick,             // left release, only while OnClick is assigned
    imDoubleClick,       // double click of any button
    imMouseDown,         // press of any button
    imMouseUp,           // release of any button
    imLeftClickUp,
    imLeftDoubleClick,
    imRightClickUp,
    imRightDoubleClick,
    imNone,              // never
};

// What the tray reports to DoMessage: one code per button action.
enum TTrayMouseMessage : int {
    tmMouseMove = 512,
    tmLButtonDown,
    tmLButtonUp,
    tmLButtonDblClk,
    tmRButtonDown,
    tmRButtonUp,
    tmRButtonDblClk,
    tmMButtonDown,
    tmMButtonUp,
    tmMButtonDblClk,
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Modifier keys and mouse buttons held, as flags.
using TShiftState = unsigned;
enum TShiftStateFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };

// The picture beside a balloon's text.
enum TBalloonFlag : unsigned long { bfNone = 0, bfInfo = 1, bfWarning = 2, bfError = 3 };

class TRuvoTrayIcon : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *sender)>;
    using TMouseMoveEvent = std::function<void(QObject *sender, TShiftState shift, int x, int y)>;
    using TMouseEvent = std::function<void(QObject *sender, TMouseButton button, TShiftState shift, int x, int y)>;
    using TCloseQueryEvent = std::function<void(QObject *sender, bool &canClose)>;

    // The main window is the owner's window when the owner is a widget. Nothing is
    // in the notification area until Visible is set.
    explicit TRuvoTrayIcon(QObject *owner = nullptr);
    ~TRuvoTrayIcon() override;

    // A window that sets the icon up from its stored layout calls BeginLoading,
    // applies the settings in their stored order (each setter acts at once), then
    // Loaded, which takes the icon from Icons at IconIndex.
    void BeginLoading() { FLoading = true; }
    virtual void Loaded();

    bool Visible() const { return FVisible; }
    // Adds or removes the icon; with HookWindow set also installs or removes the
    // main-window hook and sets Hide to match.
    virtual void SetVisible(bool value);
    const QString &Hint() const { return FHint; }
    // At most the first 127 characters reach the tray.
    void SetHint(const QString &hint);
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *menu);
    bool Hide() const { return FHide; }
    void SetHide(bool value) { FHide = value; }
    TRuvoIconList *Icons() const { return FIcons; }
    // Borrowed; assigning loads nothing. When the list goes, it is forgotten and a
    // running animation stops.
    void SetIcons(TRuvoIconList *icons);
    int IconIndex() const { return FIconIndex; }
    // With Icons, clamped to 0 .. Count - 1 and that image shown; without, stored as given.
    virtual void SetIconIndex(int index);
    int GetAnimateInterval() const;
    void SetAnimateInterval(int ms);
    // Milliseconds an animation runs before OnStopAnimation is asked whether to
    // stop; 0 or less never asks.
    int GetAnimateDelay() const { return FAnimateDelay; }
    void SetAnimateDelay(int ms) { FAnimateDelay = ms; }
    bool GetAnimate() const { return FAnimate; }
    // Ignored without Icons (unless loading).
    void SetAnimate(bool value);
    QWidget *MainWindow() const { return FMainWindow; }
    void SetMainWindow(QWidget *window) { FMainWindow = window; }

    TTrayIconMessage RestoreOn = imDoubleClick;
    TTrayIconMessage PopupMenuOn = imNone;
    // Whether SetVisible also installs and removes the main-window hook; changing
    // it installs or removes nothing by itself.
    bool HookWindow = true;

    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnStartAnimation;
    TCloseQueryEvent OnStopAnimation;

    virtual bool queryStopAnimation();
    // One mouse report from the tray, run through the gesture table.
    virtual void DoMessage(TTrayMouseMessage message);
    virtual void DoClick();
    virtual void DoDblClick();
    virtual void DoMouseMove(TShiftState shift, int x, int y);
    virtual void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // One animation step; also each tick of the animation timer.
    virtual void DoOnAnimate();
    virtual void Minimize();
    // Shows the main window, brings it forward, then raises OnRestore.
    virtual void Restore();
    // Hands the current icon and tooltip to the tray while the icon is shown.
    virtual void Update();
    // Opens PopupMenu at the cursor.
    virtual void ShowMenu();
    virtual void SetDefaultIcon();
    // Title cut to 63 characters, text to 255; timeout in milliseconds.
    virtual void ShowBaloon(const QString &title, const QString &text, unsigned timeout, unsigned long infoFlags);

    // The session asks whether it may end: it may.
    bool QueryEndSession() const { return true; }
    // The session ends: the icon leaves the tray; Visible stays as it is.
    void EndSession();
    static TShiftState ShiftState();

    // The icon as the tray has it, made at its first show or the first call
    // here: Qt gives it its kind then (a StatusNotifier item or an XEmbed icon),
    // so it is made only once a tray is there (see TrayAvailable).
    QSystemTrayIcon *NativeIcon();
    // Whether the tray was given the menu to draw itself (StatusNotifier hosts);
    // settled as the icon is made.
    bool HostDrawsMenu() const { return FHostDrawsMenu; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CheckGesture(TTrayIconMessage gesture);
    void Activated(QSystemTrayIcon::ActivationReason reason);
    void SendToTray();
    void InstallHook();
    void RemoveHook();
    // Follows the hooked window's native window, made anew by some changes.
    void WatchHookedHandle();
    void IconsDestroyed();
    static QIcon ApplicationIcon();

    std::unique_ptr<QSystemTrayIcon> FTray;  // made by NativeIcon()
    std::unique_ptr<QTimer> FAnimateTimer;
    QIcon FCurrentIcon;
    QString FHint;
    QString FTip;
    QPointer<QMenu> FPopupMenu;
    QPointer<TRuvoIconList> FIcons;
    QPointer<QWidget> FMainWindow;
    QPointer<QWidget> FHookedWindow;
    QPointer<QWindow> FHookedHandle;
    int64_t FAnimateStart = 0;  // monotonic nanoseconds
    int FIconIndex = 0;
    int FAnimateDelay = 2;
    bool FVisible = false;
    bool FHide = true;
    bool FAnimate = false;
    bool FLoading = false;
    bool FUndoingMinimize = false;
    // The hooked window has been on the screen since it was last shown.
    bool FHookedOnScreen = false;
    // The window system's minimise of a window not yet on the screen, let be.
    bool FFramingMinimize = false;
    bool FHostDrawsMenu = false;
    bool FHostMenuClick = false;
};
