#include "Ruvotrayicon.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <iterator>
#include <utility>

#include "Usysutils.h"
#include "Utrayhost.h"

namespace {

// The tray shows at most this much of the hint.
constexpr int MaxTipLength = 127;
constexpr int MaxBalloonText = 255;
constexpr int MaxBalloonTitle = 63;

// The first `length` characters; a surrogate pair is never cut in half.
QString Cut(const QString &text, int length) {
    if (text.size() <= length) return text;
    if (text.at(length - 1).isHighSurrogate()) --length;
    return text.left(length);
}

}  // namespace

TRuvoTrayIcon::TRuvoTrayIcon(QObject *owner)
    : QObject(owner), FAnimateTimer(std::make_unique<QTimer>()), FCurrentIcon(ApplicationIcon()) {
    if (auto *widget = qobject_cast<QWidget *>(owner)) FMainWindow = widget->window();
    FAnimateTimer->setInterval(1000);
    connect(FAnimateTimer.get(), &QTimer::timeout, this, [this] { DoOnAnimate(); });
#ifndef QT_NO_SESSIONMANAGER
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!QueryEndSession()) manager.cancel();
    });
#endif
    // The session's end reaches the program as the request to quit.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TRuvoTrayIcon::EndSession);
    Update();
}

TRuvoTrayIcon::~TRuvoTrayIcon() {
    FAnimateTimer.reset();
    if (FTray) FTray->hide();
    RemoveHook();
}

QSystemTrayIcon *TRuvoTrayIcon::NativeIcon() {
    if (FTray) return FTray.get();
    // Asked as Qt chooses which kind of icon this is.
    FHostDrawsMenu = TrayHostDrawsMenu();
    FTray = std::make_unique<QSystemTrayIcon>();
    connect(FTray.get(), &QSystemTrayIcon::activated, this, &TRuvoTrayIcon::Activated);
    if (FHostDrawsMenu) FTray->setContextMenu(FPopupMenu);
    return FTray.get();
}

QIcon TRuvoTrayIcon::ApplicationIcon() { return QGuiApplication::windowIcon(); }

void TRuvoTrayIcon::Loaded() {
    FLoading = false;
    if (FIcons) {
        if (FAnimate) FAnimateTimer->start();
        // An index outside the list keeps what is shown.
        if (FIconIndex >= 0 && FIconIndex < FIcons->Count()) FCurrentIcon = FIcons->GetIcon(FIconIndex);
    } else {
        FAnimate = false;
        FCurrentIcon = ApplicationIcon();
    }
    Update();
}

void TRuvoTrayIcon::SendToTray() {
    NativeIcon()->setIcon(FCurrentIcon);
    FTray->setToolTip(FTip);
}

void TRuvoTrayIcon::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    if (value) {
        SendToTray();
        FTray->show();
        if (HookWindow) {
            FHide = true;
            InstallHook();
        }
    } else {
        if (FTray) FTray->hide();
        if (HookWindow) {
            FHide = false;
            RemoveHook();
        }
    }
}

void TRuvoTrayIcon::SetHint(const QString &hint) {
    if (hint == FHint) return;
    FHint = hint;
    FTip = Cut(hint, MaxTipLength);
    Update();
}

void TRuvoTrayIcon::SetPopupMenu(QMenu *menu) {
    FPopupMenu = menu;
    // A StatusNotifier host draws the menu itself and may tell nothing of the
    // click that opens it; elsewhere the menu opens on PopupMenuOn, from here.
    if (FTray && FHostDrawsMenu) FTray->setContextMenu(menu);
}

void TRuvoTrayIcon::SetIcons(TRuvoIconList *icons) {
    if (FIcons == icons) return;
    if (FIcons) disconnect(FIcons, &QObject::destroyed, this, nullptr);
    FIcons = icons;
    if (icons) connect(icons, &QObject::destroyed, this, &TRuvoTrayIcon::IconsDestroyed);
}

void TRuvoTrayIcon::IconsDestroyed() {
    // The next step would need the list's count: the animation ends here, and
    // the icon keeps the image it shows.
    FIcons = nullptr;
    FAnimate = false;
    FAnimateTimer->stop();
}

void TRuvoTrayIcon::SetIconIndex(int index) {
    if (FIcons) {
        const int last = FIcons->Count() - 1;
        if (index < 0) index = 0;
        if (index >= last) index = last;
        // An empty list gives -1 and leaves the icon as it is.
        if (index >= 0) FCurrentIcon = FIcons->GetIcon(index);
    }
    FIconIndex = index;
    Update();
}

int TRuvoTrayIcon::GetAnimateInterval() const { return FAnimateTimer->interval(); }

void TRuvoTrayIcon::SetAnimateInterval(int ms) { FAnimateTimer->setInterval(ms); }

void TRuvoTrayIcon::SetAnimate(bool value) {
    if (FIcons || FLoading) FAnimate = value;
    if (!FIcons) return;
    FAnimateStart = MonotonicNanoseconds();
    if (value && OnStartAnimation) OnStartAnimation(this);
    DoOnAnimate();
    if (!FIcons) return;  // a handler removed the list
    if (value)
        FAnimateTimer->start();
    else
        FAnimateTimer->stop();
}

void TRuvoTrayIcon::DoOnAnimate() {
    if (!FIcons) return;
    if (FAnimateDelay > 0) {
        // A monotonic clock: neither midnight nor a change of the wall clock moves it.
        const double elapsed = double(MonotonicNanoseconds() - FAnimateStart) / 1e6;
        if (elapsed > FAnimateDelay) FAnimate = !queryStopAnimation();
        if (!FIcons) return;
        if (FAnimate)
            FAnimateTimer->start();
        else
            FAnimateTimer->stop();
    }
    int next = 0;
    if (FAnimate) {
        if (FIconIndex == 0)
            next = 1;
        else if (FIconIndex < FIcons->Count() - 1)
            next = FIconIndex + 1;
        else
            next = 1;
    }
    SetIconIndex(next);
    Update();
}

bool TRuvoTrayIcon::queryStopAnimation() {
    bool canClose = true;
    if (OnStopAnimation) OnStopAnimation(this, canClose);
    return canClose;
}

void TRuvoTrayIcon::Update() {
    if (FVisible) SendToTray();
}

void TRuvoTrayIcon::SetDefaultIcon() {
    FCurrentIcon = ApplicationIcon();
    Update();
}

void TRuvoTrayIcon::Restore() {
    if (QWidget *window = FMainWindow) {
        FUndoingMinimize = true;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        FUndoingMinimize = false;
        window->show();
        window->raise();
        window->activateWindow();
    }
    if (OnRestore) OnRestore(this);
}

void TRuvoTrayIcon::Minimize() {
    if (OnMinimize) OnMinimize(this);
}

void TRuvoTrayIcon::ShowMenu() {
    const QPoint cursor = QCursor::pos();
    // The host has drawn the menu for this click already.
    if (FHostMenuClick) return;
    // A popup menu takes the input itself and closes on a click elsewhere, so no
    // window needs to be brought forward for it first.
    if (FPopupMenu) FPopupMenu->popup(cursor);
}

void TRuvoTrayIcon::ShowBaloon(const QString &title, const QString &text, unsigned timeout,
                               unsigned long infoFlags) {
    // The icon, its tooltip and its reports are untouched by a balloon; only a
    // shown icon can carry one.
    if (!FVisible) return;
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    switch (infoFlags & 0x0F) {
    case bfInfo: icon = QSystemTrayIcon::Information; break;
    case bfWarning: icon = QSystemTrayIcon::Warning; break;
    case bfError: icon = QSystemTrayIcon::Critical; break;
    default: break;
    }
    NativeIcon()->setToolTip(FTip);
    FTray->showMessage(Cut(title, MaxBalloonTitle), Cut(text, MaxBalloonText), icon, int(timeout));
}

void TRuvoTrayIcon::EndSession() {
    if (FTray) FTray->hide();
}

TShiftState TRuvoTrayIcon::ShiftState() {
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    TShiftState shift = 0;
    if (keys & Qt::ShiftModifier) shift |= ssShift;
    if (keys & Qt::ControlModifier) shift |= ssCtrl;
    if (keys & Qt::AltModifier) shift |= ssAlt;
    return shift;
}

// Qt reports whole gestures; they reach the table as the button actions they are made of.
void TRuvoTrayIcon::Activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // A StatusNotifier host turns a click and a double click alike into one
        // activation, the only gesture it reports: it stands for the double click.
        if (FHostDrawsMenu) {
            DoMessage(tmLButtonDblClk);
            break;
        }
        DoMessage(tmLButtonDown);
        DoMessage(tmLButtonUp);
        break;
    case QSystemTrayIcon::DoubleClick: DoMessage(tmLButtonDblClk); break;
    case QSystemTrayIcon::Context:
        FHostMenuClick = FHostDrawsMenu && FTray->contextMenu();
        DoMessage(tmRButtonDown);
        DoMessage(tmRButtonUp);
        FHostMenuClick = false;
        break;
    case QSystemTrayIcon::MiddleClick:
        DoMessage(tmMButtonDown);
        DoMessage(tmMButtonUp);
        break;
    default: break;
    }
}

void TRuvoTrayIcon::DoMessage(TTrayMouseMessage message) {
    // What each report is, of which button, and the button's own gesture, checked last.
    enum TKind { Move, Down, Up, DblClk };
    struct TReport {
        TKind kind;
        TMouseButton button;
        TShiftState held;
        TTrayIconMessage own;
    };
    static constexpr TReport Reports[] = {
        {Move, mbLeft, 0, imNone},                         // tmMouseMove
        {Down, mbLeft, ssLeft, imNone},                    // tmLButtonDown
        {Up, mbLeft, ssLeft, imLeftClickUp},               // tmLButtonUp
        {DblClk, mbLeft, ssLeft, imLeftDoubleClick},       // tmLButtonDblClk
        {Down, mbRight, ssRight, imNone},                  // tmRButtonDown
        {Up, mbRight, ssRight, imRightClickUp},            // tmRButtonUp
        {DblClk, mbRight, ssRight, imRightDoubleClick},    // tmRButtonDblClk
        {Down, mbMiddle, ssMiddle, imNone},                // tmMButtonDown
        {Up, mbMiddle, ssMiddle, imNone},                  // tmMButtonUp
        {DblClk, mbMiddle, ssMiddle, imNone},              // tmMButtonDblClk
    };
    const int index = message - tmMouseMove;
    if (index < 0 || index >= int(std::size(Reports))) return;
    const TReport &report = Reports[index];
    if (report.kind == DblClk) {
        DoDblClick();
    } else {
        const TShiftState shift = ShiftState() | report.held;
        const QPoint p = QCursor::pos();
        switch (report.kind) {
        case Move: DoMouseMove(shift, p.x(), p.y()); break;
        case Down: DoMouseDown(report.button, shift, p.x(), p.y()); break;
        case Up:
            if (report.button == mbLeft && OnClick) DoClick();
            DoMouseUp(report.button, shift, p.x(), p.y());
            break;
        case DblClk: break;
        }
    }
    if (report.own != imNone) CheckGesture(report.own);
}

void TRuvoTrayIcon::CheckGesture(TTrayIconMessage gesture) {
    if (RestoreOn == gesture) Restore();
    if (PopupMenuOn == gesture) ShowMenu();
}

void TRuvoTrayIcon::DoClick() {
    CheckGesture(imClick);
    if (OnClick) OnClick(this);
}

void TRuvoTrayIcon::DoDblClick() {
    CheckGesture(imDoubleClick);
    if (OnDblClick) OnDblClick(this);
}

void TRuvoTrayIcon::DoMouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TRuvoTrayIcon::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    CheckGesture(imMouseDown);
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TRuvoTrayIcon::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    CheckGesture(imMouseUp);
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

// The main-window hook: a minimise becomes Minimize and the window stays as it
// is; a restore runs Restore and then goes on as usual.
void TRuvoTrayIcon::InstallHook() {
    if (FHookedWindow || !FMainWindow) return;
    FHookedWindow = FMainWindow;
    FHookedWindow->installEventFilter(this);
    FHookedOnScreen = FHookedWindow->isVisible() && FHookedWindow->testAttribute(Qt::WA_Mapped);
    FFramingMinimize = false;
    WatchHookedHandle();
}

void TRuvoTrayIcon::RemoveHook() {
    if (FHookedWindow) FHookedWindow->removeEventFilter(this);
    if (FHookedHandle) FHookedHandle->removeEventFilter(this);
    FHookedWindow = nullptr;
    FHookedHandle = nullptr;
}

void TRuvoTrayIcon::WatchHookedHandle() {
    QWindow *handle = FHookedWindow ? FHookedWindow->windowHandle() : nullptr;
    if (handle == FHookedHandle) return;
    if (FHookedHandle) FHookedHandle->removeEventFilter(this);
    FHookedHandle = handle;
    if (handle) handle->installEventFilter(this);
}

bool TRuvoTrayIcon::eventFilter(QObject *watched, QEvent *event) {
    if (watched == FHookedHandle && FHookedHandle) {
        if (event->type() == QEvent::Expose && FHookedHandle->isExposed()) FHookedOnScreen = true;
        return false;
    }
    if (watched != FHookedWindow || !FHookedWindow) return false;
    switch (event->type()) {
    // The program's own show and hide; Qt sends spontaneous ones for the
    // window state's changes.
    case QEvent::Show:
        if (event->spontaneous()) return false;
        // The native window exists from here; the screen has not shown it yet.
        WatchHookedHandle();
        FHookedOnScreen = false;
        return false;
    case QEvent::Hide:
        if (event->spontaneous()) return false;
        FHookedOnScreen = false;
        FFramingMinimize = false;
        return false;
    case QEvent::WindowStateChange:
        break;
    default:
        return false;
    }
    if (FUndoingMinimize) return false;
    QWidget *window = FHookedWindow;
    const bool was = static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized;
    const bool is = window->windowState() & Qt::WindowMinimized;
    if (is && !was) {
        // A window manager that has the frame drawn by a client of its own
        // (Mutter's mutter-x11-frames) keeps a window it maps iconic until that
        // frame is there, and Qt reports that as a minimise. A window not on the
        // screen since it was shown was minimised by no one: hidden now, it would
        // never come back. Its map ends that state, which is no restore either.
        if (event->spontaneous() && !FHookedOnScreen) {
            FFramingMinimize = true;
            return false;
        }
        // The handler usually hides the window. The minimise is taken back only
        // from a window still shown: on a hidden one Qt's X11 platform (6.8)
        // would map it again. A hidden one loses it when it is restored.
        Minimize();
        if (FHookedWindow && FHookedWindow->isVisible() &&
            (FHookedWindow->windowState() & Qt::WindowMinimized)) {
            FUndoingMinimize = true;
            FHookedWindow->setWindowState(FHookedWindow->windowState() & ~Qt::WindowMinimized);
            FUndoingMinimize = false;
        }
    } else if (was && !is) {
        if (std::exchange(FFramingMinimize, false)) return false;
        Restore();
    }
    return false;
}
