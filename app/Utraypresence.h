// The settings window's place beside the notification area: whether a tray is
// there to hide in, hiding to it (or, without one, minimising to the taskbar),
// and coming back centred in the work area with the window manager's frame.
// A tray may appear or go while the program runs (a panel restarted, an
// extension switched on): the tray watch tells, and the platform is asked again.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <functional>
#include <optional>

#include "Utraywatch.h"

class QWidget;
class TDesktop;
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
    };

    explicit TTrayPresence(TInputs inputs, QObject *parent = nullptr);
    ~TTrayPresence() override;

    // The tray icon, once it is made; borrowed.
    void SetTrayIcon(TRuvoTrayIcon *icon) { FTrayIcon = icon; }
    bool HasTray() const { return FHasTray; }
    // A tray appeared (true) or went (false). Without one the window minimises
    // to the taskbar and has a button there; with one it hides in the tray and
    // has none.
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
    // Centred in the work area with the window manager's frame.
    void CentreInWorkArea();
    // The window has been shown: its taskbar button and its input watch.
    void WindowShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's rectangle with the window manager's frame, while it is shown.
    bool GetFramedRect(QRect &outer);
    void NoteFrame();
    void CorrectPlace();
    void ShowTaskbarButton();

    TInputs FInputs;
    TRuvoTrayIcon *FTrayIcon = nullptr;
    TTrayWatch FTrayWatch;
    std::optional<bool> FTrayOverride;
    QMargins FFrame;                      // the window manager's frame, as last seen
    std::optional<QPoint> FWantedCorner;  // where the frame's corner must come
    bool FHasTray = true;
};
