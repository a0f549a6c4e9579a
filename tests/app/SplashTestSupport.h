// What the tests of the splash engine share: a record of the splash windows
// shown, waits for splashes by count, the splash made ahead, the placement the
// seeded generator gives, and a window system with a foreground window that the
// offscreen platform lacks.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QRect>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BlankDesktop.h"
#include "TestSupport.h"
#include "Udesktop.h"
#include "Urandom.h"
#include "Usplashplacement.h"
#include "Usysutils.h"
#include "WindowTestSupport.h"
#include "uSplash.h"

// n splashes have come by the deadline.
inline bool WaitForSplashes(const std::function<size_t()> &count, size_t n) {
    return WaitFor([&] { return count() >= n; });
}
// Gives the engine time to act: true when a splash came that should not.
inline bool SplashCame(const std::function<size_t()> &count, int ms = 60) {
    const size_t before = count();
    return WaitFor([&] { return count() > before; }, ms);
}

// Notes every splash window as it is shown: its picture's colour, place and time.
class SplashRecorder : public QObject {
public:
    struct Shown {
        QRgb colour;
        QPoint pos;
        TDateTime at;
        TfmSplash *splash;
    };
    std::vector<Shown> shown;

    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Show)
            if (auto *splash = qobject_cast<TfmSplash *>(object))
                shown.push_back({splash->Picture().pixel(0, 0), splash->SplashRect().topLeft(), Now(), splash});
        return false;
    }
};

// The splash windows that exist: shown ones until their time is up, and one
// made ahead of its moment.
inline std::vector<TfmSplash *> LiveSplashes() {
    std::vector<TfmSplash *> splashes;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *splash = qobject_cast<TfmSplash *>(w)) splashes.push_back(splash);
    return splashes;
}
// The splash made ahead: its native window made, not shown.
inline TfmSplash *PreparedSplash() {
    for (TfmSplash *splash : LiveSplashes())
        if (!splash->isVisible() && splash->testAttribute(Qt::WA_WState_Created)) return splash;
    return nullptr;
}
// The rectangle the generator seeded with seed gives, the generator left as it was.
inline QRect SeededPlace(uint32_t seed, const QRect &area, QSize picture, int8_t code) {
    const TRandomState before = RandomState();
    SetRandomSeed(seed);
    const QRect rect = PlaceSplash(area, picture, code);
    SetRandomState(before);
    return rect;
}

// A window system with a foreground window, which the offscreen platform has
// not: the test moves it and reads what is handed back.
class TStandInDesktop : public TBlankDesktop {
public:
    TNativeWindow foreground = 7;
    QRect rect{100, 80, 400, 300};
    bool fullScreen = false;
    std::vector<TNativeWindow> handedBack;
    TNativeWindow GetForegroundWindow() override { return foreground; }
    bool GetWindowRect(TNativeWindow window, TScreenRect &out) override {
        if (window != foreground) return false;
        out = {rect.left(), rect.top(), rect.width(), rect.height()};
        return true;
    }
    void SetForegroundWindow(TNativeWindow window) override { handedBack.push_back(window); }
    bool IsFullScreen(TNativeWindow) override { return fullScreen; }
    bool MinimisesBeforeMap() override { return minimisesBeforeMap; }
    bool minimisesBeforeMap = true;
    TOpacityBlending GetOpacityBlending() override { return TOpacityBlending::WindowOpacity; }
};

// A test of splashes the program shows: each splash window is recorded as it
// is shown, and those left are deleted at the end.
class SplashTest : public WindowTest {
protected:
    explicit SplashTest(TDateTime start) : WindowTest(start) {}
    void SetUp() override {
        WindowTest::SetUp();
        qApp->installEventFilter(&FRecorder);
    }
    void TearDown() override {
        qApp->removeEventFilter(&FRecorder);
        for (TfmSplash *splash : LiveSplashes()) delete splash;
        WindowTest::TearDown();
    }

    // The names of the pictures splashed so far, in order.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto &s : FRecorder.shown) names.push_back(NameOf(s.colour));
        return names;
    }
    size_t Splashes() const { return FRecorder.shown.size(); }
    const SplashRecorder::Shown &Last() const { return FRecorder.shown.back(); }
    bool WaitSplashes(size_t n) {
        return WaitForSplashes([this] { return Splashes(); }, n);
    }
    bool SplashComes(int ms = 60) {
        return SplashCame([this] { return Splashes(); }, ms);
    }

private:
    SplashRecorder FRecorder;
};
