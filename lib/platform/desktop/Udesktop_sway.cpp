// The foreground window as a tiling window manager tells it over its IPC socket:
// sway (natively on Wayland, where no other program's window can be seen, and
// under XWayland, which sees only X windows) and i3 on X11. The windows are the
// manager's containers, named by their ids; the rest of the queries come from
// the desktop the program runs on.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QObject>
#include <QScreen>
#include <memory>
#include <optional>

#include "Udesktop.h"
#include "Udesktopdecorator.h"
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

class TSwayDesktop : public TDesktopDecorator {
public:
    TSwayDesktop(std::string socketPath, TWmIpcDialect dialect, std::unique_ptr<TDesktop> rest)
        : TDesktopDecorator(std::move(rest)), FSocket(std::move(socketPath)), FDialect(dialect) {}

    void BeginMoment() override {
        FInMoment = true;
        FTree.reset();
        FRest->BeginMoment();
    }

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

    // Whether another window took the foreground is asked anew: the moment's
    // tree may predate the splash. The focus it gives makes that tree stale.
    void SetForegroundWindow(TNativeWindow window) override {
        if (FFromRest) return FRest->SetForegroundWindow(window);
        FTree.reset();
        if (!window || GetForegroundWindow() == window || FFromRest) return;
        WmIpcRequest(FSocket, kWmIpcRunCommand, "[con_id=" + std::to_string(window) + "] focus", kTimeoutMs);
        FTree.reset();
    }

    // The manager sees every window.
    bool ForegroundMayBeHidden() override { return FFromRest && FRest->ForegroundMayBeHidden(); }

    // The manager knows which of its containers fills an output (or all of them),
    // also a native Wayland window's. A workspace, focused when it holds no
    // window, says it fills its output too: it is no window.
    bool IsFullScreen(TNativeWindow window) override {
        if (FFromRest) return FRest->IsFullScreen(window);
        if (!window) return false;
        const auto node = Find([window](const QJsonObject &n) {
            return TNativeWindow(n.value(u"id").toInteger()) == window;
        });
        if (!node) return false;
        const QString type = node->value(u"type").toString();
        return (type == u"con" || type == u"floating_con") && node->value(u"fullscreen_mode").toInt() != 0;
    }

private:
    // One GET_TREE: the root, or nothing when the manager did not answer it.
    struct TTree {
        std::optional<QJsonObject> root;
    };

    template <class Match>
    std::optional<QJsonObject> Find(const Match &match) {
        const TTree &tree = Tree();
        FAnswered = tree.root.has_value();
        if (!FAnswered) return std::nullopt;
        return FindNode(*tree.root, match);
    }

    // The moment's tree, read at its first query; a manager that did not answer
    // is not asked again in the same moment, which would stall it once a query.
    const TTree &Tree() {
        if (FTree && FInMoment) return *FTree;
        FTree = std::make_unique<TTree>(ReadTree());
        // The moment ends with the turn of the event loop it began in; where
        // there is no event loop to tell, each query reads its own tree.
        if (FInMoment && QCoreApplication::instance())
            QMetaObject::invokeMethod(FTurn.get(), [this] { EndMoment(); }, Qt::QueuedConnection);
        else
            FInMoment = false;
        return *FTree;
    }

    void EndMoment() {
        FInMoment = false;
        FTree.reset();
    }

    TTree ReadTree() const {
        const auto tree = WmIpcRequest(FSocket, kWmIpcGetTree, {}, kTimeoutMs);
        QJsonParseError error{};
        const QJsonDocument doc =
            tree ? QJsonDocument::fromJson(QByteArray::fromStdString(*tree), &error) : QJsonDocument();
        if (!tree || error.error != QJsonParseError::NoError || !doc.isObject()) return {};
        return {doc.object()};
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
    bool FAnswered = false;
    bool FFromRest = false;  // the last foreground came from FRest
    // The tree of the moment begun by BeginMoment(), once a query read it.
    std::unique_ptr<TTree> FTree;
    bool FInMoment = false;
    // Ends the moment from the event loop; its going drops an end not yet run.
    const std::unique_ptr<QObject> FTurn = std::make_unique<QObject>();
};
}  // namespace

std::unique_ptr<TDesktop> CreateWmIpcDesktop(std::string socketPath, TWmIpcDialect dialect,
                                             std::unique_ptr<TDesktop> rest) {
    return std::make_unique<TSwayDesktop>(std::move(socketPath), dialect, std::move(rest));
}
