// A native window's full screen from GNOME Shell's Introspect interface, against
// a stand-in for the shell on a private bus (dbus-daemon): it answers GetWindows
// from its own thread, as the shell does from its process, with the windows it
// is given, refuses as a shell out of unsafe mode does, or stays silent.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "BlankDesktop.h"
#include "TestSupport.h"
#include "Udesktop.h"

using TWindows = QMap<quint64, QVariantMap>;
Q_DECLARE_METATYPE(TWindows)

namespace {
// What X11 would say: window 42 is full screen, nothing else.
class TRestDesktop : public TBlankDesktop {
public:
    TNativeWindow GetForegroundWindow() override { return 7; }
    bool ForegroundMayBeHidden() override { return true; }
    bool IsFullScreen(TNativeWindow window) override { return window == 42; }
};

enum class TMood { Answers, Refuses, Silent };

QVariantMap Window(bool focused, uint clientType, int width, int height) {
    return {{"has-focus", focused},
            {"client-type", clientType},
            {"width", uint(width)},
            {"height", uint(height)},
            {"app-id", QStringLiteral("foot.desktop")}};
}

class TFakeShell : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.member() != QLatin1String("GetWindows")) return false;
        ++calls;
        switch (mood.load()) {
            case TMood::Answers: {
                QMutexLocker lock(&mutex);
                connection.send(message.createReply(QVariant::fromValue(windows)));
                break;
            }
            case TMood::Refuses:
                connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                         "GetWindows is not allowed"));
                break;
            case TMood::Silent:
                break;
        }
        return true;
    }
    void SetWindows(TWindows value) {
        QMutexLocker lock(&mutex);
        windows = std::move(value);
    }

    std::atomic<int> calls{0};
    std::atomic<TMood> mood{TMood::Answers};

private:
    QMutex mutex;
    TWindows windows;
};

// A private bus with the stand-in shell on it, served from a thread of its own.
class GnomeShellDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        qDBusRegisterMetaType<TWindows>();
        address = "unix:path=" + dir.File("bus");
        bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile",
                                  QString::fromStdString("--address=" + address)});
        if (!bus.waitForStarted()) GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(
            WaitFor([&] { return QFile::exists(QString::fromStdString(dir.File("bus"))); }));
        screen = QGuiApplication::primaryScreen()->geometry().size() *
                 QGuiApplication::primaryScreen()->devicePixelRatio();
    }
    void TearDown() override {
        StopShell();
        bus.terminate();
        bus.waitForFinished();
    }

    void StartShell() {
        shell = std::make_unique<TFakeShell>();
        thread.start();
        shell->moveToThread(&thread);
        QMetaObject::invokeMethod(
            shell.get(),
            [this] {
                QDBusConnection connection =
                    QDBusConnection::connectToBus(QString::fromStdString(address), "shell");
                connection.registerVirtualObject("/org/gnome/Shell/Introspect", shell.get());
                connection.registerService("org.gnome.Shell.Introspect");
            },
            Qt::BlockingQueuedConnection);
    }
    void StopShell() {
        if (!shell) return;
        QMetaObject::invokeMethod(
            shell.get(),
            [] {
                QDBusConnection connection(QStringLiteral("shell"));
                connection.unregisterService("org.gnome.Shell.Introspect");
                connection.unregisterObject("/org/gnome/Shell/Introspect");
                QDBusConnection::disconnectFromBus("shell");
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        shell.reset();
    }

    // The desktop, once it has learned that the shell answers: a focused
    // full-screen native window is seen.
    std::unique_ptr<TDesktop> Learned() {
        auto desktop = CreateGnomeShellDesktop(std::make_unique<TRestDesktop>(), address);
        shell->SetWindows({{1, Window(true, 0, screen.width(), screen.height())}});
        EXPECT_TRUE(WaitFor([&] {
            desktop->BeginMoment();
            return desktop->IsFullScreen(7);
        }));
        return desktop;
    }

    TempDir dir;
    std::string address;
    QProcess bus;
    QThread thread;
    std::unique_ptr<TFakeShell> shell;
    QSize screen;
};

TEST_F(GnomeShellDesktop, AFocusedNativeWindowOfAScreensSizeIsFullScreen) {
    StartShell();
    auto desktop = Learned();
    const int w = screen.width(), h = screen.height();
    const struct {
        const char *name;
        TWindows windows;
        bool full;
    } cases[] = {
        {"native, focused, the screen's size",
         {{1, Window(true, 0, w, h)}, {2, Window(false, 1, 300, 200)}},
         true},
        {"native, focused, smaller", {{1, Window(true, 0, w, h - 40)}}, false},
        {"native, focused, one pixel narrower", {{1, Window(true, 0, w - 1, h)}}, false},
        {"an X window at the screen's size (X11 tells of those)",
         {{1, Window(true, 1, w, h)}},
         false},
        {"native at the screen's size, another one focused",
         {{1, Window(false, 0, w, h)}, {2, Window(true, 0, 300, 200)}},
         false},
        {"nothing focused", {{1, Window(false, 0, w, h)}}, false},
        {"no windows", {}, false},
    };
    for (const auto &c : cases) {
        shell->SetWindows(c.windows);
        desktop->BeginMoment();
        EXPECT_EQ(desktop->IsFullScreen(7), c.full) << c.name;
    }
    // What X11 says of an X window stands, the shell not asked.
    const int before = shell->calls;
    desktop->BeginMoment();
    EXPECT_TRUE(desktop->IsFullScreen(42));
    EXPECT_EQ(shell->calls, before);
}

TEST_F(GnomeShellDesktop, TheShellIsAskedOnceAMomentAndWaitedForABoundedWhile) {
    StartShell();
    auto desktop = Learned();
    int before = shell->calls;
    desktop->BeginMoment();
    EXPECT_TRUE(desktop->IsFullScreen(7));
    EXPECT_TRUE(desktop->IsFullScreen(7));
    EXPECT_EQ(shell->calls - before, 1);
    // Without a moment each look asks.
    QCoreApplication::processEvents();  // the moment's end
    before = shell->calls;
    EXPECT_TRUE(desktop->IsFullScreen(7));
    EXPECT_TRUE(desktop->IsFullScreen(7));
    EXPECT_EQ(shell->calls - before, 2);

    // A shell that does not answer leaves the look to X11 after a while.
    shell->mood = TMood::Silent;
    desktop->BeginMoment();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(desktop->IsFullScreen(7));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(GnomeShellDesktop, ARefusingShellIsNotWaitedForAndAskedAgainAsItGoes) {
    StartShell();
    shell->mood = TMood::Refuses;
    shell->SetWindows({{1, Window(true, 0, screen.width(), screen.height())}});
    auto desktop = CreateGnomeShellDesktop(std::make_unique<TRestDesktop>(), address);
    // Refused (the shell out of unsafe mode): what X11 says, asked again in the background.
    ASSERT_TRUE(WaitFor([&] { return shell->calls >= 1; }));
    for (int i = 0; i < 3; ++i) {
        desktop->BeginMoment();
        EXPECT_FALSE(desktop->IsFullScreen(7)) << i;
        QCoreApplication::processEvents();
    }
    // Unsafe mode on: a later look sees the full-screen window.
    shell->mood = TMood::Answers;
    EXPECT_TRUE(WaitFor([&] {
        desktop->BeginMoment();
        return desktop->IsFullScreen(7);
    }));
    // And off again: no longer.
    shell->mood = TMood::Refuses;
    for (int i = 0; i < 3; ++i) {
        desktop->BeginMoment();
        EXPECT_FALSE(desktop->IsFullScreen(7)) << i;
        QCoreApplication::processEvents();
    }
}

TEST_F(GnomeShellDesktop, AShellThatComesLaterIsAskedThenAndOneThatGoesNoLonger) {
    auto desktop = CreateGnomeShellDesktop(std::make_unique<TRestDesktop>(), address);
    desktop->BeginMoment();
    EXPECT_FALSE(desktop->IsFullScreen(7));
    QCoreApplication::processEvents();
    StartShell();
    shell->SetWindows({{1, Window(true, 0, screen.width(), screen.height())}});
    EXPECT_TRUE(WaitFor([&] {
        desktop->BeginMoment();
        return desktop->IsFullScreen(7);
    }));
    StopShell();
    desktop->BeginMoment();
    EXPECT_FALSE(desktop->IsFullScreen(7));
}
}  // namespace
