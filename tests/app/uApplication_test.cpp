/*
 * Tests how the program starts, reports errors and ends: exceptions that escape event handlers,
 * the probe for a display, the sentence made from Qt's plugin messages, the choice of
 * QT_QPA_PLATFORM and the save run by exit(). The display tests steer the code through environment
 * variables set anew for each case, with sockets in a temporary XDG_RUNTIME_DIR that answer or are
 * absent. The exit test lets child processes end and then reads what they left in a file.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ScopedEnv.h"
#include "TestSupport.h"
#include "Uplatformstart.h"
#include "uApplication.h"

namespace {
class ThrowingButton : public QPushButton {
protected:
    void mousePressEvent(QMouseEvent *) override { throw std::runtime_error("disk on fire"); }
};

// Not derived from std::exception, so whoever catches it has no what() to read; the test expects
// an empty text for it.
struct NotAnException {};
class Thrower : public QObject {
protected:
    bool event(QEvent *e) override {
        // Limited to the posted User event, so that other events the object receives are handled
        // as usual.
        if (e->type() == QEvent::User) throw NotAnException{};
        return QObject::event(e);
    }
};

// A variable's value in the cases below: "" for none at all.
std::optional<std::string> OrUnset(const std::string &value) {
    // Because an empty string stands for an unset variable, the cases cannot express one that is
    // set but empty.
    if (value.empty()) return std::nullopt;
    return value;
}

// A display number no X server on this machine has taken.
std::string UnusedXDisplay() {
    for (int n = 4000; n < 5000; ++n) {
        struct stat st {};
        const std::string num = std::to_string(n);
        // A running X server :n normally has a socket Xn and a lock file .Xn-lock, and a number
        // counts as free when stat finds neither. With no X4000 and no .X4000-lock the result is
        // ":4000".
        if (stat(("/tmp/.X11-unix/X" + num).c_str(), &st) != 0 &&
            stat(("/tmp/.X" + num + "-lock").c_str(), &st) != 0)
            return ":" + num;
    }
    // The caller asserts that this is not empty: OrUnset would turn it into an unset DISPLAY, and
    // the cases for a dead X server would test something else.
    return "";
}
}  // namespace

TEST(ExceptionDisplay, AnEscapingExceptionIsShownAndTheProgramGoesOn) {
    // The cast gives null for another application class, so the test stops here before anything is
    // thrown.
    ASSERT_TRUE(qobject_cast<THalvorixApplication *>(QCoreApplication::instance()));
    QStringList shown;
    // The display keeps a reference to the local list, so it has to be taken back before the test
    // returns.
    THalvorixApplication::SetExceptionDisplay([&](const QString &m) { shown << m; });

    ThrowingButton button;
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{"disk on fire"});

    Thrower thrower;
    // The event queue owns a posted event and deletes it, hence the new. The next line delivers it
    // at once, without waiting for the loop.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&thrower);
    EXPECT_EQ(shown, (QStringList{"disk on fire", QString()}));

    // The loop still runs after both.
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_TRUE(WaitFor([&] { return ran; }));
    THalvorixApplication::SetExceptionDisplay({});
}

// Qt aborts when the display it is told to use does not answer, so the program
// probes first; what it probes follows QT_QPA_PLATFORM, and what it says names
// what it found.
TEST(DisplayProbe, TheStartSaysWhichDisplayIsMissing) {
    TempDir runtime;
    const std::string socketPath = runtime.File("wayland-test");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    // copy() writes no terminating zero; the strict size check above leaves room for one, and the
    // braces on address have already zeroed it.
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Nothing here accepts: a client's connect succeeds while the backlog has room, and
    // connections not accepted keep their place in it. Four cases below expect this socket to
    // answer, so adding more may need a larger backlog.
    ASSERT_EQ(listen(listener, 4), 0);
    const std::string deadX = UnusedXDisplay();
    ASSERT_FALSE(deadX.empty());

    const std::string needs = "Halvorix needs a graphical desktop, but ";
    const std::string noX = "the X server at DISPLAY=" + deadX + " does not answer";
    const std::string noWayland =
        "no Wayland compositor answers at WAYLAND_DISPLAY=wayland-none (" + runtime.File("wayland-none") + ")";
    // The order of the parts in the text is checked too: with no platform named the X server comes
    // first, while with "wayland;xcb" the compositor does.
    struct Case {
        const char *platform;
        std::string display, wayland;
        std::string said;  // empty: a display answers
        bool runtimeDir = true;
    } cases[] = {
        {"", "", "", needs + "no display was found: neither DISPLAY nor WAYLAND_DISPLAY is set."},
        {"", deadX, "", needs + noX + "."},
        {"", deadX, "wayland-test", ""},
        {"", "", socketPath, ""},  // an absolute path names the socket itself
        {"", "", "wayland-none", needs + noWayland + "."},
        {"", deadX, "wayland-none", needs + noX + ", and " + noWayland + "."},
        {"", "", "wayland-test",
         needs + "WAYLAND_DISPLAY=wayland-test names a socket in XDG_RUNTIME_DIR, which is not set.", false},
        // The named platform is the one probed, and the text tells it was named.
        {"xcb", "", "wayland-test", needs + "DISPLAY is not set (QT_QPA_PLATFORM=xcb)."},
        {"wayland", deadX, "wayland-test", ""},
        {"wayland", deadX, "", needs + "WAYLAND_DISPLAY is not set (QT_QPA_PLATFORM=wayland)."},
        {"wayland;xcb", deadX, "wayland-none", needs + noWayland + ", and " + noX + " (QT_QPA_PLATFORM=wayland;xcb)."},
        {"wayland-egl;wayland", "", "wayland-none", needs + noWayland + " (QT_QPA_PLATFORM=wayland-egl;wayland)."},
        {"xcb:nograb;wayland", deadX, "wayland-test", ""},
        {"offscreen", "", "", ""},  // needs no display server
    };
    for (const Case &c : cases) {
        // All four variables are set or unset for each case, so that none depends on the desktop
        // the tests run on.
        const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir ? OrUnset(runtime.Path()) : std::nullopt);
        const ScopedEnv platform("QT_QPA_PLATFORM", OrUnset(c.platform));
        const ScopedEnv display("DISPLAY", OrUnset(c.display));
        const ScopedEnv wayland("WAYLAND_DISPLAY", OrUnset(c.wayland));
        EXPECT_EQ(MissingDisplay(), c.said)
            << "'" << c.platform << "' DISPLAY=" << c.display << " WAYLAND_DISPLAY=" << c.wayland;
    }
    close(listener);
}

// What Qt says before it gives up on its platform plugins (Qt 6.4 and 6.8 alike)
// becomes one sentence naming the plugin and the display it was for.
TEST(DisplayProbe, AQtPlatformPluginThatIsMissingOrDoesNotStartIsNamed) {
    // The text takes display addresses from these variables and not from Qt's messages: no message
    // below contains "wayland-3", yet the sentences name it.
    const ScopedEnv display("DISPLAY", std::string(":7"));
    const ScopedEnv wayland("WAYLAND_DISPLAY", std::string("wayland-3"));
    const std::string fatal =
        "This application failed to start because no Qt platform plugin could be initialized. "
        "Reinstalling the application may fix this problem.\n\nAvailable platform plugins are: offscreen, xcb.\n";
    const std::string needs = "Halvorix needs a graphical desktop, but Qt cannot open it: ";
    using TSaid = TPlatformStartWatch::TSaid;
    // Each said entry is a logging category and its message. "Could not find" becomes "is not
    // installed" and "Could not load" becomes "does not start", followed by the platform's own
    // complaint in brackets if there was one. A plugin tied to neither display, such as vnc2, is
    // named without an address. With no messages the first paragraph of the fatal text is used,
    // without the list of plugins.
    const struct {
        std::vector<TSaid> said;
        std::string text;
    } cases[] = {
        {{{"qt.qpa.plugin", "Could not find the Qt platform plugin \"wayland\" in \"\""}},
         needs + "Qt's platform plugin \"wayland\" (for the Wayland compositor at WAYLAND_DISPLAY=wayland-3) is not "
                 "installed."},
        {{{"qt.qpa.xcb", "could not connect to display :7"},
          {"qt.qpa.plugin", "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found."}},
         needs + "Qt's platform plugin \"xcb\" (for the X server at DISPLAY=:7) does not start (qt.qpa.xcb: could not "
                 "connect to display :7)."},
        {{{"qt.qpa.plugin", "Could not find the Qt platform plugin \"wayland\" in \"\""},
          {"qt.qpa.plugin", "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found."}},
         needs + "Qt's platform plugin \"wayland\" (for the Wayland compositor at WAYLAND_DISPLAY=wayland-3) is not "
                 "installed, and Qt's platform plugin \"xcb\" (for the X server at DISPLAY=:7) does not start."},
        {{{"qt.qpa.plugin", "Could not find the Qt platform plugin \"vnc2\" in \"/opt/qt\""}},
         needs + "Qt's platform plugin \"vnc2\" is not installed."},
        {{}, "Halvorix cannot start: This application failed to start because no Qt platform plugin could be "
             "initialized. Reinstalling the application may fix this problem."},
    };
    for (const auto &c : cases) EXPECT_EQ(TPlatformStartWatch::Text(c.said, fatal), c.text);
}

#if defined(HALVORIX_TEST_LAYER_SHELL)
#include <wayland-server-core.h>

#include <atomic>
#include <thread>

namespace {
// Only the globals' names and versions reach a client that merely looks.
const wl_interface kCompositorGlobal = {"wl_compositor", 4, 0, nullptr, 0, nullptr};
const wl_interface kLayerShellGlobal = {"zwlr_layer_shell_v1", 4, 0, nullptr, 0, nullptr};

// A compositor of the test's own that announces its globals and nothing more,
// at a socket in XDG_RUNTIME_DIR, served on a thread.
class TFakeCompositor {
public:
    // The socket and the globals are made before the thread starts, because a wl_display is not
    // meant to be used from two threads at once; from then on the thread alone uses it until it is
    // joined.
    TFakeCompositor(const char *socket, bool layerShell) : FDisplay(wl_display_create()) {
        EXPECT_EQ(wl_display_add_socket(FDisplay, socket), 0);
        const auto bind = [](wl_client *, void *, uint32_t, uint32_t) {};
        wl_global_create(FDisplay, &kCompositorGlobal, 4, nullptr, bind);
        if (layerShell) wl_global_create(FDisplay, &kLayerShellGlobal, 4, nullptr, bind);
        FThread = std::thread([this] {
            wl_event_loop *loop = wl_display_get_event_loop(FDisplay);
            while (!FStop) {
                // Waits at most 20 ms, so that FStop is noticed soon even when no client comes.
                // The flush after it sends the queued announcements, which would otherwise stay in
                // the buffer while the client waits.
                wl_event_loop_dispatch(loop, 20);
                wl_display_flush_clients(FDisplay);
            }
        });
    }
    ~TFakeCompositor() {
        // The thread has to be stopped and joined before the display it dispatches on is
        // destroyed.
        FStop = true;
        FThread.join();
        wl_display_destroy(FDisplay);
    }

private:
    wl_display *FDisplay;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
}  // namespace

// Qt's own wayland platform where the compositor offers layer-shell (with X11
// to fall back on), XWayland where it does not; an explicit choice stays.
TEST(PlatformChoice, WaylandWhereTheCompositorOffersLayerShellElseXWayland) {
    TempDir runtime;
    // Has to come before the compositors, since wl_display_add_socket places a relative name in
    // XDG_RUNTIME_DIR. Being declared earlier, the variable and the folder also outlast them.
    const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.Path());
    const TFakeCompositor layered("wayland-layered", true);
    const TFakeCompositor plain("wayland-plain", false);
    // An empty chosen means that QT_QPA_PLATFORM stays unset, as with "wayland-plain" and no
    // DISPLAY, where there is neither layer-shell nor X11 to choose.
    struct Case {
        const char *platform, *display, *wayland, *chosen;
    } cases[] = {
        {"", ":7", "wayland-layered", "wayland;xcb"},
        {"", "", "wayland-layered", "wayland"},
        {"", ":7", "wayland-plain", "xcb"},
        {"", "", "wayland-plain", ""},
        {"", ":7", "wayland-gone", "xcb"},
        {"", ":7", "", ""},  // X11 alone: Qt's default
        {"offscreen", ":7", "wayland-layered", "offscreen"},
        {"xcb", "", "wayland-layered", "xcb"},
    };
    for (const Case &c : cases) {
        const ScopedEnv platform("QT_QPA_PLATFORM", OrUnset(c.platform));
        const ScopedEnv display("DISPLAY", OrUnset(c.display));
        const ScopedEnv wayland("WAYLAND_DISPLAY", OrUnset(c.wayland));
        ChoosePlatform();
        // The choice is handed on through the environment, so it is read back there, while the
        // case's guards are still alive.
        const char *chosen = std::getenv("QT_QPA_PLATFORM");
        EXPECT_EQ(std::string(chosen ? chosen : ""), c.chosen)
            << "'" << c.platform << "' DISPLAY=" << c.display << " WAYLAND_DISPLAY=" << c.wayland;
    }
}
#endif

namespace {
// The lines a file holds, "" for none: what the saves below wrote.
std::string Written(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return "";
    std::string text;
    // c is an int so that EOF stays distinct from a byte of value 0xFF.
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    std::fclose(f);
    return text;
}

void Append(const std::string &path, const char *line) {
    // Appending makes a save that runs twice show up as two lines; overwriting would hide it.
    if (FILE *f = std::fopen(path.c_str(), "a")) {
        std::fputs(line, f);
        std::fclose(f);
    }
}
}  // namespace

// The process really ends through exit() in a child, as Qt's X11 platform ends
// it when the server dies. gtest starts this binary anew for each child, which
// runs the test from its start: the file's path reaches it in the environment.
TEST(SaveAtExit, ExitWritesOnceAndOnlyWhatTheNormalEndHasNotTakenBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *const kPathVariable = "HALVORIX_TEST_EXIT_SAVE";
    // Null in the parent, which makes the folder; in a child it is the parent's path, so both use
    // the same file.
    const char *given = std::getenv(kPathVariable);
    std::optional<QTemporaryDir> folder;  // the parent's only
    if (!given) {
        folder.emplace();
        ASSERT_TRUE(folder->isValid());
    }
    const std::string path = given ? given : folder->filePath("saved").toStdString();
    const ScopedEnv forChildren(kPathVariable, path);
    struct TCase {
        const char *name;
        std::function<void()> run;
        std::string written;
    };
    const TCase cases[] = {
        {"exit while the save waits",
         [&] {
             SaveAtExit([&] { Append(path, "saved\n"); });
             std::exit(1);
         },
         "saved\n"},
        {"the save run before exit is not run again",
         [&] {
             SaveAtExit([&] { Append(path, "saved\n"); });
             RunSaveAtExit();
             std::exit(1);
         },
         "saved\n"},
        {"the last save given is the one",
         [&] {
             SaveAtExit([&] { Append(path, "first\n"); });
             SaveAtExit([&] { Append(path, "second\n"); });
             std::exit(1);
         },
         "second\n"},
        {"the normal end took it back",
         [&] {
             SaveAtExit([&] { Append(path, "saved\n"); });
             // An empty function withdraws the waiting save, so the exit that follows writes
             // nothing.
             SaveAtExit({});
             std::exit(1);
         },
         ""},
        {"exit on another thread leaves the window alone",
         [&] {
             SaveAtExit([&] { Append(path, "saved\n"); });
             // exit() runs its handlers on the thread that calls it, here while the main thread
             // waits in join(). The process still has to end with code 1, but without saving.
             std::thread([] { std::exit(1); }).join();
         },
         ""},
        {"a throwing save still ends the program as exit asked",
         [&] {
             // An exception leaving an exit handler would call std::terminate, and the child would
             // die by a signal instead of with code 1. The line is written before the throw, so it
             // is expected in the file.
             SaveAtExit([&] {
                 Append(path, "saved\n");
                 throw std::runtime_error("disk on fire");
             });
             std::exit(1);
         },
         "saved\n"},
    };
    for (const TCase &c : cases) {
        // Clears what the former case left, since Append adds to the file; for the first case
        // there is nothing to remove.
        std::remove(path.c_str());
        // run() is executed in the child alone and must not return, or the check fails. The empty
        // pattern accepts whatever the child prints to stderr.
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), "") << c.name;
        EXPECT_EQ(Written(path), c.written) << c.name;
    }
}
