// The frame extents on X11, on an X server of the test's own (Xvfb) with a small
// window manager of the test's own that announces frame extents and sets them
// when asked, or never does; the program's window is a plain window of the
// test's own connection, as Qt's would be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Udesktop_xcb.h"
#include "Uxcbpropertywatch.h"

extern char **environ;

namespace {
using TClock = std::chrono::steady_clock;

// Xvfb on a display it chooses itself, kept up between clients; Display() is
// empty when it could not start.
class TXvfb {
public:
    TXvfb() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        ::fcntl(fds[1], F_SETFD, 0);  // the server writes its display number here
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-noreset", "-screen", "0", "640x480x24"};
        std::vector<char *> argv;
        for (std::string &arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&FPid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The number comes once the server listens; it ends with a new line.
        std::string number;
        const auto deadline = TClock::now() + std::chrono::seconds(20);
        while (FPid > 0 && number.find('\n') == std::string::npos && TClock::now() < deadline) {
            pollfd readable{fds[0], POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0) continue;
            char buffer[16];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, size_t(n));
        }
        ::close(fds[0]);
        if (number.find('\n') != std::string::npos) FDisplay = ":" + number.substr(0, number.find('\n'));
    }
    ~TXvfb() {
        if (FPid <= 0) return;
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
    }
    const std::string &Display() const { return FDisplay; }

private:
    pid_t FPid = -1;
    std::string FDisplay;
};

xcb_atom_t Atom(xcb_connection_t *c, const char *name) {
    auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The server has done everything asked of it on c.
void Sync(xcb_connection_t *c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

void SetCardinals(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, std::vector<uint32_t> values) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_CARDINAL, 32,
                        uint32_t(values.size()), values.data());
    Sync(c);
}

const std::vector<uint32_t> kFrame = {3, 5, 24, 7};  // left, right, top, bottom
const std::vector<uint32_t> kNothing = {0, 0, 0, 0};

// Nothing: answers a frame of nothing, as Mutter 48 does for every window it has
// not framed yet.
enum class TWmMood { Answers, Silent, Unannounced, Nothing };

// A window manager that hears requests for frame extents and answers them with
// kFrame; one that does not announce them in _NET_SUPPORTED would still answer.
class TFakeWm {
public:
    TFakeWm(const std::string &display, TWmMood mood) : FMood(mood) {
        FConnection = xcb_connect(display.c_str(), nullptr);
        const xcb_window_t root = FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        FStop = Atom(FConnection, "HALVORIX_TEST_STOP");
        FRequest = Atom(FConnection, "_NET_REQUEST_FRAME_EXTENTS");
        FMark = Atom(FConnection, "HALVORIX_TEST_MARK");
        FExtents = Atom(FConnection, "_NET_FRAME_EXTENTS");
        const xcb_atom_t supported = Atom(FConnection, "_NET_SUPPORTED");
        const xcb_atom_t atoms[] = {FRequest, FExtents};
        if (mood == TWmMood::Unannounced)
            xcb_delete_property(FConnection, root, supported);
        else
            xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32, 2, atoms);
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t *error = xcb_request_check(
            FConnection, xcb_change_window_attributes_checked(FConnection, root, XCB_CW_EVENT_MASK, &mask));
        EXPECT_EQ(error, nullptr) << "another window manager runs";
        std::free(error);
        FThread = std::thread([this] { Serve(); });
    }
    ~TFakeWm() {
        // Ends the wait for the next event.
        xcb_client_message_event_t stop{};
        stop.response_type = XCB_CLIENT_MESSAGE;
        stop.format = 32;
        stop.window = FRoot;
        stop.type = FStop;
        xcb_send_event(FConnection, 0, FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, reinterpret_cast<const char *>(&stop));
        xcb_flush(FConnection);
        FThread.join();
        xcb_disconnect(FConnection);
    }
    // The requests for frame extents heard before a mark the program sends now,
    // so that one sent before it is not missed for being on its way.
    int Requests(xcb_connection_t *program) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(program)).data->root;
        xcb_client_message_event_t mark{};
        mark.response_type = XCB_CLIENT_MESSAGE;
        mark.format = 32;
        mark.window = root;
        mark.type = FMark;
        std::unique_lock lock(FMutex);
        const int marks = FMarks;
        xcb_send_event(program, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, reinterpret_cast<const char *>(&mark));
        xcb_flush(program);
        EXPECT_TRUE(FMarked.wait_for(lock, std::chrono::seconds(20), [&] { return FMarks > marks; }));
        return FRequests;
    }

private:
    void Serve() {
        while (xcb_generic_event_t *event = xcb_wait_for_event(FConnection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
                if (message->type == FStop) {
                    std::free(event);
                    return;
                }
                if (message->type == FRequest) {
                    {
                        std::lock_guard lock(FMutex);
                        ++FRequests;
                    }
                    if (FMood != TWmMood::Silent)
                        SetCardinals(FConnection, message->window, FExtents, FMood == TWmMood::Nothing ? kNothing : kFrame);
                } else if (message->type == FMark) {
                    std::lock_guard lock(FMutex);
                    ++FMarks;
                    FMarked.notify_all();
                }
            }
            std::free(event);
        }
    }

    const TWmMood FMood;
    xcb_connection_t *FConnection = nullptr;
    xcb_window_t FRoot = XCB_NONE;
    xcb_atom_t FRequest = XCB_NONE, FExtents = XCB_NONE, FMark = XCB_NONE, FStop = XCB_NONE;
    std::mutex FMutex;
    std::condition_variable FMarked;
    int FRequests = 0, FMarks = 0;
    std::thread FThread;
};

// The program's connection and an unmapped top-level window of it at (40, 30),
// 200 by 100; mapped, one the window manager does not manage.
struct TProgram {
    explicit TProgram(const std::string &display, bool mapped = false)
        : connection(xcb_connect(display.c_str(), nullptr)) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 40, 30, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mapped ? XCB_CW_OVERRIDE_REDIRECT : 0,
                          mapped ? &overrideRedirect : nullptr);
        if (mapped) xcb_map_window(connection, window);
        xcb_flush(connection);
    }
    ~TProgram() { xcb_disconnect(connection); }
    xcb_connection_t *connection;
    xcb_window_t window;
};

#define START_XVFB(xvfb)                                                       \
    TXvfb xvfb;                                                                \
    if ((xvfb).Display().empty()) GTEST_SKIP() << "Xvfb could not be started"
}  // namespace

// Asked for the frame of a window not yet mapped, the desktop asks the window
// manager that announces frames and waits for its answer, a bounded while.
TEST(X11Desktop, TheFrameIsWaitedForFromAWindowManagerThatAnnouncesIt) {
    START_XVFB(xvfb);
    struct Case {
        const char *name;
        TWmMood mood;
        std::vector<uint32_t> preset;  // what the window manager has told already
        bool mapped;
        bool found;
        int requests;
    } cases[] = {
        {"answers", TWmMood::Answers, {}, false, true, 1},
        {"told already", TWmMood::Answers, kFrame, false, true, 0},
        {"silent", TWmMood::Silent, {}, false, false, 1},
        {"unannounced", TWmMood::Unannounced, {}, false, false, 0},
        // Mutter's answer for a window it will frame with a title bar: none told.
        {"a frame of nothing for an unmapped window", TWmMood::Nothing, {}, false, false, 1},
        {"a frame of nothing told already, unmapped", TWmMood::Answers, kNothing, false, true, 1},
        {"a frame of nothing of a mapped window", TWmMood::Nothing, kNothing, true, true, 0},
    };
    for (const Case &c : cases) {
        TFakeWm wm(xvfb.Display(), c.mood);
        TProgram program(xvfb.Display(), c.mapped);
        if (!c.preset.empty())
            SetCardinals(program.connection, program.window, Atom(program.connection, "_NET_FRAME_EXTENTS"), c.preset);
        auto desktop = CreateX11Desktop(program.connection, xvfb.Display());
        ASSERT_TRUE(desktop) << c.name;
        TFrameExtents extents;
        const auto started = TClock::now();
        EXPECT_EQ(desktop->GetFrameExtents(program.window, extents), c.found) << c.name;
        const auto took = TClock::now() - started;
        EXPECT_EQ(wm.Requests(program.connection), c.requests) << c.name;
        if (c.found && c.mapped) {
            EXPECT_EQ(std::vector<int>({extents.left, extents.right, extents.top, extents.bottom}),
                      std::vector<int>(kNothing.begin(), kNothing.end()))
                << c.name;
        } else if (c.found) {
            EXPECT_EQ(std::vector<int>({extents.left, extents.right, extents.top, extents.bottom}),
                      std::vector<int>(kFrame.begin(), kFrame.end()))
                << c.name;
            // The window's outer rectangle takes in the same frame.
            TScreenRect rect;
            ASSERT_TRUE(desktop->GetWindowRect(program.window, rect)) << c.name;
            EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.width, rect.height}),
                      std::vector<int>({40 - 3, 30 - 24, 200 + 3 + 5, 100 + 24 + 7}))
                << c.name;
        }
        if (c.mood == TWmMood::Silent) {
            EXPECT_GE(took, std::chrono::milliseconds(250)) << "the wait gave up before its time";
            EXPECT_LT(took, std::chrono::seconds(5)) << "the wait has no end";
        }
    }
    // A window that is not there has no frame, and no one is asked for it.
    TFakeWm wm(xvfb.Display(), TWmMood::Answers);
    TProgram program(xvfb.Display());
    auto desktop = CreateX11Desktop(program.connection, xvfb.Display());
    ASSERT_TRUE(desktop);
    TFrameExtents extents;
    EXPECT_FALSE(desktop->GetFrameExtents(0, extents));
    EXPECT_FALSE(desktop->GetFrameExtents(program.window + 1000, extents));
}

// The watch itself: a change heard is a new value of the property waited for,
// made after the watch began; a window that goes ends the wait.
TEST(XcbPropertyWatch, OnlyANewValueOfTheWatchedWindowsPropertyEndsTheWait) {
    START_XVFB(xvfb);
    TProgram program(xvfb.Display());
    xcb_connection_t *c = program.connection;
    const xcb_atom_t awaited = Atom(c, "_NET_FRAME_EXTENTS"), other = Atom(c, "_NET_WM_DESKTOP");
    auto watch = TXcbPropertyWatch::Open(xvfb.Display().c_str());
    ASSERT_TRUE(watch);
    const auto soon = [] { return TClock::now() + std::chrono::milliseconds(100); };
    const auto long_ = [] { return TClock::now() + std::chrono::seconds(30); };

    // Set while it is waited for, from another thread.
    ASSERT_TRUE(watch->Watch(program.window));
    std::thread setter([&] { SetCardinals(c, program.window, awaited, kFrame); });
    EXPECT_TRUE(watch->WaitForValue(awaited, long_()));
    setter.join();

    // Another property, or the property deleted.
    ASSERT_TRUE(watch->Watch(program.window));
    SetCardinals(c, program.window, other, {1});
    xcb_delete_property(c, program.window, awaited);
    Sync(c);
    EXPECT_FALSE(watch->WaitForValue(awaited, soon()));

    // A value set during an earlier watch is no news of a later one, even
    // where it is read only with the answer that began the later one.
    SetCardinals(c, program.window, awaited, kFrame);
    watch->Unwatch();
    ASSERT_TRUE(watch->Watch(program.window));
    EXPECT_FALSE(watch->WaitForValue(awaited, soon()));

    // A window that goes ends the wait at once.
    ASSERT_TRUE(watch->Watch(program.window));
    std::thread destroyer([&] {
        xcb_destroy_window(c, program.window);
        Sync(c);
    });
    const auto started = TClock::now();
    EXPECT_FALSE(watch->WaitForValue(awaited, long_()));
    EXPECT_LT(TClock::now() - started, std::chrono::seconds(15)) << "the wait outlived its window";
    destroyer.join();
    EXPECT_FALSE(watch->Watch(program.window)) << "a window that is not there is not watched";
}
