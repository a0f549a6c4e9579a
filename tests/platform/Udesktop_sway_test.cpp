// The foreground window from a tiling window manager's IPC socket, against a
// small manager of the test's own on a real socket: it answers GET_TREE with the
// tree it is given, counts those requests and keeps the commands it is sent.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BlankDesktop.h"
#include "TestSupport.h"
#include "Udesktop.h"
#include "Uwmipc.h"

namespace {
// What the program's own desktop would say; the IPC desktop passes these on.
class TRestDesktop : public TBlankDesktop {
public:
    TNativeWindow GetForegroundWindow() override { return 42; }
    bool GetWindowRect(TNativeWindow window, TScreenRect &rect) override {
        rect = {1, 2, 3, 4};
        return window == 42;
    }
    void SetForegroundWindow(TNativeWindow window) override { handedBack = window; }
    TNativeWindow handedBack = 0;
    bool ForegroundMayBeHidden() override { return true; }
    bool IsFullScreen(TNativeWindow window) override { return window == 42; }
    bool MinimisesBeforeMap() override { return false; }
};

// Silent reads the request but never replies; Garbles sends a reply whose opening mark is wrong.
enum class TManagerMood { Answers, Silent, Garbles };

class TFakeManager {
public:
    TFakeManager(const std::string &path, std::string tree, TManagerMood mood = TManagerMood::Answers)
        : FTree(std::move(tree)), FMood(mood) {
        FListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(FListener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(FListener, 8), 0);
        FThread = std::thread([this] { Serve(); });
    }
    ~TFakeManager() {
        FStop = true;
        ::shutdown(FListener, SHUT_RDWR);
        FThread.join();
        ::close(FListener);
    }
    std::vector<std::string> Commands() {
        std::lock_guard lock(FMutex);
        return FCommands;
    }
    // What the next GET_TREE is answered with: the desktop changed.
    void SetTree(std::string tree) {
        std::lock_guard lock(FMutex);
        FTree = std::move(tree);
    }
    int Trees() const { return FTrees; }

private:
    void Serve() {
        while (!FStop) {
            const int fd = ::accept(FListener, nullptr, nullptr);
            if (fd < 0) return;
            char head[14];
            if (Read(fd, head, sizeof head)) {
                uint32_t size = 0, type = 0;
                std::memcpy(&size, head + 6, 4);
                std::memcpy(&type, head + 10, 4);
                std::string payload(size, '\0');
                if (Read(fd, payload.data(), size)) Answer(fd, type, payload);
            }
            ::close(fd);
        }
    }
    void Answer(int fd, uint32_t type, const std::string &payload) {
        if (type == kWmIpcGetTree) ++FTrees;
        if (FMood == TManagerMood::Silent) {
            while (!FStop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        std::string reply = "[{\"success\":true}]";
        {
            std::lock_guard lock(FMutex);
            if (type == kWmIpcGetTree) reply = FTree;
            if (type == kWmIpcRunCommand) FCommands.push_back(payload);
        }
        std::string message = FMood == TManagerMood::Garbles ? "i3-ipX" : "i3-ipc";
        const uint32_t header[2] = {uint32_t(reply.size()), type};
        message.append(reinterpret_cast<const char *>(header), sizeof header);
        message += reply;
        (void)::write(fd, message.data(), message.size());
    }
    static bool Read(int fd, char *data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::read(fd, data, size);
            if (n <= 0) return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    std::string FTree;
    const TManagerMood FMood;
    std::atomic<int> FTrees{0};
    int FListener = -1;
    // Set by the destructor while the server thread reads it, hence atomic.
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::mutex FMutex;
    std::vector<std::string> FCommands;
};

// A workspace with a tiled terminal and, focused, a floating editor with a
// 24-pixel title bar: sway leaves it out of "rect", i3 counts it in. The editor
// fills its output; the workspace says it does, as sway's and i3's always do.
const char *const kTree = R"({"id":1,"type":"root","focused":false,"rect":{"x":0,"y":0,"width":1024,"height":768},
  "nodes":[{"id":3,"type":"output","focused":false,"rect":{"x":0,"y":0,"width":1024,"height":768},
    "nodes":[{"id":4,"type":"workspace","focused":false,"fullscreen_mode":1,"rect":{"x":0,"y":0,"width":1024,"height":768},
      "nodes":[{"id":7,"type":"con","focused":false,"rect":{"x":0,"y":24,"width":1024,"height":744},"fullscreen_mode":0,
                "deco_rect":{"x":0,"y":0,"width":1024,"height":24},"nodes":[]}],
      "floating_nodes":[{"id":9,"type":"floating_con","focused":true,"fullscreen_mode":1,
                "rect":{"x":100,"y":124,"width":400,"height":300},
                "deco_rect":{"x":0,"y":0,"width":400,"height":24},"nodes":[]}]}]}]})";

// The same desktop a moment later: the terminal took the focus, the editor left full screen.
std::string TerminalFocused() {
    std::string tree = kTree;
    for (auto [from, to] : {std::pair<std::string, std::string>{R"("id":7,"type":"con","focused":false)",
                                                                R"("id":7,"type":"con","focused":true)"},
                            {R"("focused":true,"fullscreen_mode":1)", R"("focused":false,"fullscreen_mode":0)"}}) {
        const size_t at = tree.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) tree.replace(at, from.size(), to);
    }
    return tree;
}

// The desktop made here owns the one beneath it.
std::unique_ptr<TDesktop> Desktop(const std::string &socket, TWmIpcDialect dialect) {
    return CreateWmIpcDesktop(socket, dialect, std::make_unique<TRestDesktop>());
}
}  // namespace

TEST(WmIpcDesktop, TheFocusedWindowAndItsOuterRectangleComeFromTheTree) {
    TempDir dir;
    TFakeManager manager(dir.File("ipc"), kTree);
    struct Case {
        TWmIpcDialect dialect;
        TScreenRect want;
    } cases[] = {
        {TWmIpcDialect::Sway, {100, 100, 400, 324}},  // the title bar above "rect" is added
        {TWmIpcDialect::I3, {100, 124, 400, 300}},    // "rect" holds it already
    };
    for (const Case &c : cases) {
        auto desktop = Desktop(dir.File("ipc"), c.dialect);
        const TNativeWindow focused = desktop->GetForegroundWindow();
        EXPECT_EQ(focused, 9u);
        TScreenRect rect;
        ASSERT_TRUE(desktop->GetWindowRect(focused, rect));
        EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.width, rect.height}),
                  std::vector<int>({c.want.left, c.want.top, c.want.width, c.want.height}));
        EXPECT_FALSE(desktop->ForegroundMayBeHidden()) << "the manager answered";
        // Any window of the tree, not only the focused one; none that is not in it.
        ASSERT_TRUE(desktop->GetWindowRect(7, rect));
        EXPECT_EQ(rect.width, 1024);
        EXPECT_FALSE(desktop->GetWindowRect(12, rect));
        EXPECT_FALSE(desktop->GetWindowRect(0, rect));
        // Full screen as the manager says, for a native Wayland window too.
        EXPECT_TRUE(desktop->IsFullScreen(9));
        EXPECT_FALSE(desktop->IsFullScreen(7));
        EXPECT_FALSE(desktop->IsFullScreen(12));
        EXPECT_FALSE(desktop->IsFullScreen(0));
        EXPECT_FALSE(desktop->IsFullScreen(4)) << "a workspace with the focus, holding no window";
        // The rest is the desktop's beneath.
        EXPECT_EQ(desktop->GetOpacityBlending(), TOpacityBlending::PaintedAlpha);
    }
}

TEST(WmIpcDesktop, TheForegroundIsHandedBackOnlyWhenAnotherWindowTookIt) {
    TempDir dir;
    TFakeManager manager(dir.File("ipc"), kTree);
    auto desktop = Desktop(dir.File("ipc"), TWmIpcDialect::Sway);
    // Neither call may send a command: 9 has the focus in the tree already, and 0 is no window.
    desktop->SetForegroundWindow(9);  // still focused
    desktop->SetForegroundWindow(0);
    EXPECT_TRUE(manager.Commands().empty());
    desktop->SetForegroundWindow(7);
    // The command picks the window by its id in the tree.
    EXPECT_EQ(manager.Commands(), std::vector<std::string>{"[con_id=7] focus"});
}

// Without the manager's answer the desktop beneath tells the foreground.
TEST(WmIpcDesktop, AManagerThatIsGoneStallsOrGarblesLeavesTheForegroundToTheDesktopBeneath) {
    TempDir dir;
    TFakeManager silent(dir.File("silent"), kTree, TManagerMood::Silent);
    TFakeManager garbling(dir.File("garbling"), kTree, TManagerMood::Garbles);
    // The message is well formed here, but the JSON in it breaks off.
    TFakeManager broken(dir.File("broken"), "{\"nodes\": [");
    // No socket exists under "none", so connecting itself fails.
    for (const char *name : {"none", "silent", "garbling", "broken"}) {
        auto rest = std::make_unique<TRestDesktop>();
        // Taken before the move; it stays valid as long as the desktop that then owns the object.
        TRestDesktop *beneath = rest.get();
        auto desktop = CreateWmIpcDesktop(dir.File(name), TWmIpcDialect::Sway, std::move(rest));
        // The limit covers the first question, which in the silent case waits for a reply that
        // never comes.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(desktop->GetForegroundWindow(), 42u) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2))
            << name << ": a stalled manager stalls the program";
        TScreenRect rect;
        EXPECT_TRUE(desktop->GetWindowRect(42, rect)) << name;
        // The width comes from the fixed rectangle {1, 2, 3, 4} of the desktop beneath.
        EXPECT_EQ(rect.width, 3) << name;
        EXPECT_TRUE(desktop->IsFullScreen(42)) << name;
        EXPECT_TRUE(desktop->ForegroundMayBeHidden()) << name;
        desktop->SetForegroundWindow(42);
        // Without a tree to look in, the request goes on to the desktop beneath, which recorded
        // the window.
        EXPECT_EQ(beneath->handedBack, 42u) << name;
    }
}

// A splash asks for the foreground, its rectangle and full screen: one tree
// answers them all, and they agree although the desktop changes meanwhile.
TEST(WmIpcDesktop, OneTreeAnswersEveryQueryOfAMoment) {
    TempDir dir;
    TFakeManager manager(dir.File("ipc"), kTree);
    auto desktop = Desktop(dir.File("ipc"), TWmIpcDialect::Sway);
    desktop->BeginMoment();
    EXPECT_EQ(desktop->GetForegroundWindow(), 9u);
    manager.SetTree(TerminalFocused());
    TScreenRect rect;
    EXPECT_TRUE(desktop->GetWindowRect(9, rect));
    EXPECT_TRUE(desktop->GetWindowRect(7, rect));
    EXPECT_TRUE(desktop->IsFullScreen(9));
    EXPECT_EQ(desktop->GetForegroundWindow(), 9u);
    EXPECT_EQ(manager.Trees(), 1);

    // The next moment looks again.
    desktop->BeginMoment();
    EXPECT_EQ(desktop->GetForegroundWindow(), 7u);
    EXPECT_FALSE(desktop->IsFullScreen(9));
    EXPECT_EQ(manager.Trees(), 2);

    // A moment ends with its turn of the event loop, begun anew or not; after
    // it, and without any moment, each query reads a tree of its own.
    QCoreApplication::processEvents();
    manager.SetTree(kTree);
    EXPECT_EQ(desktop->GetForegroundWindow(), 9u);
    EXPECT_TRUE(desktop->IsFullScreen(9));
    EXPECT_EQ(manager.Trees(), 4);
    auto fresh = Desktop(dir.File("ipc"), TWmIpcDialect::Sway);
    fresh->GetForegroundWindow();
    fresh->IsFullScreen(9);
    EXPECT_EQ(manager.Trees(), 6);
}

// Handing the foreground back looks at the desktop as it is now: the splash may
// have taken the focus since the moment's tree was read.
TEST(WmIpcDesktop, TheForegroundIsHandedBackByTheTreeOfNowNotTheMoments) {
    TempDir dir;
    TFakeManager manager(dir.File("ipc"), kTree);
    auto desktop = Desktop(dir.File("ipc"), TWmIpcDialect::Sway);
    desktop->BeginMoment();
    const TNativeWindow foreground = desktop->GetForegroundWindow();
    EXPECT_EQ(foreground, 9u);
    manager.SetTree(TerminalFocused());
    desktop->SetForegroundWindow(foreground);
    EXPECT_EQ(manager.Commands(), std::vector<std::string>{"[con_id=9] focus"});
    // The focus it gave leaves no tree of before it to answer from.
    const int trees = manager.Trees();
    manager.SetTree(kTree);
    EXPECT_EQ(desktop->GetForegroundWindow(), 9u);
    EXPECT_EQ(manager.Trees(), trees + 1);
}

// A manager that answers nothing useful is asked once a moment, not once a query.
TEST(WmIpcDesktop, AManagerThatFailsIsAskedOnceAMoment) {
    TempDir dir;
    TFakeManager garbling(dir.File("garbling"), kTree, TManagerMood::Garbles);
    auto desktop = Desktop(dir.File("garbling"), TWmIpcDialect::Sway);
    desktop->BeginMoment();
    EXPECT_EQ(desktop->GetForegroundWindow(), 42u);
    EXPECT_EQ(desktop->GetForegroundWindow(), 42u);
    EXPECT_FALSE(desktop->IsFullScreen(9));
    EXPECT_EQ(garbling.Trees(), 1);
}
