// Whether the focused window is a native Wayland window filling a monitor, as
// GNOME Shell's org.gnome.Shell.Introspect tells it: the X server of an X client
// in a GNOME Wayland session sees only Mutter's stand-in then. The shell answers
// GetWindows only for the desktop portal's backends, or for everyone while it is
// in unsafe mode; elsewhere it says "access denied", and the program then keeps
// to what X11 tells. Whether it answers is learned asynchronously (at the start,
// whenever the shell comes, and at each look while it refuses, for the look
// after); only then does a look ask it, once a moment, waiting for it a bounded
// while, as the IPC of a tiling window manager is asked.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QSize>
#include <QSizeF>
#include <QTimer>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>

#include "Udesktop.h"
#include "Udesktopdecorator.h"

namespace {
const QString kService = QStringLiteral("org.gnome.Shell.Introspect");
const QString kPath = QStringLiteral("/org/gnome/Shell/Introspect");
const QString kInterface = QStringLiteral("org.gnome.Shell.Introspect");
// A splash is made within a frame; a shell that takes longer is not waited for.
constexpr int kTimeoutMs = 250;
// Mutter's client types.
constexpr uint kWaylandClient = 0;

// The focused window of a GetWindows answer (a{ta{sv}}): whether it is a native
// Wayland window, and its frame's size in logical pixels.
struct TFocused {
    bool wayland = false;
    QSize size;
};

std::optional<TFocused> FocusedOf(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant first = reply.arguments().constFirst();
    if (!first.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument windows = first.value<QDBusArgument>();
    if (windows.currentType() != QDBusArgument::MapType) return std::nullopt;
    std::optional<TFocused> focused;
    windows.beginMap();
    while (!windows.atEnd()) {
        quint64 id = 0;
        QVariantMap properties;
        windows.beginMapEntry();
        windows >> id >> properties;
        windows.endMapEntry();
        if (!properties.value(QStringLiteral("has-focus")).toBool()) continue;
        focused =
            TFocused{properties.value(QStringLiteral("client-type")).toUInt() == kWaylandClient,
                     QSize(properties.value(QStringLiteral("width")).toInt(),
                           properties.value(QStringLiteral("height")).toInt())};
    }
    windows.endMap();
    return focused ? focused : TFocused{};
}

bool Refused(const QDBusMessage &reply) {
    return reply.type() == QDBusMessage::ErrorMessage &&
           reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
}

// Whether size is that of a screen, counted in the X pixels the shell's logical
// pixels are on its XWayland.
bool FillsAScreen(const QSize &size) {
    if (size.isEmpty()) return false;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QSize pixels =
            (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
        if (pixels == size) return true;
    }
    return false;
}

class TGnomeShellDesktop : public TDesktopDecorator {
public:
    TGnomeShellDesktop(std::unique_ptr<TDesktop> rest, std::string busAddress)
        : TDesktopDecorator(std::move(rest)), FBusAddress(std::move(busAddress)), FBusName(QStringLiteral("halvorix-gnome-shell-%1").arg(quintptr(this))) {
        // The bus once the loop runs: connecting takes a while, and nothing here
        // may wait for the shell before it has said that it answers.
        QTimer::singleShot(0, FContext.get(), [this] { Connect(); });
    }

    ~TGnomeShellDesktop() override {
        FContext.reset();
        FWatcher.reset();
        FBus.reset();
        if (!FBusAddress.empty()) QDBusConnection::disconnectFromBus(FBusName);
    }

    void BeginMoment() override {
        FInMoment = true;
        FMoment.reset();
        FRest->BeginMoment();
    }


    // What X11 says of an X window; a native window the X server cannot see is
    // full screen when the shell has it focused at a monitor's size.
    bool IsFullScreen(TNativeWindow window) override {
        if (FRest->IsFullScreen(window)) return true;
        const std::optional<TFocused> focused = Focused();
        return focused && focused->wayland && FillsAScreen(focused->size);
    }

private:
    void Connect() {
        FBus = std::make_unique<QDBusConnection>(
            FBusAddress.empty()
                ? QDBusConnection::sessionBus()
                : QDBusConnection::connectToBus(QString::fromStdString(FBusAddress), FBusName));
        if (!FBus->isConnected()) return;
        FWatcher = std::make_unique<QDBusServiceWatcher>(kService, *FBus);
        QObject::connect(FWatcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, FContext.get(),
                         [this](const QString &, const QString &, const QString &owner) {
                             FAnswers = false;
                             FPresent = !owner.isEmpty();
                             Probe();
                         });
        FPresent = true;  // not known yet: the first question tells
        Probe();
    }

    QDBusMessage Question() const {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                              QStringLiteral("GetWindows"));
        // Asking must not start a shell.
        message.setAutoStartService(false);
        return message;
    }

    // Learns whether the shell answers, without waiting for it.
    void Probe() {
        if (!FBus || !FPresent || FProbing) return;
        FProbing = true;
        auto *call =
            new QDBusPendingCallWatcher(FBus->asyncCall(Question(), kTimeoutMs), FContext.get());
        QObject::connect(
            call, &QDBusPendingCallWatcher::finished, FContext.get(),
            [this](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                FProbing = false;
                const QDBusMessage reply = done->reply();
                FAnswers = reply.type() == QDBusMessage::ReplyMessage;
                // Gone or not there at all: asked again when it comes.
                if (reply.type() == QDBusMessage::ErrorMessage && !Refused(reply) &&
                    reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.NoReply"))
                    FPresent = false;
            });
    }

    // The focused window, asked once a moment, and only of a shell that answers.
    std::optional<TFocused> Focused() {
        if (!FAnswers) {
            Probe();  // for the next look
            return std::nullopt;
        }
        if (FMoment && FInMoment) return *FMoment;
        const QDBusMessage reply = FBus->call(Question(), QDBus::Block, kTimeoutMs);
        if (Refused(reply)) FAnswers = false;  // unsafe mode ended
        FMoment = FocusedOf(reply);
        // The moment ends with the turn of the event loop it began in.
        if (FInMoment && QCoreApplication::instance())
            QMetaObject::invokeMethod(
                FContext.get(), [this] { EndMoment(); }, Qt::QueuedConnection);
        else
            FInMoment = false;
        return *FMoment;
    }

    void EndMoment() {
        FInMoment = false;
        FMoment.reset();
    }

    const std::string FBusAddress;
    const QString FBusName;  // the connection's, for a bus of its own
    std::unique_ptr<QDBusConnection> FBus;
    std::unique_ptr<QDBusServiceWatcher> FWatcher;
    bool FPresent = false;  // the shell may be on the bus
    bool FAnswers = false;  // it answered the last question (it is in unsafe mode, or lets us ask)
    bool FProbing = false;
    // The moment's answer, once a look asked for it.
    std::optional<std::optional<TFocused>> FMoment;
    bool FInMoment = false;
    // The answers arrive here; its going drops those still on their way.
    std::unique_ptr<QObject> FContext = std::make_unique<QObject>();
};
}  // namespace

std::unique_ptr<TDesktop> CreateGnomeShellDesktop(std::unique_ptr<TDesktop> rest,
                                                  const std::string &busAddress) {
    return std::make_unique<TGnomeShellDesktop>(std::move(rest), busAddress);
}
