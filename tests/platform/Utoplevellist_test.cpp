// The activated window and its full screen from a Wayland compositor's list of
// windows, against a small compositor of the test's own on a real socket, in a
// thread of its own: it offers the list (or not), opens windows with the states
// it is given, changes and closes them, withdraws the list, and goes.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BlankDesktop.h"
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "Udesktop.h"
#include "Utoplevellist.h"
#include "wlr-foreign-toplevel-management-unstable-v1-server.h"

namespace {
constexpr uint32_t kActivated = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
constexpr uint32_t kFullScreen = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN;
constexpr uint32_t kMaximised = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED;

class TTestCompositor {
public:
    // offersList false: a compositor without the list (weston, GNOME's).
    explicit TTestCompositor(bool offersList = true, uint32_t version = 3) {
        FDisplay = wl_display_create();
        const char *socket = wl_display_add_socket_auto(FDisplay);
        EXPECT_NE(socket, nullptr);
        FSocket = socket ? socket : "";
        if (offersList)
            FGlobal = wl_global_create(FDisplay, &zwlr_foreign_toplevel_manager_v1_interface, int(version), this, &Bind);
        FWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        wl_event_loop_add_fd(wl_display_get_event_loop(FDisplay), FWake, WL_EVENT_READABLE, &OnWake, this);
        FThread = std::thread([this] {
            while (!FStop) {
                wl_event_loop_dispatch(wl_display_get_event_loop(FDisplay), -1);
                wl_display_flush_clients(FDisplay);
            }
        });
    }
    ~TTestCompositor() { Go(); }
    const std::string &Socket() const { return FSocket; }

    // A new window with states; its number.
    int Open(const std::vector<uint32_t> &states) {
        int window = 0;
        Run([&] {
            FWindows.push_back(states);
            window = int(FWindows.size()) - 1;
            for (wl_resource *manager : FManagers) Announce(manager, window);
        });
        return window;
    }
    // The window's states, in force once done is sent.
    void Change(int window, const std::vector<uint32_t> &states, bool done = true) {
        Run([&] {
            FWindows[size_t(window)] = states;
            for (const THandle &h : FHandles)
                if (h.window == window) {
                    SendStates(h.resource, states);
                    if (done) zwlr_foreign_toplevel_handle_v1_send_done(h.resource);
                }
        });
    }
    void Close(int window) {
        Run([&] {
            for (const THandle &h : FHandles)
                if (h.window == window) zwlr_foreign_toplevel_handle_v1_send_closed(h.resource);
        });
    }
    // The list is withdrawn.
    void Withdraw() {
        Run([&] {
            wl_global_destroy(FGlobal);
            FGlobal = nullptr;
        });
    }
    // The compositor ends, and every client's connection with it.
    void Go() {
        if (!FThread.joinable()) return;
        Run([&] {
            wl_display_destroy_clients(FDisplay);
            FStop = true;
        });
        FThread.join();
        wl_display_destroy(FDisplay);
        ::close(FWake);
    }
    int Handles() {
        int handles = 0;
        Run([&] { handles = int(FHandles.size()); });
        return handles;
    }

private:
    struct THandle {
        wl_resource *resource;
        int window;
    };

    // Runs job in the compositor's thread; what it sends is on its way when this returns.
    void Run(const std::function<void()> &job) {
        std::promise<void> done;
        {
            std::lock_guard lock(FMutex);
            FJobs.push_back([&] {
                job();
                wl_display_flush_clients(FDisplay);
                done.set_value();
            });
        }
        const uint64_t one = 1;
        EXPECT_EQ(::write(FWake, &one, sizeof one), ssize_t(sizeof one));
        done.get_future().wait();
    }
    static int OnWake(int fd, uint32_t, void *data) {
        auto *self = static_cast<TTestCompositor *>(data);
        uint64_t count = 0;
        EXPECT_EQ(::read(fd, &count, sizeof count), ssize_t(sizeof count));
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard lock(self->FMutex);
            jobs.swap(self->FJobs);
        }
        for (const auto &job : jobs) job();
        return 0;
    }

    static void Bind(wl_client *client, void *data, uint32_t version, uint32_t id) {
        static const struct zwlr_foreign_toplevel_manager_v1_interface impl = {
            [](wl_client *, wl_resource *resource) {
                zwlr_foreign_toplevel_manager_v1_send_finished(resource);
                wl_resource_destroy(resource);
            },
        };
        auto *self = static_cast<TTestCompositor *>(data);
        wl_resource *manager = wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface, int(version), id);
        wl_resource_set_implementation(manager, &impl, self, [](wl_resource *resource) {
            auto *compositor = static_cast<TTestCompositor *>(wl_resource_get_user_data(resource));
            std::erase(compositor->FManagers, resource);
        });
        self->FManagers.push_back(manager);
        for (size_t i = 0; i < self->FWindows.size(); ++i) self->Announce(manager, int(i));
    }

    void Announce(wl_resource *manager, int window) {
        static const struct zwlr_foreign_toplevel_handle_v1_interface impl = {
            [](wl_client *, wl_resource *) {},
            [](wl_client *, wl_resource *) {},
            [](wl_client *, wl_resource *) {},
            [](wl_client *, wl_resource *) {},
            [](wl_client *, wl_resource *, wl_resource *) {},
            [](wl_client *, wl_resource *) {},
            [](wl_client *, wl_resource *, wl_resource *, int32_t, int32_t, int32_t, int32_t) {},
            [](wl_client *, wl_resource *resource) { wl_resource_destroy(resource); },
            [](wl_client *, wl_resource *, wl_resource *) {},
            [](wl_client *, wl_resource *) {},
        };
        wl_resource *handle = wl_resource_create(wl_resource_get_client(manager),
                                                 &zwlr_foreign_toplevel_handle_v1_interface,
                                                 wl_resource_get_version(manager), 0);
        wl_resource_set_implementation(handle, &impl, this, [](wl_resource *resource) {
            auto *compositor = static_cast<TTestCompositor *>(wl_resource_get_user_data(resource));
            std::erase_if(compositor->FHandles, [resource](const THandle &h) { return h.resource == resource; });
        });
        FHandles.push_back({handle, window});
        zwlr_foreign_toplevel_manager_v1_send_toplevel(manager, handle);
        zwlr_foreign_toplevel_handle_v1_send_title(handle, "a window");
        SendStates(handle, FWindows[size_t(window)]);
        zwlr_foreign_toplevel_handle_v1_send_done(handle);
    }

    static void SendStates(wl_resource *handle, const std::vector<uint32_t> &states) {
        wl_array array;
        wl_array_init(&array);
        for (uint32_t state : states) *static_cast<uint32_t *>(wl_array_add(&array, sizeof state)) = state;
        zwlr_foreign_toplevel_handle_v1_send_state(handle, &array);
        wl_array_release(&array);
    }

    wl_display *FDisplay = nullptr;
    wl_global *FGlobal = nullptr;
    std::string FSocket;
    int FWake = -1;
    std::thread FThread;
    std::atomic<bool> FStop = false;
    std::mutex FMutex;
    std::vector<std::function<void()>> FJobs;
    // The compositor thread's own.
    std::vector<std::vector<uint32_t>> FWindows;
    std::vector<wl_resource *> FManagers;
    std::vector<THandle> FHandles;
};

// What the desktop the program runs on would say: an X window 42, full screen,
// when it has the focus.
class TRestDesktop : public TBlankDesktop {
public:
    TNativeWindow GetForegroundWindow() override { return foreground; }
    bool GetWindowRect(TNativeWindow window, TScreenRect &rect) override {
        rect = {1, 2, 3, 4};
        return window == 42;
    }
    void SetForegroundWindow(TNativeWindow window) override { handedBack.push_back(window); }
    bool ForegroundMayBeHidden() override { return true; }
    bool IsFullScreen(TNativeWindow window) override { return window == 42; }

    TNativeWindow foreground = 0;
    std::vector<TNativeWindow> handedBack;
};

class ToplevelList : public ::testing::Test {
protected:
    TempDir FRuntime;
    ScopedEnv FRuntimeEnv{"XDG_RUNTIME_DIR", FRuntime.Path()};
};

}  // namespace

TEST_F(ToplevelList, TheActivatedWindowAndItsFullScreenFollowTheCompositor) {
    TTestCompositor compositor;
    const int video = compositor.Open({kActivated, kFullScreen});
    auto list = TToplevelList::Connect(compositor.Socket());
    ASSERT_NE(list, nullptr);
    // The windows there already are known once connected.
    const uint64_t first = list->Activated();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(list->Lists());
    EXPECT_TRUE(list->IsFullScreen(first));

    // Each change is seen at the next query, without the event loop coming round.
    compositor.Change(video, {kActivated});
    EXPECT_FALSE(list->IsFullScreen(first)) << "left full screen";
    compositor.Change(video, {kActivated, kFullScreen, kMaximised});
    EXPECT_TRUE(list->IsFullScreen(first));
    // A state is in force once the compositor says it is done.
    compositor.Change(video, {kActivated}, false);
    EXPECT_TRUE(list->IsFullScreen(first));
    compositor.Change(video, {kActivated});
    EXPECT_FALSE(list->IsFullScreen(first));

    // Another window takes the focus; the first stays full screen behind it.
    compositor.Change(video, {kFullScreen});
    const int editor = compositor.Open({kActivated});
    const uint64_t second = list->Activated();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_FALSE(list->IsFullScreen(second));
    EXPECT_TRUE(list->IsFullScreen(first));

    // Both say they are activated (two seats): the one activated last counts.
    compositor.Change(video, {kActivated, kFullScreen});
    EXPECT_EQ(list->Activated(), first);
    compositor.Change(editor, {});
    compositor.Change(editor, {kActivated});
    EXPECT_EQ(list->Activated(), second);

    // A window that closes is no longer there, and its id stays its own.
    compositor.Close(video);
    EXPECT_FALSE(list->IsFullScreen(first));
    EXPECT_EQ(list->Activated(), second);
    compositor.Close(editor);
    EXPECT_EQ(list->Activated(), 0u);
    // The closed windows' handles were let go.
    EXPECT_TRUE(WaitFor([&] { return compositor.Handles() == 0; }));
    compositor.Open({kActivated});
    EXPECT_NE(list->Activated(), first);
    EXPECT_NE(list->Activated(), second);
}

// On XWayland the X window with the focus comes first; where X sees none, the
// list's activated window, which is never handed the foreground back nor has a
// rectangle, and the program's own windows are the desktop's.
TEST_F(ToplevelList, TheDesktopAsksTheListOnlyWhereTheDesktopBeneathSeesNoForeground) {
    TTestCompositor compositor;
    const int video = compositor.Open({kActivated, kFullScreen});
    auto owned = std::make_unique<TRestDesktop>();
    TRestDesktop *rest = owned.get();
    auto desktop = CreateToplevelListDesktop(compositor.Socket(), std::move(owned));
    ASSERT_NE(desktop.get(), rest) << "the list was not taken up";
    const TNativeWindow native = desktop->GetForegroundWindow();
    ASSERT_NE(native, 0u);
    EXPECT_TRUE(desktop->IsFullScreen(native));
    TScreenRect rect;
    EXPECT_FALSE(desktop->GetWindowRect(native, rect));
    desktop->SetForegroundWindow(native);
    EXPECT_TRUE(rest->handedBack.empty());
    EXPECT_FALSE(desktop->ForegroundMayBeHidden());
    EXPECT_FALSE(desktop->MinimisesBeforeMap());

    compositor.Change(video, {kActivated});
    EXPECT_FALSE(desktop->IsFullScreen(desktop->GetForegroundWindow()));

    rest->foreground = 42;
    EXPECT_EQ(desktop->GetForegroundWindow(), 42u);
    EXPECT_TRUE(desktop->IsFullScreen(42));
    EXPECT_TRUE(desktop->GetWindowRect(42, rect));
    desktop->SetForegroundWindow(42);
    EXPECT_EQ(rest->handedBack, std::vector<TNativeWindow>{42});
}

// Where the compositor offers no list, or one without full-screen states, or is
// not there, nothing changes: the desktop beneath is the program's desktop.
TEST_F(ToplevelList, WithoutTheListTheDesktopBeneathAnswersAlone) {
    const struct {
        const char *name;
        bool offers;
        uint32_t version;
    } cases[] = {{"no list", false, 3}, {"a list without full screen", true, 1}};
    for (const auto &c : cases) {
        TTestCompositor compositor(c.offers, c.version);
        compositor.Open({kActivated, kFullScreen});
        auto owned = std::make_unique<TRestDesktop>();
        TRestDesktop *rest = owned.get();
        EXPECT_EQ(CreateToplevelListDesktop(compositor.Socket(), std::move(owned)).get(), rest) << c.name;
    }
    auto owned = std::make_unique<TRestDesktop>();
    TRestDesktop *rest = owned.get();
    EXPECT_EQ(CreateToplevelListDesktop("halvorix-no-compositor", std::move(owned)).get(), rest);
    EXPECT_EQ(TToplevelList::Connect(""), nullptr);
}

// The list withdrawn, or the compositor gone, leaves the desktop beneath to
// answer, and nothing of the list is asked for again.
TEST_F(ToplevelList, AListThatGoesLeavesTheDesktopBeneath) {
    for (const bool compositorGoes : {false, true}) {
        TTestCompositor compositor;
        compositor.Open({kActivated, kFullScreen});
        auto desktop = CreateToplevelListDesktop(compositor.Socket(), std::make_unique<TRestDesktop>());
            ASSERT_TRUE(WaitFor([&] { return desktop->GetForegroundWindow() != 0; })) << compositorGoes;
        if (compositorGoes)
            compositor.Go();
        else
            compositor.Withdraw();
        EXPECT_TRUE(WaitFor([&] { return desktop->GetForegroundWindow() == 0; })) << compositorGoes;
        EXPECT_TRUE(desktop->ForegroundMayBeHidden()) << compositorGoes;
        EXPECT_TRUE(desktop->MinimisesBeforeMap()) << compositorGoes;
    }
}
