// The foreground window as a tiling window manager tells it over its IPC socket:
// sway (natively on Wayland, where no other program's window can be seen, and
// under XWayland, which sees only X windows) and i3 on X11. The windows are the
// manager's containers, named by their ids; the rest of the queries come from
// the desktop the program runs on.
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QScreen>
#include <optional>

#include "Udesktop.h"
#include "Uwmipc.h"

namespace {
// A splash is made within a frame; a manager that takes longer is not asked.
constexpr int kTimeoutMs = 250;

QRect RectOf(const QJsonObject &node, const char *name) {
    const QJsonObject r = node.value(QLatin1String(name)).toObject();
    return QRect(r.value(u"x").toInt(), r.value(u"y").toInt(), r.value(u"width").toInt(),
                 r.value(u"height").toInt());
}

// The node of the tree for which match holds, depth first, floating windows too.
template <class Match>
std::optional<QJsonObject> FindNode(const QJsonObject &node, const Match &match) {
    if (match(node)) return node;
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
            if (auto found = FindNode(child.toObject(), match)) return found;
    }
    return std::nullopt;
}

class TSwayDesktop : public TDesktop {
public:
    TSwayDesktop(std::string socketPath, TWmIpcDialect dialect, std::unique_ptr<TDesktop> rest)
        : FSocket(std::move(socketPath)), FDialect(dialect), FRest(std::move(rest)) {}

    // A manager that does not answer (gone, or a stale variable) leaves the
    // foreground to the desktop beneath, as if it were not there.
    TNativeWindow GetForegroundWindow() override {
        const auto focused = Find([](const QJsonObject &node) { return node.value(u"focused").toBool(); });
        FFromRest = !FAnswered;
        if (FFromRest) return FRest->GetForegroundWindow();
        return focused ? TNativeWindow(focused->value(u"id").toInteger()) : 0;
    }

    bool GetWindowRect(TNativeWindow window, TScreenRect &rect) override {
        if (FFromRest) return FRest->GetWindowRect(window, rect);
        if (!window) return false;
        const auto node = Find([window](const QJsonObject &n) {
            return TNativeWindow(n.value(u"id").toInteger()) == window;
        });
        if (!node) return false;
        QRect outer = RectOf(*node, "rect");
        // sway leaves the title bar out of a window's rectangle, i3 keeps it in.
        if (FDialect == TWmIpcDialect::Sway) outer.setTop(outer.top() - RectOf(*node, "deco_rect").height());
        if (FDialect == TWmIpcDialect::Sway && QGuiApplication::platformName().startsWith(u"wayland"))
            outer = ScreenPixels(outer);
        rect = {outer.x(), outer.y(), outer.width(), outer.height()};
        return true;
    }

    void SetForegroundWindow(TNativeWindow window) override {
        if (FFromRest) return FRest->SetForegroundWindow(window);
        if (!window || GetForegroundWindow() == window || FFromRest) return;
        WmIpcRequest(FSocket, kWmIpcRunCommand, "[con_id=" + std::to_string(window) + "] focus", kTimeoutMs);
    }

    // The manager sees every window.
    bool ForegroundMayBeHidden() override { return FFromRest && FRest->ForegroundMayBeHidden(); }
    void SetTaskbarButton(TNativeWindow window, bool shown) override { FRest->SetTaskbarButton(window, shown); }
    void SetShowsNormal(TNativeWindow window) override { FRest->SetShowsNormal(window); }
    bool GetFrameExtents(TNativeWindow window, TFrameExtents &extents) override {
        return FRest->GetFrameExtents(window, extents);
    }
    bool FollowIconic(TNativeWindow window, std::function<void(bool)> changed) override {
        return FRest->FollowIconic(window, std::move(changed));
    }

    // The manager knows which of its containers fills an output (or all of them),
    // also a native Wayland window's.
    bool IsFullScreen(TNativeWindow window) override {
        if (FFromRest) return FRest->IsFullScreen(window);
        if (!window) return false;
        const auto node = Find([window](const QJsonObject &n) {
            return TNativeWindow(n.value(u"id").toInteger()) == window;
        });
        return node && node->value(u"fullscreen_mode").toInt() != 0;
    }
    TOpacityBlending GetOpacityBlending() override { return FRest->GetOpacityBlending(); }

private:
    template <class Match>
    std::optional<QJsonObject> Find(const Match &match) {
        const auto tree = WmIpcRequest(FSocket, kWmIpcGetTree, {}, kTimeoutMs);
        QJsonParseError error{};
        const QJsonDocument doc =
            tree ? QJsonDocument::fromJson(QByteArray::fromStdString(*tree), &error) : QJsonDocument();
        FAnswered = tree && error.error == QJsonParseError::NoError && doc.isObject();
        if (!FAnswered) return std::nullopt;
        return FindNode(doc.object(), match);
    }

    // sway's layout is in logical pixels, which on a scaled output are larger
    // than the screen pixels a splash is placed in.
    static QRect ScreenPixels(const QRect &logical) {
        const QScreen *screen = QGuiApplication::screenAt(logical.center());
        if (!screen) screen = QGuiApplication::primaryScreen();
        const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
        return QRect(qRound(logical.x() * ratio), qRound(logical.y() * ratio),
                     qRound(logical.width() * ratio), qRound(logical.height() * ratio));
    }

    const std::string FSocket;
    const TWmIpcDialect FDialect;
    const std::unique_ptr<TDesktop> FRest;
    bool FAnswered = false;
    bool FFromRest = false;  // the last foreground came from FRest
};
}  // namespace

std::unique_ptr<TDesktop> CreateWmIpcDesktop(std::string socketPath, TWmIpcDialect dialect,
                                             std::unique_ptr<TDesktop> rest) {
    return std::make_unique<TSwayDesktop>(std::move(socketPath), dialect, std::move(rest));
}
