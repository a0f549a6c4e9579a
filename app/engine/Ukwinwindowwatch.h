// Follows the window the user works in through KWin, which alone sees every
// window (a native Wayland window is hidden from X11 and from the program's
// own native Wayland path): a small script of the program's, loaded into KWin
// over the session bus (org.kde.KWin, /Scripting), calls the program's object
// on the bus whenever the active window changes, goes full screen or moves;
// nothing is polled. Only KWin's own connection is heard. The script is loaded
// again when KWin starts anew, and unloaded when the watch goes.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>
#include <string>

#include "Uactivewindowreport.h"

class QDBusServiceWatcher;

class TKWinWindowWatch : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.halvorix.ActiveWindow")
public:
    // Tells report what KWin says; borrowed. The script is written into folder
    // (made private to the user when missing); none is loaded without one.
    TKWinWindowWatch(TActiveWindowReport &report, QDBusConnection bus, std::string folder = DefaultFolder(),
                     QObject *parent = nullptr);
    // Unloads the script, waiting a moment for KWin: the program is ending, and
    // a script left behind would call a name that is gone.
    ~TKWinWindowWatch() override;

    // $XDG_RUNTIME_DIR/halvorix where the runtime folder is the user's alone;
    // empty otherwise.
    static std::string DefaultFolder();
    // The script for a program whose connection has the unique name uniqueName,
    // the one thing in it not written here; empty for anything but a unique name.
    static QString ScriptFor(const QString &uniqueName);
    // The object KWin's script calls.
    static const QString ObjectPath;

    // The script runs in KWin now.
    bool Running() const { return FRunning; }
    // How many reports were taken (tests wait for them).
    int Heard() const { return FHeard; }
    // The script's name in KWin; empty where none is loaded.
    const QString &Plugin() const { return FPlugin; }
    // The file the script was written to; empty before.
    const std::string &ScriptPath() const { return FScriptPath; }

public slots:
    // The script's report: id empty when no window is active; frame and
    // outputArea are x, y, width and height in KWin's logical pixels.
    Q_SCRIPTABLE void Active(const QString &id, bool fullScreen, const QVariantList &frame, const QString &output,
                             const QVariantList &outputArea);

private:
    void OwnerChanged(const QString &owner);
    void Load();
    void Run(int scriptId, bool olderPath);

    TActiveWindowReport &FReport;
    QDBusConnection FBus;
    const std::string FFolder;
    std::unique_ptr<QDBusServiceWatcher> FWatcher;
    QString FOwner;       // KWin's unique name now; empty while it is not there
    QString FPlugin;      // the script's name in KWin
    std::string FScriptPath;
    int FGeneration = 0;  // an answer to a question asked of an earlier KWin is dropped
    bool FRegistered = false;
    bool FLoaded = false;
    bool FRunning = false;
    int FHeard = 0;
};
