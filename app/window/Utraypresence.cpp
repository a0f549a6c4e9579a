#include "Utraypresence.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRectF>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "Uconsts.h"
#include "Udesktop.h"
#include "Ruvotrayicon.h"
#include "Utrayhost.h"

namespace {
// Long enough for the window manager to frame a window it maps again.
constexpr int kPlaceCheckMs = 150;
// How long a window to be minimised once it is mapped waits for the focus.
constexpr int kMapWaitMs = 1000;
}  // namespace

TTrayPresence::TTrayPresence(TInputs inputs, QObject *parent) : QObject(parent), FInputs(std::move(inputs)) {
    // A tray that comes or goes is told, not polled for.
    connect(&FTrayWatch, &TTrayWatch::changed, this, &TTrayPresence::CheckTray);
    FMapWait.setSingleShot(true);
    FMapWait.setInterval(kMapWaitMs);
    connect(&FMapWait, &QTimer::timeout, this, &TTrayPresence::MinimiseMapped);
}

TTrayPresence::~TTrayPresence() = default;

void TTrayPresence::CheckTray() {
    TrayChanged(FTrayOverride ? *FTrayOverride : TrayAvailable());
}

void TTrayPresence::SetTrayAvailable(std::optional<bool> available) {
    FTrayOverride = available;
    CheckTray();
}

void TTrayPresence::TrayChanged(bool has) {
    if (FTrayKnown && has == FHasTray) return;
    FTrayKnown = true;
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
        FMinimisedByUs = true;
        if (!window->isMinimized()) FSeenMinimised = false;
        if (window->isHidden() && !FInputs.desktop().MinimisesBeforeMap()) {
            // Shown, and minimised once it is on the screen (eventFilter), where
            // asking before would leave it there for good.
            CentreInWorkArea();
            FMinimiseWhenMapped = true;
            window->show();
            return;
        }
        CancelMinimiseMapped();
        if (window->isHidden()) CentreInWorkArea(true);
        window->showMinimized();  // nothing when it is already
    } else {
        FMinimisedByUs = false;
        CancelMinimiseMapped();
        // Hidden only: a minimised state given to an unmapped window makes Qt's
        // X11 platform map it again, iconified, with a taskbar button.
        NoteFrame(false);
        FWantedCorner.reset();
        window->move(HiddenWindowPos, HiddenWindowPos);
        window->hide();
    }
}

void TTrayPresence::Restore() {
    QWidget *window = FInputs.window;
    FMinimisedByUs = false;
    CancelMinimiseMapped();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!window->isVisible()) window->show();
    window->raise();
    window->activateWindow();
}

// The window's rectangle with the window manager's frame, in the window's own
// (logical) coordinates, while it is shown.
bool TTrayPresence::GetFramedRect(QRect &outer) {
    QWidget *window = FInputs.window;
    const QScreen *screen = window->screen();
    TScreenRect rect;
    if (!screen || !window->isVisible() || !window->windowHandle() ||
        !FInputs.desktop().GetWindowRect(TNativeWindow(window->winId()), rect))
        return false;
    const QPointF origin = screen->geometry().topLeft();
    const qreal ratio = screen->devicePixelRatio();
    outer = QRectF(origin + (QPointF(rect.left, rect.top) - origin) / ratio, QSizeF(rect.width, rect.height) / ratio)
                .toRect();
    return true;
}

// The window manager's frame, asked for also before the window is first mapped
// (a window manager that announces frames tells them on request); the last
// one seen stands while none can be had.
void TTrayPresence::NoteFrame(bool makeWindow) {
    QWidget *window = FInputs.window;
    if (!window->windowHandle() && !makeWindow) return;
    TFrameExtents extents;
    if (FInputs.desktop().GetFrameExtents(TNativeWindow(window->winId()), extents)) FFrame = extents;
}

void TTrayPresence::CentreInWorkArea(bool toMinimise) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QWidget *window = FInputs.window;
    // A native window made here, before Qt makes it minimised, is mapped normal
    // by icewm: one about to be minimised is not made early.
    NoteFrame(!toMinimise);
    const QRect area = screen->availableGeometry();
    FWantedCorner.reset();
    if (FFrame) {
        // Counted in the screen's pixels, in which the frame is given, and the
        // client placed inside the frame's corner before the map: the window
        // shows once, centred, and stays.
        const QPointF origin = screen->geometry().topLeft();
        const qreal ratio = screen->devicePixelRatio();
        const QPoint areaCorner = (origin + (QPointF(area.topLeft()) - origin) * ratio).toPoint();
        const QSize areaSize = (QSizeF(area.size()) * ratio).toSize();
        const QSize client = (QSizeF(window->size()) * ratio).toSize();
        const int outerWidth = client.width() + FFrame->left + FFrame->right;
        const int outerHeight = client.height() + FFrame->top + FFrame->bottom;
        const QPoint at(areaCorner.x() + (areaSize.width() - outerWidth) / 2 + FFrame->left,
                        areaCorner.y() + (areaSize.height() - outerHeight) / 2 + FFrame->top);
        const QPoint logical = (origin + (QPointF(at) - origin) / ratio).toPoint();
        window->setGeometry(QRect(logical, window->size()));  // the client's place
        return;
    }
    // No frame told: the position is the frame's corner as Qt guesses it (the
    // client's before the first show). The place is checked once the window
    // manager has framed the window, and corrected by the difference.
    const QPoint corner(area.x() + (area.width() - window->width()) / 2,
                        area.y() + (area.height() - window->height()) / 2);
    window->move(corner);
    FWantedCorner = corner;
    QTimer::singleShot(kPlaceCheckMs, this, [this] { CorrectPlace(false); });
}

void TTrayPresence::CorrectPlace(bool final) {
    QRect outer;
    // A minimised window is placed by the window manager when it comes back;
    // moved, Qt would map it again normal.
    if (!FWantedCorner || FInputs.window->isMinimized() || !GetFramedRect(outer)) return;
    const QPoint corner(FWantedCorner->x() - (outer.width() - FInputs.window->width()) / 2,
                        FWantedCorner->y() - (outer.height() - FInputs.window->height()) / 2);
    // A frame told later still places the window (the check then finds it in place).
    if (final || !FFollowsFrame) FWantedCorner.reset();
    const QPoint off = corner - outer.topLeft();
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
    if (!FFrameFollowed) {
        FFrameFollowed = true;
        FFollowsFrame = FInputs.desktop().FollowFrame(TNativeWindow(window->winId()), [this] {
            // A frame of nothing is Mutter's answer to the program's own question.
            TFrameExtents told;
            if (!FWantedCorner || !FInputs.window->isVisible() ||
                !FInputs.desktop().GetFrameExtents(TNativeWindow(FInputs.window->winId()), told) ||
                (!told.left && !told.right && !told.top && !told.bottom))
                return;
            CorrectPlace(true);
        });
    }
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

void TTrayPresence::CancelMinimiseMapped() {
    FMinimiseWhenMapped = false;
    FMapWait.stop();
}

void TTrayPresence::MinimiseMapped() {
    if (!FMinimiseWhenMapped) return;
    FMinimiseWhenMapped = false;
    FMapWait.stop();
    // After what the window does with its event now: its first frame.
    QTimer::singleShot(0, this, [this] {
        QWidget *window = FInputs.window;
        if (FMinimisedByUs && window->isVisible() && !window->isMinimized()) window->showMinimized();
    });
}

void TTrayPresence::BackByPerson() {
    FMinimisedByUs = false;
    CancelMinimiseMapped();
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
    case QEvent::Expose:
    case QEvent::FocusIn:
        // Exposed, the window draws its first frame, but an X window reaches the
        // compositor by another way than the program's requests: the window
        // manager gives the window the focus once it is on the screen. One that
        // gives none has a while.
        if (FMinimiseWhenMapped && handle->isExposed()) {
            if (!FMapWait.isActive()) FMapWait.start();
            if (handle->isActive()) MinimiseMapped();
        }
        break;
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
