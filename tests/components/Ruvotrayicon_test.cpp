/*
 * Checks how a tray icon turns reports from the native icon into gestures, handler calls, a
 * restored window or an opened menu, and how it takes over the main window's minimise. Input comes
 * in three ways: direct calls, the native icon's activated signal, and window state changes made
 * by the program or injected as if from the window system. Results are read back from handler
 * logs, counters and icon cache keys. The fixture owns the window, image list and menu that the
 * icon works with, and a derived fixture replaces the clock so that animation steps can be timed
 * exactly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <qpa/qwindowsysteminterface.h>
#include <set>
#include <string>

#include "Ruvoiconlist.h"
#include "Ruvotrayicon.h"
#include "TestSupport.h"
#include "Utrayhost.h"
#include "Usysutils.h"

namespace {

// Separately built icons have different cache keys while copies of one icon share theirs, so the
// tests can identify an image by its key without comparing pixels.
QIcon Solid(Qt::GlobalColor colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// A main window with a tray icon, four distinct images and a menu that counts
// its openings.
class TrayIcon : public ::testing::Test {
protected:
    // The four images get the indexes 0 to 3, which the clamping and animation tests rely on. The
    // icon starts without list or menu; a test that needs them assigns them itself.
    void SetUp() override {
        for (Qt::GlobalColor c : {Qt::red, Qt::green, Qt::blue, Qt::yellow}) icons->Add(Solid(c));
        tray = new TRuvoTrayIcon(window.get());
        menu->addAction("&Settings");
        QObject::connect(menu.get(), &QMenu::aboutToShow, [this] { ++menuOpened; });
    }
    // The clock source goes first because the one set by the derived fixture captures that fixture
    // and must not outlive it. The menu is tested for null because one test destroys it.
    void TearDown() override {
        SetMonotonicSource({});
        if (menu) menu->hide();
    }
    // The key of what the native icon holds now. Comparing it with Image(i) tells whether the
    // picture really changed, not just the stored index.
    qint64 Shown() const { return tray->NativeIcon()->icon().cacheKey(); }
    qint64 Image(int i) const { return icons->GetIcon(i).cacheKey(); }
    // Closes the menu and tells how often it opened since the last call.
    int TakeMenuOpenings() {
        if (menu) menu->hide();
        // Reading also resets the count, so a second call straight after the first gives 0. Tests
        // use this to drop earlier openings before the step they measure.
        return std::exchange(menuOpened, 0);
    }

    // Members are destroyed in reverse order: the menu and the image list go first, the window and
    // the icon it owns last. At the end of a test the icon therefore outlives the list and menu it
    // may still be using.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::unique_ptr<TRuvoIconList> icons = std::make_unique<TRuvoIconList>();
    std::unique_ptr<QMenu> menu = std::make_unique<QMenu>();
    TRuvoTrayIcon *tray = nullptr;  // owned by the window
    int menuOpened = 0;
};

// Other tests build on these defaults. HookWindow being on means that showing the icon is enough
// to hook the window, and RestoreOn being imDoubleClick means a double click restores unless a
// test changes it.
TEST_F(TrayIcon, StartsHiddenWithTheDocumentedSettings) {
    EXPECT_FALSE(tray->Visible());
    EXPECT_FALSE(tray->NativeIcon()->isVisible());
    EXPECT_EQ(tray->Hint(), "");
    EXPECT_EQ(tray->PopupMenu(), nullptr);
    EXPECT_TRUE(tray->Hide());
    EXPECT_EQ(tray->RestoreOn, imDoubleClick);
    EXPECT_EQ(tray->PopupMenuOn, imNone);
    EXPECT_EQ(tray->Icons(), nullptr);
    EXPECT_EQ(tray->IconIndex(), 0);
    EXPECT_EQ(tray->GetAnimateInterval(), 1000);
    EXPECT_EQ(tray->GetAnimateDelay(), 2);
    EXPECT_FALSE(tray->GetAnimate());
    EXPECT_TRUE(tray->HookWindow);
    EXPECT_EQ(tray->MainWindow(), window.get());
    EXPECT_TRUE(tray->QueryEndSession());
}

// Which gestures one report from the tray carries out, in the order they run.
TEST_F(TrayIcon, EachReportCarriesOutItsGestures) {
    struct Row {
        TTrayMouseMessage message;
        // Whether an OnClick handler is set. It matters for the left release only: imClick is
        // among its gestures with a handler and absent without one, while the right and middle
        // releases give the same set either way.
        bool onClick;
        std::set<TTrayIconMessage> gestures;
    } rows[] = {
        {tmMouseMove, false, {}},
        {tmLButtonDown, false, {imMouseDown}},
        {tmLButtonUp, false, {imMouseUp, imLeftClickUp}},
        {tmLButtonUp, true, {imClick, imMouseUp, imLeftClickUp}},
        {tmLButtonDblClk, false, {imDoubleClick, imLeftDoubleClick}},
        {tmRButtonDown, false, {imMouseDown}},
        {tmRButtonUp, false, {imMouseUp, imRightClickUp}},
        {tmRButtonUp, true, {imMouseUp, imRightClickUp}},
        {tmRButtonDblClk, false, {imDoubleClick, imRightDoubleClick}},
        {tmMButtonDown, false, {imMouseDown}},
        {tmMButtonUp, false, {imMouseUp}},
        {tmMButtonUp, true, {imMouseUp}},
        {tmMButtonDblClk, false, {imDoubleClick}},
        {TTrayMouseMessage(600), false, {}},
    };
    tray->SetPopupMenu(menu.get());
    int restored = 0;
    tray->OnRestore = [&](QObject *) { ++restored; };
    for (const Row &row : rows) {
        tray->OnClick = row.onClick ? [](QObject *) {} : TRuvoTrayIcon::TNotifyEvent();
        // Every gesture is tried against every report, so a gesture that fires wrongly is caught
        // as well as one that is missing. imNone is in no row, so its expected count is 0: a
        // setting of imNone must do nothing.
        for (int g = imClick; g <= imNone; ++g) {
            const auto gesture = TTrayIconMessage(g);
            const int want = row.gestures.count(gesture);
            // RestoreOn and PopupMenuOn are tested one at a time, with the other at imNone, so
            // that a restore or an opening can come from one setting only. For tmRButtonUp and
            // imRightClickUp, the first half expects one restore and the second one opening with
            // no restore.
            tray->RestoreOn = gesture;
            tray->PopupMenuOn = imNone;
            restored = 0;
            tray->DoMessage(row.message);
            EXPECT_EQ(restored, want) << "RestoreOn " << g << ", report " << row.message << ", OnClick " << row.onClick;
            tray->RestoreOn = imNone;
            tray->PopupMenuOn = gesture;
            // Closes the menu and clears the count, so that only openings caused by the next
            // report are measured.
            TakeMenuOpenings();
            restored = 0;
            tray->DoMessage(row.message);
            EXPECT_EQ(TakeMenuOpenings(), want)
                << "PopupMenuOn " << g << ", report " << row.message << ", OnClick " << row.onClick;
            EXPECT_EQ(restored, 0);
        }
    }
}

TEST_F(TrayIcon, ALeftReleaseRunsClickThenMouseUpThenLeftClickUp) {
    std::string log;
    tray->OnClick = [&](QObject *sender) { log += sender == tray ? "click " : "?"; };
    // Logs the button number and an L if the left button is in the shift state: a left release
    // reads "up0L".
    tray->OnMouseUp = [&](QObject *, TMouseButton b, TShiftState s, int, int) {
        log += "up" + std::to_string(b) + (s & ssLeft ? "L " : " ");
    };
    tray->OnRestore = [&](QObject *) { log += "restore "; };
    tray->SetPopupMenu(menu.get());
    QObject::connect(menu.get(), &QMenu::aboutToShow, [&] { log += "menu "; });

    // The two settings hang on different gestures of the same release, so the log shows the order
    // of the gestures: restore belongs to the click and runs before OnClick, then comes OnMouseUp,
    // and the menu of imLeftClickUp is last.
    tray->RestoreOn = imClick;
    tray->PopupMenuOn = imLeftClickUp;
    tray->DoMessage(tmLButtonUp);
    EXPECT_EQ(log, "restore click up0L menu ");

    log.clear();
    TakeMenuOpenings();
    tray->RestoreOn = imMouseUp;  // the same gesture for both: restore first
    tray->PopupMenuOn = imMouseUp;
    tray->DoMessage(tmLButtonUp);
    // Both actions have moved to the mouse-up gesture, so OnClick now runs ahead of them. Within
    // the gesture the order is restore, menu, then the handler.
    EXPECT_EQ(log, "click restore menu up0L ");
}

TEST_F(TrayIcon, TheTraysActivationsArriveAsButtonActionsWithTheCursor) {
    std::string log;
    int x = 0, y = 0;
    // Logs button and shift state as "button/state" and keeps the position. Only presses record
    // it, so after the loop x and y come from the middle click, the last case with a press.
    const auto down = [&](QObject *, TMouseButton b, TShiftState s, int px, int py) {
        log += "down" + std::to_string(b) + "/" + std::to_string(s) + " ";
        x = px, y = py;
    };
    tray->OnMouseDown = down;
    tray->OnMouseUp = [&](QObject *, TMouseButton b, TShiftState s, int, int) {
        log += "up" + std::to_string(b) + "/" + std::to_string(s) + " ";
    };
    tray->OnClick = [&](QObject *) { log += "click "; };
    tray->OnDblClick = [&](QObject *) { log += "dbl "; };
    QCursor::setPos(123, 45);
    // One activation stands for a whole press and release, because the native icon reports no
    // separate halves. Only Trigger adds a click between them, and DoubleClick gives the double
    // click alone. The state holds the button's own bit on the release too: 8 for button 0, 16 for
    // 1 and 32 for 2.
    const std::pair<QSystemTrayIcon::ActivationReason, std::string> cases[] = {
        {QSystemTrayIcon::Trigger, "down0/8 click up0/8 "},
        {QSystemTrayIcon::DoubleClick, "dbl "},
        {QSystemTrayIcon::Context, "down1/16 up1/16 "},
        {QSystemTrayIcon::MiddleClick, "down2/32 up2/32 "},
        {QSystemTrayIcon::Unknown, ""},
    };
    for (const auto &[reason, want] : cases) {
        log.clear();
        emit tray->NativeIcon()->activated(reason);
        EXPECT_EQ(log, want) << reason;
    }
    EXPECT_EQ(QPoint(x, y), QCursor::pos());
    // The check above would also hold if the cursor had never moved; this one proves that the
    // position set earlier was reached.
    EXPECT_EQ(QPoint(x, y), QPoint(123, 45));
}

TEST_F(TrayIcon, TheMenuOpensOnceAtTheCursorOnTheRightRelease) {
    tray->SetPopupMenu(menu.get());
    tray->PopupMenuOn = imRightClickUp;
    tray->SetVisible(true);
    QCursor::setPos(200, 150);
    std::string log;
    tray->OnMouseUp = [&](QObject *, TMouseButton, TShiftState, int, int) { log += "up "; };
    QObject::connect(menu.get(), &QMenu::aboutToShow, [&] { log += "menu "; });
    emit tray->NativeIcon()->activated(QSystemTrayIcon::Context);
    // The right-click-up gesture follows the mouse-up gesture, so OnMouseUp has run by the time
    // the menu opens.
    EXPECT_EQ(log, "up menu ");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), QPoint(200, 150));
    EXPECT_EQ(TakeMenuOpenings(), 1);
    EXPECT_FALSE(tray->HostDrawsMenu());
    EXPECT_EQ(tray->NativeIcon()->contextMenu(), nullptr) << "the tray must not open it a second time";

    // PopupMenuOn still names the right release, so the missing menu is the only reason nothing
    // opens.
    tray->SetPopupMenu(nullptr);
    tray->DoMessage(tmRButtonUp);
    EXPECT_EQ(TakeMenuOpenings(), 0);
}

// KDE Plasma or GNOME's AppIndicator extension (which cannot run here) draws the
// menu on a right click itself. The kind of tray is asked as the icon first
// shows (a host may come after the icon was made), and the menu given before
// reaches the host then.
TEST_F(TrayIcon, AStatusNotifierHostGetsTheMenuAndOpensItAlone) {
    TRuvoTrayIcon icon(window.get());
    icon.SetPopupMenu(menu.get());
    // The override has to be in place before the icon is first shown, since that is when the
    // answer is taken. It is lifted right after showing, and HostDrawsMenu staying true proves
    // that the icon keeps the answer it got.
    SetTrayHostDrawsMenu(true);
    icon.PopupMenuOn = imRightClickUp;
    icon.SetVisible(true);
    SetTrayHostDrawsMenu(std::nullopt);
    ASSERT_TRUE(icon.HostDrawsMenu());
    EXPECT_EQ(icon.NativeIcon()->contextMenu(), menu.get());
    int ups = 0;
    icon.OnMouseUp = [&](QObject *, TMouseButton, TShiftState, int, int) { ++ups; };
    emit icon.NativeIcon()->activated(QSystemTrayIcon::Context);
    // The release still reaches OnMouseUp; only the opening of the menu is left to the host.
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(TakeMenuOpenings(), 0) << "the host has shown it already";
    // Other gestures still open it from here, and so does a call. The host's
    // activation, its only other gesture, is the double click.
    icon.PopupMenuOn = imLeftDoubleClick;
    std::string log;
    icon.OnClick = [&](QObject *) { log += "click "; };
    icon.OnDblClick = [&](QObject *) { log += "dbl "; };
    icon.OnMouseDown = [&](QObject *, TMouseButton, TShiftState, int, int) { log += "down "; };
    emit icon.NativeIcon()->activated(QSystemTrayIcon::Trigger);
    // With such a host, Trigger becomes a double click and nothing else. Without one, the same
    // reason gives press, click and release, as the activation test above shows.
    EXPECT_EQ(log, "dbl ");
    EXPECT_EQ(TakeMenuOpenings(), 1);
    icon.ShowMenu();
    EXPECT_EQ(TakeMenuOpenings(), 1);
    icon.SetPopupMenu(nullptr);
    EXPECT_EQ(icon.NativeIcon()->contextMenu(), nullptr);
}

TEST_F(TrayIcon, TheHookFollowsVisibleOnlyWhileHookWindowIsSet) {
    struct Case {
        const char *name;
        std::function<void(TRuvoTrayIcon &)> steps;
        // Whether the icon takes over the main window's minimise after the steps. The hook goes on
        // when the icon becomes visible with HookWindow set, and comes off when it becomes hidden
        // with HookWindow set. Changing HookWindow by itself does neither.
        bool hooked;
        // The expected value of Hide(). It starts true and turns false only where hiding also
        // removes the hook, in the "shown and hidden" case.
        bool hide;
    } cases[] = {
        {"shown", [](TRuvoTrayIcon &t) { t.SetVisible(true); }, true, true},
        {"shown, then HookWindow off (the settings window's order)",
         [](TRuvoTrayIcon &t) { t.SetVisible(true); t.HookWindow = false; }, true, true},
        {"shown, HookWindow off, hidden",
         [](TRuvoTrayIcon &t) { t.SetVisible(true); t.HookWindow = false; t.SetVisible(false); }, true, true},
        {"shown and hidden", [](TRuvoTrayIcon &t) { t.SetVisible(true); t.SetVisible(false); }, false, false},
        {"HookWindow off, shown", [](TRuvoTrayIcon &t) { t.HookWindow = false; t.SetVisible(true); }, false, true},
        {"hidden while hidden", [](TRuvoTrayIcon &t) { t.SetVisible(false); }, false, true},
        {"shown twice, HookWindow off, hidden twice",
         [](TRuvoTrayIcon &t) { t.SetVisible(true); t.SetVisible(true); t.HookWindow = false; t.SetVisible(false); t.HookWindow = true; t.SetVisible(false); },
         true, true},
    };
    for (const Case &c : cases) {
        // A window for each case, so no hook is carried over. It is declared before the icon,
        // which is therefore destroyed first and not deleted by its owner.
        QWidget main;
        main.show();
        TRuvoTrayIcon icon(&main);
        int minimized = 0;
        icon.OnMinimize = [&](QObject *) { ++minimized; };
        c.steps(icon);
        EXPECT_EQ(icon.Hide(), c.hide) << c.name;
        main.setWindowState(Qt::WindowMinimized);
        EXPECT_EQ(minimized, c.hooked ? 1 : 0) << c.name;
        // A hooked minimise is taken back, so the window loses the minimised state and OnMinimize
        // has run once. Unhooked, the window simply stays minimised.
        EXPECT_EQ(bool(main.windowState() & Qt::WindowMinimized), !c.hooked) << c.name;
    }
}

TEST_F(TrayIcon, TheHookTurnsARestoreIntoRestore) {
    window->show();
    window->setWindowState(Qt::WindowMinimized);  // before the hook
    int restored = 0;
    tray->OnRestore = [&](QObject *) { ++restored; };
    tray->SetVisible(true);
    // Leaving the minimised state is what the hook sees as a restore, so OnRestore runs without a
    // call to Restore.
    window->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(restored, 1);
    EXPECT_TRUE(window->isVisible());

    // Restore shows a hidden main window.
    window->hide();
    tray->Restore();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(restored, 2);
    // The minimise the hook takes back is no restore.
    window->setWindowState(Qt::WindowMinimized);
    // Taking the minimise back also moves the window from minimised to normal, the same change
    // that counted as a restore above. The count must stay at 2.
    EXPECT_EQ(restored, 2);

    // The hook goes with the icon.
    delete tray;
    // The tray pointer dangles from here on. TearDown doesn't use it, and the deleted icon has
    // left its owner, so it isn't deleted twice.
    window->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
}

// The window system's minimise reaches the hook as it does from a window
// manager (spontaneous, through the window's platform side). Mutter keeps a
// window it maps iconic while its frame is still being drawn: before the window
// has been on the screen that is no person's minimise and must not hide it.
TEST_F(TrayIcon, AMinimiseBeforeTheWindowWasOnTheScreenIsLeftToTheWindowManager) {
    int minimized = 0, restored = 0;
    tray->OnMinimize = [&](QObject *) { ++minimized; };
    tray->OnRestore = [&](QObject *) { ++restored; };
    tray->SetVisible(true);
    // Synchronous delivery handles the state change before the call returns, so the counters can
    // be checked on the next line. The window must have been shown first, as it has no window
    // handle until then.
    const auto fromWindowSystem = [&](Qt::WindowStates state) {
        QWindowSystemInterface::handleWindowStateChanged<QWindowSystemInterface::SynchronousDelivery>(
            window->windowHandle(), state);
    };
    // The second round shows that having been on the screen once isn't enough: after a hide, the
    // window counts as not yet on the screen again.
    for (int round = 0; round < 2; ++round) {
        // Shown (again): the platform has not exposed the window yet.
        window->show();
        ASSERT_FALSE(window->windowHandle()->isExposed()) << round;
        fromWindowSystem(Qt::WindowMinimized);
        EXPECT_EQ(minimized, 0) << round;
        // Its map ends the placeholder state: no restore either.
        fromWindowSystem(Qt::WindowNoState);
        EXPECT_EQ(restored, 0) << round;
        EXPECT_TRUE(window->isVisible()) << round;

        // On the screen, the same minimise is a person's: Minimize, taken back
        // from the window, which stays shown.
        ASSERT_TRUE(WaitFor([&] { return window->windowHandle()->isExposed(); })) << round;
        fromWindowSystem(Qt::WindowMinimized);
        EXPECT_EQ(minimized, 1) << round;
        EXPECT_FALSE(window->windowState() & Qt::WindowMinimized) << round;
        minimized = 0;
        window->hide();
        // The next round begins by requiring an unexposed window, so the hide has to take full
        // effect first.
        ASSERT_TRUE(WaitFor([&] { return !window->windowHandle()->isExposed(); })) << round;
    }
    // The program's own minimise counts at once, as before.
    window->show();
    // The window has only just been shown again, yet this minimise counts, because it comes from
    // the program and not from the window system.
    window->setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(minimized, 1);
}

TEST_F(TrayIcon, TheTrayShowsTheFirst127CharactersOfTheHint) {
    tray->SetVisible(true);
    // One character made of two UTF-16 units. After 126 letters it fills units 127 and 128, so a
    // plain cut at 127 would keep half of it; the tray shows just the 126 letters.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const std::pair<QString, QString> cases[] = {
        {"Halvorix", "Halvorix"},
        {QString(127, 'a'), QString(127, 'a')},
        {QString(128, 'b'), QString(127, 'b')},
        {QString(300, 'c'), QString(127, 'c')},
        {QString(126, 'd') + emoji, QString(126, 'd')},  // a character is not cut in half
        {"", ""},
    };
    for (const auto &[hint, shown] : cases) {
        tray->SetHint(hint);
        // Only the native tooltip is shortened; Hint() gives back the full text.
        EXPECT_EQ(tray->Hint(), hint);
        EXPECT_EQ(tray->NativeIcon()->toolTip(), shown) << hint.size();
    }
    // Clearing the hint leaves the icon and its reports alone.
    tray->SetIcons(icons.get());
    tray->SetIconIndex(2);
    tray->SetHint("x");
    tray->SetHint("");
    EXPECT_EQ(Shown(), Image(2));
    int clicks = 0;
    tray->OnDblClick = [&](QObject *) { ++clicks; };
    emit tray->NativeIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(clicks, 1);
}

TEST_F(TrayIcon, TheIndexIsClampedToTheImageList) {
    tray->SetVisible(true);
    const qint64 appIcon = Shown();
    tray->SetIconIndex(10);  // no list: kept as given, icon unchanged
    EXPECT_EQ(tray->IconIndex(), 10);
    EXPECT_EQ(Shown(), appIcon);

    tray->SetIcons(icons.get());
    EXPECT_EQ(Shown(), appIcon) << "assigning the list loads nothing";
    // The list has four images, so 10 becomes 3 and -5 becomes 0, while 2 and 3 stay as they are.
    for (auto [asked, got] : {std::pair{10, 3}, {3, 3}, {-5, 0}, {2, 2}}) {
        tray->SetIconIndex(asked);
        EXPECT_EQ(tray->IconIndex(), got) << asked;
        EXPECT_EQ(Shown(), Image(got)) << asked;
    }

    TRuvoIconList empty;
    tray->SetIcons(&empty);
    tray->SetIconIndex(2);
    // With no images there is no valid index, so -1 is stored whatever was asked.
    EXPECT_EQ(tray->IconIndex(), -1);
    EXPECT_EQ(Shown(), Image(2)) << "an empty list leaves the icon";
}

TEST_F(TrayIcon, LoadingAppliesTheSettingsInTheirStoredOrder) {
    // The settings window's tray icon, as its layout gives it.
    QGuiApplication::setWindowIcon(Solid(Qt::black));
    TRuvoTrayIcon icon(window.get());
    icon.BeginLoading();
    icon.SetVisible(true);
    EXPECT_TRUE(icon.NativeIcon()->isVisible()) << "added at once";
    EXPECT_EQ(icon.NativeIcon()->icon().cacheKey(), QGuiApplication::windowIcon().cacheKey());
    icon.SetHint("Halvorix");
    icon.SetPopupMenu(menu.get());
    icon.SetHide(true);
    icon.RestoreOn = imNone;
    icon.PopupMenuOn = imRightClickUp;
    icon.SetIcons(icons.get());
    icon.SetIconIndex(3);
    icon.HookWindow = false;
    // The index is 3 at this point. Loaded takes the first step from there, and the step after the
    // last image goes to 1, not 0.
    icon.SetAnimate(true);  // stored while loading, started by Loaded
    icon.Loaded();
    EXPECT_EQ(icon.NativeIcon()->icon().cacheKey(), Image(1)) << "the animation's first step";
    EXPECT_TRUE(icon.GetAnimate());

    TRuvoTrayIcon bare(window.get());
    bare.BeginLoading();
    bare.SetAnimate(true);
    EXPECT_TRUE(bare.GetAnimate()) << "kept while loading, though there is no list yet";
    bare.SetVisible(true);
    bare.Loaded();
    EXPECT_FALSE(bare.GetAnimate()) << "no list: no animation";
    EXPECT_EQ(bare.NativeIcon()->icon().cacheKey(), QGuiApplication::windowIcon().cacheKey());

    TRuvoTrayIcon plain(window.get());
    plain.BeginLoading();
    plain.SetIcons(icons.get());
    plain.SetIconIndex(2);
    // Puts the application's icon in place of image 2 until loading ends. The index is kept, and
    // Loaded brings its image back.
    plain.SetDefaultIcon();
    plain.SetVisible(true);
    EXPECT_EQ(plain.NativeIcon()->icon().cacheKey(), QGuiApplication::windowIcon().cacheKey());
    plain.Loaded();
    EXPECT_EQ(plain.NativeIcon()->icon().cacheKey(), Image(2));
    // The window icon belongs to the whole application, so it is cleared to keep it from reaching
    // later tests.
    QGuiApplication::setWindowIcon(QIcon());
}

TEST_F(TrayIcon, TheImageListOrTheMenuMayGoWhileTheIconIsShown) {
    tray->SetIcons(icons.get());
    tray->SetPopupMenu(menu.get());
    tray->PopupMenuOn = imRightClickUp;
    tray->SetVisible(true);
    tray->SetAnimateDelay(0);
    tray->SetAnimate(true);
    tray->SetIconIndex(2);
    const qint64 shown = Shown();
    ASSERT_EQ(shown, Image(2));

    icons.reset();
    EXPECT_EQ(tray->Icons(), nullptr);
    EXPECT_FALSE(tray->GetAnimate());
    // A late animation step must do nothing once the list is gone. The index set next is stored
    // unclamped, as for an icon that never had a list.
    tray->DoOnAnimate();
    tray->SetIconIndex(1);
    EXPECT_EQ(tray->IconIndex(), 1);
    EXPECT_EQ(Shown(), shown) << "the icon keeps its image";

    menu.reset();
    EXPECT_EQ(tray->PopupMenu(), nullptr);
    // PopupMenuOn still asks for the menu on this release, so both the gesture and the direct call
    // have to cope with its absence.
    emit tray->NativeIcon()->activated(QSystemTrayIcon::Context);
    tray->ShowMenu();
    EXPECT_EQ(menuOpened, 0);
}

// The animation's clock is the program's clock seam; steps are taken by hand.
class Animation : public TrayIcon {
protected:
    void SetUp() override {
        // The base creates the icon and the images used below, so it has to run first.
        TrayIcon::SetUp();
        SetMonotonicSource([this] { return now; });
        tray->SetIcons(icons.get());
        tray->SetVisible(true);
    }
    // The clock counts in nanoseconds: Advance(250) adds 250000000.
    void Advance(int64_t ms) { now += ms * 1000000; }
    // Takes one step without waiting for the timer and checks that the picture shown matches the
    // new index.
    int Step() {
        tray->DoOnAnimate();
        EXPECT_EQ(Shown(), Image(tray->IconIndex()));
        return tray->IconIndex();
    }

    int64_t now = 7000000000;
};

TEST_F(Animation, CyclesThroughTheImagesAfterTheFirstUntilSwitchedOff) {
    int started = 0;
    tray->OnStartAnimation = [&](QObject *) { ++started; };
    // With a delay of 0 and no stop handler, the animation runs on until it is switched off.
    tray->SetAnimateDelay(0);
    tray->SetAnimateInterval(250);
    tray->SetAnimate(true);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(tray->IconIndex(), 1) << "one step at once";
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        Advance(250);
        seen.push_back(Step());
    }
    // Image 0 is left out of the cycle and serves as the resting picture: from 1 the steps give 2
    // and 3, then go back to 1. Switching off returns to 0.
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 1, 2, 3}));
    tray->SetAnimate(false);
    EXPECT_FALSE(tray->GetAnimate());
    EXPECT_EQ(tray->IconIndex(), 0);
    EXPECT_EQ(Shown(), Image(0));
    EXPECT_EQ(started, 1);

    TRuvoTrayIcon bare;
    bare.SetAnimate(true);
    EXPECT_FALSE(bare.GetAnimate()) << "no list: ignored";
}

TEST_F(Animation, TheTimerTakesTheSteps) {
    tray->SetAnimateDelay(0);
    tray->SetAnimateInterval(1);
    tray->SetAnimate(true);
    std::set<int> seen;
    // The test clock stands still here, so the steps can only come from the real timer. Were image
    // 0 ever shown, it would be in the set and the comparison below would fail.
    ASSERT_TRUE(WaitFor([&] {
        seen.insert(tray->IconIndex());
        return seen.size() == 3;
    }));
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
    tray->SetAnimate(false);
    // Gives a timer event still waiting the chance to run; it must not move the index away from 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(tray->IconIndex(), 0);
}

TEST_F(Animation, AfterTheDelayItStopsWhenTheHandlerLetsIt) {
    int asked = 0;
    bool canClose = false;
    // The handler decides through its reference argument: false lets the animation go on, true
    // ends it.
    tray->OnStopAnimation = [&](QObject *, bool &close) {
        ++asked;
        close = canClose;
    };
    tray->SetAnimateDelay(5000);
    tray->SetAnimate(true);
    Advance(5000);
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(asked, 0) << "exactly 5000 ms is not more than the delay";
    Advance(1);
    // Now 5001 ms have passed, so the handler is asked. It refuses, and the step goes on to image
    // 3 as usual.
    EXPECT_EQ(Step(), 3);
    EXPECT_EQ(asked, 1);
    Advance(1000);
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(asked, 2) << "asked again at every later step";
    canClose = true;
    Advance(1000);
    // The step that gets permission goes straight to the resting image 0 instead of on to 2, and
    // switches the animation off.
    EXPECT_EQ(Step(), 0);
    EXPECT_FALSE(tray->GetAnimate());
    EXPECT_EQ(asked, 3);
}

TEST_F(TrayIcon, TheSessionsEndTakesTheIconAway) {
    tray->SetVisible(true);
    tray->EndSession();
    EXPECT_FALSE(tray->NativeIcon()->isVisible());
    // Visible() keeps the requested state although the native icon is gone, so the two differ
    // after the session's end.
    EXPECT_TRUE(tray->Visible());
    tray->SetVisible(true);  // nothing re-adds it
    EXPECT_FALSE(tray->NativeIcon()->isVisible());
}

}  // namespace
