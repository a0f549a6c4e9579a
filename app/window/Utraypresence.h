// The settings window's place beside the notification area: whether a tray is
// there to hide in, hiding to it (or, without one, minimising to the taskbar),
// and coming back centred in the work area with the window manager's frame.
// A tray may appear or go while the program runs (a panel restarted, an
// extension switched on): the tray watch tells, and the platform is asked again.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <functional>
#include <optional>

#include "Udesktop.h"
#include "Utraywatch.h"

class QWidget;
class TRuvoTrayIcon;

class TTrayPresence : public QObject {
    Q_OBJECT
public:
    struct TInputs {
        QWidget *window = nullptr;
        std::function<TDesktop &()> desktop;
        // The window's own hiding, for a tray that comes or goes.
        std::function<void()> hideToTray;
        // Whether the window has loaded its settings (a hidden window before
        // that is one starting hidden, which places itself).
        std::function<bool()> ready;
        // Whether the window counts as hidden changed without a change of its
        // window state (a person came back to a window the program minimised).
        std::function<void()> hiddenChanged;
    };

    explicit TTrayPresence(TInputs inputs, QObject *parent = nullptr);
    ~TTrayPresence() override;

    // The tray icon, once it is made; borrowed.
    void SetTrayIcon(TRuvoTrayIcon *icon) { FTrayIcon = icon; }
    bool HasTray() const { return FHasTray; }
    // A tray appeared (true) or went (false); the first call tells what there
    // is at the start, and shows the icon where there is a tray. Without one the
    // window minimises to the taskbar and has a button there; with one it hides
    // in the tray and has none.
    void TrayChanged(bool has);
    // Asks the platform whether a tray is there: at the start, and whenever
    // the tray watch tells of a change.
    void CheckTray();
    // Tests stand in for a desktop without a tray; none asks the platform again.
    void SetTrayAvailable(std::optional<bool> available);

    // Hides the window in the tray, or without one minimises it.
    void Hide();
    // Brings the window back, to the front.
    void Restore();
    // Centred in the work area with the window manager's frame; toMinimise for
    // a window about to be shown minimised.
    void CentreInWorkArea(bool toMinimise = false);
    // The window has been shown: its taskbar button and its input watch.
    void WindowShown();
    // Hidden for splashing: not shown, minimised, or minimised by the program
    // and not brought back by a person since. Some window managers (weston's)
    // ignore the minimise and map the window normal, which Qt then reports as
    // no longer minimised.
    bool IsHidden() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool GetFramedRect(QRect &outer);
    void NoteFrame(bool makeWindow);
    // final: the window manager has told the frame since the window was mapped.
    void CorrectPlace(bool final);
    void ShowTaskbarButton();
    // The window to be minimised once it is mapped is mapped now.
    void MinimiseMapped();
    void CancelMinimiseMapped();
    // A person is back at a window the program minimised.
    void BackByPerson();

    TInputs FInputs;
    TRuvoTrayIcon *FTrayIcon = nullptr;
    TTrayWatch FTrayWatch;
    std::optional<bool> FTrayOverride;
    std::optional<TFrameExtents> FFrame;  // the window manager's frame, as last seen
    std::optional<QPoint> FWantedCorner;  // where the frame's corner must come (no frame told)
    bool FHasTray = true;
    bool FTrayKnown = false;  // told at least once
    // Minimised by the program without a tray, until a person brings it back.
    bool FMinimisedByUs = false;
    // The window manager honoured that minimise (the window was seen iconic),
    // so its restoring the window is a person's doing.
    bool FSeenMinimised = false;
    // Shown to be minimised once it is mapped: the desktop would not show it
    // minimised from the start.
    bool FMinimiseWhenMapped = false;
    QTimer FMapWait;
    // The window manager's iconic state is followed (X11), not only Qt's.
    bool FIconicFollowed = false;
    bool FFollowsIconic = false;
    // The frame the window manager tells is followed: one told only after the
    // map (Mutter's) places the window then.
    bool FFrameFollowed = false;
    bool FFollowsFrame = false;
};
