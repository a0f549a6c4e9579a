// KWin's active window over a real session bus of the test's own (a private
// dbus-daemon), with a stand-in for KWin's scripting interface on a connection
// of its own: KWin cannot run here. The script is written privately and loaded
// into whichever KWin owns the name, again after KWin starts anew, and unloaded
// at the end; its reports are heard from KWin's connection alone.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>

#include <array>
#include <memory>

#include "TestSupport.h"
#include "Ufilesystem.h"
#include "Ukwinwindowwatch.h"

namespace {
// KWin's /Scripting and the scripts it loads, on a thread of their own so that
// the watch's last, waiting call reaches them.
class TStandInScripting : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
public:
    QMutex mutex;
    int loads = 0, runs = 0, unloads = 0;
    QString path, plugin, unloaded;

    int Loads() { QMutexLocker lock(&mutex); return loads; }
    int Runs() { QMutexLocker lock(&mutex); return runs; }
    int Unloads() { QMutexLocker lock(&mutex); return unloads; }

public slots:
    int loadScript(const QString &file, const QString &name) {
        QMutexLocker lock(&mutex);
        path = file;
        plugin = name;
        return loads++;
    }
    bool unloadScript(const QString &name) {
        QMutexLocker lock(&mutex);
        ++unloads;
        unloaded = name;
        return true;
    }
};

class TStandInScript : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")
public:
    explicit TStandInScript(TStandInScripting &scripting) : FScripting(scripting) {}
public slots:
    void run() {
        QMutexLocker lock(&FScripting.mutex);
        ++FScripting.runs;
    }

private:
    TStandInScripting &FScripting;
};

// One KWin: the name, /Scripting and the script objects KWin 6 makes.
class TStandInKWin {
public:
    TStandInKWin(const QString &address, const QString &name)
        : FName(name), FBus(QDBusConnection::connectToBus(address, name)) {
        FThread.start();
        scripting.moveToThread(&FThread);
        for (auto &script : FScripts) {
            script = std::make_unique<TStandInScript>(scripting);
            script->moveToThread(&FThread);
        }
        FBus.registerObject("/Scripting", &scripting, QDBusConnection::ExportAllSlots);
        for (size_t i = 0; i < FScripts.size(); ++i)
            FBus.registerObject("/Scripting/Script" + QString::number(i), FScripts[i].get(),
                                QDBusConnection::ExportAllSlots);
        EXPECT_TRUE(FBus.registerService("org.kde.KWin"));
    }
    ~TStandInKWin() {
        FBus.unregisterObject("/Scripting");
        for (size_t i = 0; i < FScripts.size(); ++i) FBus.unregisterObject("/Scripting/Script" + QString::number(i));
        QDBusConnection::disconnectFromBus(FName);
        FThread.quit();
        FThread.wait();
    }
    QDBusConnection &Bus() { return FBus; }
    // Leaves the name, as a KWin that ends, while its connection stays.
    void Leave() { FBus.unregisterService("org.kde.KWin"); }

    TStandInScripting scripting;

private:
    const QString FName;
    QDBusConnection FBus;
    QThread FThread;
    std::array<std::unique_ptr<TStandInScript>, 4> FScripts;
};

QVariant Numbers(std::initializer_list<QVariant> values) { return QVariant::fromValue(QVariantList(values)); }

// A report as KWin's script sends it, from connection from; the call's answer.
QDBusPendingCall Report(QDBusConnection &from, const QString &program, const QVariantList &arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(program, TKWinWindowWatch::ObjectPath,
                                                       "org.halvorix.ActiveWindow", "Active");
    call.setArguments(arguments);
    return from.asyncCall(call);
}

QVariantList Window(const QString &id, bool fullScreen) {
    return {id, fullScreen, Numbers({164, 137.5, 696, 494}), QString("X11-0"), Numbers({0, 0, 1024, 768})};
}

class KWinWindowWatch : public ::testing::Test {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon (scripts/deps.sh test installs it)";
        FDaemon.start(daemon, {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(FDaemon.waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return FDaemon.canReadLine(); }));
        address = QString::fromUtf8(FDaemon.readLine()).trimmed();
        program = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "program"));
        ASSERT_TRUE(program->isConnected());
    }
    void TearDown() override {
        program.reset();
        QDBusConnection::disconnectFromBus("program");
        FDaemon.kill();
        FDaemon.waitForFinished();
    }

    QString address;
    std::unique_ptr<QDBusConnection> program;
    TempDir temp;

private:
    QProcess FDaemon;
};
}  // namespace

TEST_F(KWinWindowWatch, LoadsItsScriptIntoKWinHearsOnlyKWinAndUnloadsIt) {
    auto kwin = std::make_unique<TStandInKWin>(address, "kwin");
    TActiveWindowReport report;
    const std::string folder = temp.File("runtime/halvorix");
    auto watch = std::make_unique<TKWinWindowWatch>(report, *program, folder);
    ASSERT_TRUE(WaitFor([&] { return watch->Running(); }));
    EXPECT_EQ(kwin->scripting.Loads(), 1);
    EXPECT_EQ(kwin->scripting.Runs(), 1);

    // The script file: private to the user, holding the program's own name.
    const std::string path = kwin->scripting.path.toStdString();
    EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
    struct stat file {}, dir {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    ASSERT_EQ(::stat(folder.c_str(), &dir), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.st_mode & 0077, 0u);
    EXPECT_EQ(QString::fromStdString(ReadBytes(path)), TKWinWindowWatch::ScriptFor(program->baseService()));
    EXPECT_TRUE(QString::fromStdString(ReadBytes(path)).contains('"' + program->baseService() + '"'));

    // KWin's reports, as its script sends them: whole and fractional numbers.
    const QString me = program->baseService();
    Report(kwin->Bus(), me, Window("{native}", true));
    ASSERT_TRUE(WaitFor([&] { return watch->Heard() == 1; }));
    ASSERT_TRUE(report.Latest());
    EXPECT_EQ(report.Latest()->id, "{native}");
    EXPECT_TRUE(report.Latest()->fullScreen);
    EXPECT_EQ(report.Latest()->frame, QRectF(164, 137.5, 696, 494));
    EXPECT_EQ(report.Latest()->output, "X11-0");
    EXPECT_EQ(report.Latest()->outputArea, QRectF(0, 0, 1024, 768));

    // Anyone else on the bus is refused, and changes nothing.
    auto impostor = QDBusConnection::connectToBus(address, "impostor");
    QDBusPendingCall refused = Report(impostor, me, Window("{fake}", false));
    ASSERT_TRUE(WaitFor([&] { return refused.isFinished(); }));
    EXPECT_EQ(refused.error().type(), QDBusError::AccessDenied);
    EXPECT_EQ(report.Latest()->id, "{native}");

    // No window active; then a report that is none (three numbers, a string).
    Report(kwin->Bus(), me, {QString(), false, Numbers({}), QString(), Numbers({})});
    ASSERT_TRUE(WaitFor([&] { return watch->Heard() == 2; }));
    ASSERT_TRUE(report.Latest());
    EXPECT_TRUE(report.Latest()->id.isEmpty());
    for (const QVariant &frame : {Numbers({1, 2, 3}), Numbers({1, 2, QString("3"), 4}), Numbers({1, 2, -3, 4}),
                                  Numbers({1, 2, 1e300, 4})}) {
        Report(kwin->Bus(), me, Window("{native}", false));
        ASSERT_TRUE(WaitFor([&] { return report.Latest() && report.Latest()->id == "{native}"; }));
        const int heard = watch->Heard();
        Report(kwin->Bus(), me, {QString("{odd}"), true, frame, QString("X11-0"), Numbers({0, 0, 1024, 768})});
        ASSERT_TRUE(WaitFor([&] { return watch->Heard() == heard + 1; }));
        EXPECT_FALSE(report.Latest()) << "a frame of " << frame.toList().size() << " values was taken";
    }

    // KWin ends (its connection still there) and another starts: what the old
    // one said no longer holds, the script is loaded into the new one, and the
    // old connection is heard no more.
    kwin->Leave();
    ASSERT_TRUE(WaitFor([&] { return !watch->Running(); }));
    EXPECT_FALSE(report.Latest());
    auto next = std::make_unique<TStandInKWin>(address, "kwin2");
    ASSERT_TRUE(WaitFor([&] { return watch->Running(); }));
    EXPECT_EQ(next->scripting.Loads(), 1);
    QDBusPendingCall stale = Report(kwin->Bus(), me, Window("{old}", false));
    ASSERT_TRUE(WaitFor([&] { return stale.isFinished(); }));
    EXPECT_EQ(stale.error().type(), QDBusError::AccessDenied);
    Report(next->Bus(), me, Window("{new}", false));
    ASSERT_TRUE(WaitFor([&] { return report.Latest() && report.Latest()->id == "{new}"; }));

    // The program ends: the script leaves KWin, its file the folder.
    watch.reset();
    EXPECT_EQ(next->scripting.Unloads(), 1);
    EXPECT_EQ(next->scripting.unloaded, next->scripting.plugin);
    EXPECT_EQ(kwin->scripting.Unloads(), 0);
    EXPECT_FALSE(FileExists(path));
    QDBusConnection::disconnectFromBus("impostor");
}

TEST_F(KWinWindowWatch, NoKWinNoScript) {
    TActiveWindowReport report;
    const std::string folder = temp.File("runtime/halvorix");
    auto watch = std::make_unique<TKWinWindowWatch>(report, *program, folder);
    // A KWin that comes later is found by its name's owner.
    QDBusMessage ping = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus.Peer", "Ping");
    QDBusPendingCall pinged = program->asyncCall(ping);
    ASSERT_TRUE(WaitFor([&] { return pinged.isFinished(); }));
    EXPECT_FALSE(watch->Running());
    EXPECT_TRUE(watch->ScriptPath().empty());
    EXPECT_FALSE(report.Latest());
    auto kwin = std::make_unique<TStandInKWin>(address, "kwin");
    ASSERT_TRUE(WaitFor([&] { return watch->Running(); }));
    watch.reset();
    EXPECT_EQ(kwin->scripting.Unloads(), 1);

    // No private folder for the script: nothing is loaded.
    TActiveWindowReport none;
    TKWinWindowWatch without(none, *program, std::string());
    EXPECT_FALSE(WaitFor([&] { return kwin->scripting.Loads() > 1; }, 300));
}

TEST(KWinScript, HoldsNothingButTheProgramsOwnUniqueName) {
    const QString script = TKWinWindowWatch::ScriptFor(":1.42");
    EXPECT_TRUE(script.contains(R"(const service = ":1.42";)"));
    EXPECT_TRUE(script.contains("callDBus(")) << "the script reports over the bus";
    EXPECT_FALSE(script.contains("@SERVICE@"));
    for (const char *name : {"", "org.kde.KWin", ":1.42\"; workspace.activeWindow.closeWindow(); \"",
                             ":1.42\n", "1.42", ":1.", ":x.1"})
        EXPECT_TRUE(TKWinWindowWatch::ScriptFor(name).isEmpty()) << name;
}

#include "Ukwinwindowwatch_test.moc"
