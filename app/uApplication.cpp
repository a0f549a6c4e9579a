#include "uApplication.h"

#include <QMessageBox>
#include <QSessionManager>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "Udisplayprobe.h"

namespace {
std::function<void(const QString &)> &ExceptionDisplay() {
    static std::function<void(const QString &)> display;
    return display;
}

bool EnvSet(const char *name) {
    const char *value = std::getenv(name);
    return value && *value;
}

std::string EnvValue(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Made before the exit handler is registered, so exit runs the handler before
// it destroys this.
std::function<void()> &ExitSave() {
    static std::function<void()> save;
    return save;
}

std::thread::id &ExitSaveThread() {
    static std::thread::id thread;
    return thread;
}
}  // namespace

THalvorixApplication::THalvorixApplication(int &argc, char **argv) : QApplication(argc, argv) {
    // The settings window hides rather than closes, so the last viewer window
    // closed must not end the program: only "Terminate", "&Exit", a signal or
    // the session's end do.
    setQuitOnLastWindowClosed(false);
#ifndef QT_NO_SESSIONMANAGER
    // The program starts with the session through its autostart entry only: a
    // session manager that restarted it as well would run two of it, each
    // overwriting the other's list. The hint goes out with every save.
    const auto noRestart = [](QSessionManager &manager) { manager.setRestartHint(QSessionManager::RestartNever); };
    connect(this, &QGuiApplication::saveStateRequest, this, noRestart);
    connect(this, &QGuiApplication::commitDataRequest, this, noRestart);
#endif
}

bool THalvorixApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QString());
    }
    return false;
}

bool THalvorixApplication::event(QEvent *event) {
    if (event->type() == QEvent::Quit) emit endRequested();
    return QApplication::event(event);
}

void THalvorixApplication::ShowException(const QString &message) {
    if (const auto &display = ExceptionDisplay()) {
        display(message);
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("Halvorix"), message);
}

void THalvorixApplication::SetExceptionDisplay(std::function<void(const QString &)> display) {
    ExceptionDisplay() = std::move(display);
}

void SaveAtExit(std::function<void()> save) {
    ExitSave() = std::move(save);
    ExitSaveThread() = std::this_thread::get_id();
    static const bool registered = std::atexit(RunSaveAtExit) == 0;
    (void)registered;
}

void RunSaveAtExit() {
    // Another thread's exit would read the window while its own thread runs on.
    if (!ExitSave() || ExitSaveThread() != std::this_thread::get_id()) return;
    const std::function<void()> save = std::move(ExitSave());
    ExitSave() = nullptr;
    // An exception out of an exit handler would abort the process.
    try {
        save();
    } catch (...) {
    }
}

void ChoosePlatform() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (EnvSet("QT_QPA_PLATFORM") || !EnvSet("WAYLAND_DISPLAY")) return;
    // X11 stays the fallback should Qt's wayland platform plugin be missing.
    if (WaylandOffersLayerShell(EnvValue("WAYLAND_DISPLAY")))
        qputenv("QT_QPA_PLATFORM", EnvSet("DISPLAY") ? "wayland;xcb" : "wayland");
    else if (EnvSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
#endif
}

bool HasDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const auto x11 = [] { return X11DisplayAnswers(EnvValue("DISPLAY")); };
    const auto wayland = [] { return WaylandDisplayAnswers(EnvValue("WAYLAND_DISPLAY")); };
    const auto usable = [&](const QString &platform) {
        if (platform == u"xcb") return x11();
        if (platform.startsWith(u"wayland")) return wayland();
        return true;  // offscreen, vnc, ... need no display server
    };
    const QString platforms = QString::fromLocal8Bit(EnvValue("QT_QPA_PLATFORM"));
    if (platforms.isEmpty()) return x11() || wayland();
    // A list of platforms Qt tries in turn, each maybe with options after a colon.
    for (const QString &entry : platforms.split(u';', Qt::SkipEmptyParts))
        if (usable(entry.section(u':', 0, 0))) return true;
    return false;
#else
    return true;
#endif
}
