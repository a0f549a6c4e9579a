#include "Utraypresence.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include "Uconsts.h"
#include "Udesktop.h"
#include "Ruvotrayicon.h"

namespace {
// Long enough for the window manager to frame a window it maps again.
constexpr int kPlaceCheckMs = 150;
}  // namespace

TTrayPresence::TTrayPresence(TInputs inputs, QObject *parent) : QObject(parent), FInputs(std::move(inputs)) {
    // A tray that comes or goes is told, not polled for.
    connect(&FTrayWatch, &TTrayWatch::changed, this, &TTrayPresence::CheckTray);
}

TTrayPresence::~TTrayPresence() = default;

void TTrayPresence::CheckTray() {
    TrayChanged(FTrayOverride ? *FTrayOverride : QSystemTrayIcon::isSystemTrayAvailable());
}

void TTrayPresence::SetTrayAvailable(std::optional<bool> available) {
    FTrayOverride = available;
    CheckTray();
}

void TTrayPresence::TrayChanged(bool has) {
    if (has == FHasTray) return;
    FHasTray = has;
    ShowTaskbarButton();
    if (FTrayIcon) {
        // The tray's hook undoes a minimise, which without a tray is the way to hide.
        FTrayIcon->HookWindow = true;
        FTrayIcon->SetVisible(has);
        FTrayIcon->HookWindow = false;
    }
    QWidget *window = FInputs.window;
    if (has && (window->isMinimized() || FMinimisedByUs)) FInputs.hideToTray();
    // Hidden in a tray that went, the window would have no way back.
    if (!has && FInputs.ready() && window->isHidden()) FInputs.hideToTray();
}

void TTrayPresence::Hide() {
    QWidget *window = FInputs.window;
    if (!FHasTray) {
        // Nowhere to hide in: the taskbar button is the way back. A window
        // coming out of hiding (started hidden, or its tray went) is placed first.
        if (window->isHidden()) CentreInWorkArea();
        FMinimisedByUs = true;
        if (!window->isMinimized()) FSeenMinimised = false;
        window->showMinimized();  // nothing when it is already
    } else {
        FMinimisedByUs = false;
        // Hidden only: a minimised state given to an unmapped window makes Qt's
        // X11 platform map it again, iconified, with a taskbar button.
        NoteFrame();
        window->move(HiddenWindowPos, HiddenWindowPos);
        window->hide();
    }
}

void TTrayPresence::Restore() {
    QWidget *window = FInputs.window;
    FMinimisedByUs = false;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!window->isVisible()) window->show();
    window->raise();
    window->activateWindow();
}

// The window manager's frame around the window, noted while it is mapped (a
// hidden window has none to ask for): Qt's own guess may be off by a title bar.
bool TTrayPresence::GetFramedRect(QRect &outer) {
    QWidget *window = FInputs.window;
    TScreenRect rect;
    if (!window->isVisible() || !window->windowHandle() ||
        !FInputs.desktop().GetWindowRect(TNativeWindow(window->winId()), rect))
        return false;
    outer = QRect(rect.left, rect.top, rect.width, rect.height);
    return true;
}

void TTrayPresence::NoteFrame() {
    QRect outer;
    if (!GetFramedRect(outer)) return;
    const QRect client = FInputs.window->geometry();
    if (!outer.contains(client)) return;
    FFrame = QMargins(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                      outer.bottom() - client.bottom());
}

void TTrayPresence::CentreInWorkArea() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    NoteFrame();
    const QRect area = screen->availableGeometry();
    const QSize outer = FInputs.window->size().grownBy(FFrame);
    const QPoint corner(area.x() + (area.width() - outer.width()) / 2,
                        area.y() + (area.height() - outer.height()) / 2);
    // A window's position is its frame's corner (before the first show, when
    // the frame is not known yet, the client's). Qt does not always know the
    // frame when the window is mapped again, so the place is checked once the
    // window manager has framed it, and corrected by the difference.
    FInputs.window->move(corner);
    FWantedCorner = corner;
    QTimer::singleShot(kPlaceCheckMs, this, &TTrayPresence::CorrectPlace);
}

void TTrayPresence::CorrectPlace() {
    QRect outer;
    if (!FWantedCorner || !GetFramedRect(outer)) return;
    const QPoint off = *FWantedCorner - outer.topLeft();
    FWantedCorner.reset();
    if (!off.isNull()) FInputs.window->move(FInputs.window->pos() + off);
}

void TTrayPresence::ShowTaskbarButton() {
    QWidget *window = FInputs.window;
    if (!window->windowHandle()) return;
    FInputs.desktop().SetTaskbarButton(TNativeWindow(window->winId()), !FHasTray);
}

void TTrayPresence::WindowShown() {
    QWidget *window = FInputs.window;
    // Set before the map, which Qt's connection sends after it.
    ShowTaskbarButton();
    // A window minimised without a tray and restored by the window manager
    // would otherwise come up minimised when it is shown again.
    if (!window->isMinimized()) FInputs.desktop().SetShowsNormal(TNativeWindow(window->winId()));
    if (QWindow *handle = window->windowHandle()) handle->installEventFilter(this);  // installed again, it replaces itself
    if (!FIconicFollowed) {
        FIconicFollowed = true;
        FFollowsIconic = FInputs.desktop().FollowIconic(TNativeWindow(window->winId()), [this](bool iconic) {
            if (iconic && FMinimisedByUs) FSeenMinimised = true;
        });
    }
}

bool TTrayPresence::IsHidden() const {
    const QWidget *window = FInputs.window;
    return !window->isVisible() || window->isMinimized() || FMinimisedByUs;
}

void TTrayPresence::BackByPerson() {
    FMinimisedByUs = false;
    QWidget *window = FInputs.window;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);  // tells by its state change
    else if (FInputs.hiddenChanged)
        FInputs.hiddenChanged();
}

bool TTrayPresence::eventFilter(QObject *watched, QEvent *event) {
    QWidget *window = FInputs.window;
    QWindow *handle = window->windowHandle();
    if (watched != handle || !FMinimisedByUs) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        // Input reaches a window minimised without a tray only where the window
        // manager left it on the screen (weston's does): the user is back at it.
        BackByPerson();
        break;
    case QEvent::WindowStateChange:
        // From the window system (the window's own changes are not spontaneous).
        // Once the window manager had the window iconic, a later normal state is
        // a person's restore; normal without that is a window manager that
        // ignored the minimise. Qt reports "minimised" also from the program's
        // own hints, so where the window manager's state can be followed, only
        // that counts.
        if (!event->spontaneous()) break;
        if (handle->windowStates() & Qt::WindowMinimized) {
            if (!FFollowsIconic) FSeenMinimised = true;
        } else if (FSeenMinimised) {
            FMinimisedByUs = false;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
