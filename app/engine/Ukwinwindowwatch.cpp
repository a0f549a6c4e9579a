#include "Ukwinwindowwatch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QVariant>
#include <cmath>

#include "Ufilesystem.h"

namespace {
const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kScriptingPath = QStringLiteral("/Scripting");
const QString kScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString kScriptInterface = QStringLiteral("org.kde.kwin.Script");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// An unload at the end waits no longer than this for KWin.
constexpr int kUnloadTimeoutMs = 500;
// Reports beyond these are no window's.
constexpr int kMaxNameLength = 256;
constexpr double kMaxCoordinate = 1e7;

// The script KWin runs, with the program's rights there: nothing in it comes
// from outside but the program's own unique bus name, checked to be one.
// callDBus takes at most nine arguments after the method, so the rectangles
// travel as lists. KWin 5 names the active window activeClient.
const char *const kScript = R"(// Tells Halvorix which window the user works in, whether it is full screen and
// where its frame is, each time one of these changes.
(function () {
    const service = "@SERVICE@";
    const path = "/org/halvorix/ActiveWindow";
    const iface = "org.halvorix.ActiveWindow";
    let followed = null;

    function report() {
        const w = followed;
        if (!w) {
            callDBus(service, path, iface, "Active", "", false, [], "", []);
            return;
        }
        const g = w.frameGeometry;
        const output = w.output;
        const area = output ? output.geometry : workspace.clientArea(KWin.FullScreenArea, w);
        callDBus(service, path, iface, "Active", String(w.internalId), w.fullScreen === true,
                 [g.x, g.y, g.width, g.height], output ? String(output.name) : "",
                 [area.x, area.y, area.width, area.height]);
    }

    function follow(w) {
        if (followed) {
            try {
                followed.fullScreenChanged.disconnect(report);
                followed.frameGeometryChanged.disconnect(report);
                if (followed.outputChanged) followed.outputChanged.disconnect(report);
            } catch (e) {
                // a window that is gone has nothing left to disconnect
            }
        }
        followed = w ? w : null;
        if (followed) {
            followed.fullScreenChanged.connect(report);
            followed.frameGeometryChanged.connect(report);
            if (followed.outputChanged) followed.outputChanged.connect(report);
        }
        report();
    }

    if (workspace.windowActivated) {
        workspace.windowActivated.connect(follow);
        follow(workspace.activeWindow);
    } else {
        workspace.clientActivated.connect(follow);
        follow(workspace.activeClient);
    }
})();
)";

bool IsUniqueName(const QString &name) {
    // Anchored at the very end: "$" would let a trailing line break through.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(":[0-9]{1,10}\\.[0-9]{1,10}")));
    return pattern.match(name).hasMatch();
}

// A number of a report: an integer or a finite real of sane size.
bool Number(QVariant value, double &out) {
    if (value.canConvert<QDBusVariant>() && value.typeId() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        out = value.toDouble();
        return std::isfinite(out) && std::fabs(out) <= kMaxCoordinate;
    default:
        return false;
    }
}

bool Rectangle(const QVariantList &values, QRectF &out) {
    double v[4];
    if (values.size() != 4) return false;
    for (int i = 0; i < 4; ++i)
        if (!Number(values[i], v[i])) return false;
    if (v[2] < 0 || v[3] < 0) return false;
    out = QRectF(v[0], v[1], v[2], v[3]);
    return true;
}
}  // namespace

const QString TKWinWindowWatch::ObjectPath = QStringLiteral("/org/halvorix/ActiveWindow");

TKWinWindowWatch::TKWinWindowWatch(TActiveWindowReport &report, QDBusConnection bus, std::string folder,
                                   QObject *parent)
    : QObject(parent), FReport(report), FBus(std::move(bus)), FFolder(std::move(folder)) {
    if (!FBus.isConnected() || FFolder.empty() || !IsUniqueName(FBus.baseService())) return;
    FRegistered = FBus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots);
    if (!FRegistered) return;
    // The unique name is the script's destination and the plugin's name: one
    // per connection, so two programs on one bus never share a script.
    FPlugin = QStringLiteral("halvorix") + QString(FBus.baseService()).replace(u':', u'-').replace(u'.', u'-');
    FWatcher = std::make_unique<QDBusServiceWatcher>(kKWinService, FBus);
    connect(FWatcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) { OwnerChanged(owner); });
    QDBusMessage ask = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetNameOwner"));
    ask.setArguments({kKWinService});
    const int generation = FGeneration;
    auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // No KWin (an error: no owner) leaves today's queries alone.
        if (generation != FGeneration || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        OwnerChanged(reply.arguments().constFirst().toString());
    });
}

TKWinWindowWatch::~TKWinWindowWatch() {
    if (FLoaded && !FOwner.isEmpty()) {
        QDBusMessage unload = QDBusMessage::createMethodCall(FOwner, kScriptingPath, kScriptingInterface,
                                                             QStringLiteral("unloadScript"));
        unload.setArguments({FPlugin});
        FBus.call(unload, QDBus::Block, kUnloadTimeoutMs);
    }
    if (FRegistered) FBus.unregisterObject(ObjectPath);
    if (!FScriptPath.empty()) RemoveFile(FScriptPath);
}

std::string TKWinWindowWatch::DefaultFolder() {
    const std::string runtime = UserRuntimeHome();
    return !runtime.empty() && FolderIsPrivateToUser(runtime) ? runtime + "/halvorix" : std::string();
}

QString TKWinWindowWatch::ScriptFor(const QString &uniqueName) {
    if (!IsUniqueName(uniqueName)) return QString();
    return QString::fromUtf8(kScript).replace(QStringLiteral("@SERVICE@"), uniqueName);
}

void TKWinWindowWatch::OwnerChanged(const QString &owner) {
    if (owner == FOwner) return;
    // Whatever the old KWin said no longer holds, also an answer on its way.
    ++FGeneration;
    FReport.Clear();
    FOwner = IsUniqueName(owner) ? owner : QString();
    FLoaded = FRunning = false;
    if (!FOwner.isEmpty()) Load();
}

void TKWinWindowWatch::Load() {
    if (FScriptPath.empty()) {
        const std::string path = FFolder + "/kwin-" + FPlugin.toStdString() + ".js";
        if (!MakeDirectories(FFolder) || !FolderIsPrivateToUser(FFolder) ||
            !ReplaceFileContents(path, ScriptFor(FBus.baseService()).toStdString(), true))
            return;
        FScriptPath = path;
    }
    // Asked of the owner found, so that the script is the one checked KWin's.
    QDBusMessage load = QDBusMessage::createMethodCall(FOwner, kScriptingPath, kScriptingInterface,
                                                       QStringLiteral("loadScript"));
    load.setArguments({QString::fromStdString(FScriptPath), FPlugin});
    const int generation = FGeneration;
    FLoaded = true;
    auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(load), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (generation != FGeneration) return;
        const QDBusMessage reply = call->reply();
        bool ok = false;
        const int id = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                           ? reply.arguments().constFirst().toInt(&ok)
                           : -1;
        // KWin refused it (or has no scripting): no reports, today's queries.
        if (!ok || id < 0) return;
        Run(id, false);
    });
}

void TKWinWindowWatch::Run(int scriptId, bool olderPath) {
    // KWin 6 puts a loaded script at /Scripting/Script<id>, KWin 5 at /<id>.
    const QString path = (olderPath ? QStringLiteral("/") : QStringLiteral("/Scripting/Script")) +
                         QString::number(scriptId);
    const QDBusMessage run = QDBusMessage::createMethodCall(FOwner, path, kScriptInterface, QStringLiteral("run"));
    const int generation = FGeneration;
    auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(run), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, scriptId, olderPath](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                if (generation != FGeneration) return;
                if (call->reply().type() == QDBusMessage::ReplyMessage)
                    FRunning = true;
                else if (!olderPath)
                    Run(scriptId, true);
            });
}

void TKWinWindowWatch::Active(const QString &id, bool fullScreen, const QVariantList &frame, const QString &output,
                              const QVariantList &outputArea) {
    // Only KWin's script may tell the program where the user works.
    if (!calledFromDBus()) return;
    if (FOwner.isEmpty() || message().service() != FOwner) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only KWin reports the active window"));
        return;
    }
    ++FHeard;
    TReportedWindow window;
    window.id = id;
    window.fullScreen = fullScreen;
    window.output = output;
    if (id.size() > kMaxNameLength || output.size() > kMaxNameLength) {
        FReport.Clear();
        return;
    }
    if (id.isEmpty()) {
        FReport.Set(TReportedWindow{});
        return;
    }
    // A report that does not read as one (another KWin's script?) says nothing.
    if (!Rectangle(frame, window.frame) || !Rectangle(outputArea, window.outputArea)) {
        FReport.Clear();
        return;
    }
    FReport.Set(std::move(window));
}
