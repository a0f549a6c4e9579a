#include "uApplication.h"

#include <QMessageBox>
#include <QSessionManager>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// The QT_QPA_PLATFORM that ChoosePlatform set, if any.
std::string &PlatformChosen() {
    static std::string chosen;
    return chosen;
}

// QT_QPA_PLATFORM is the one ChoosePlatform set, not one given from outside.
bool PlatformChosenHere() { return !PlatformChosen().empty() && EnvValue("QT_QPA_PLATFORM") == PlatformChosen(); }

// What stands in the way of each display, as the start-up message says it;
// empty when it answers.
std::string X11Problem() {
    const std::string display = EnvValue("DISPLAY");
    if (display.empty()) return "DISPLAY is not set";
    if (!X11DisplayAnswers(display)) return "the X server at DISPLAY=" + display + " does not answer";
    return "";
}

std::string WaylandProblem() {
    const std::string name = EnvValue("WAYLAND_DISPLAY");
    if (name.empty()) return "WAYLAND_DISPLAY is not set";
    const std::string path = WaylandSocketPath(name);
    if (path.empty()) return "WAYLAND_DISPLAY=" + name + " names a socket in XDG_RUNTIME_DIR, which is not set";
    if (!WaylandDisplayAnswers(name))
        return "no Wayland compositor answers at WAYLAND_DISPLAY=" + name + " (" + path + ")";
    return "";
}

constexpr const char *kNeedsDesktop = "Halvorix needs a graphical desktop, but ";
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
    PlatformChosen().clear();
    if (EnvSet("QT_QPA_PLATFORM") || !EnvSet("WAYLAND_DISPLAY")) return;
    // X11 stays the fallback should Qt's wayland platform plugin be missing.
    if (WaylandOffersLayerShell(EnvValue("WAYLAND_DISPLAY")))
        qputenv("QT_QPA_PLATFORM", EnvSet("DISPLAY") ? "wayland;xcb" : "wayland");
    else if (EnvSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    PlatformChosen() = EnvValue("QT_QPA_PLATFORM");
#endif
}

std::string MissingDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const std::string platforms = EnvValue("QT_QPA_PLATFORM");
    std::vector<std::string> problems;
    const auto add = [&](const std::string &problem) {
        if (std::find(problems.begin(), problems.end(), problem) == problems.end()) problems.push_back(problem);
    };
    if (platforms.empty() || PlatformChosenHere()) {
        // Qt's own choice, or ours from the session: whichever display is named.
        if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY"))
            return std::string(kNeedsDesktop) + "no display was found: neither DISPLAY nor WAYLAND_DISPLAY is set.";
        for (const auto &[name, problem] : {std::pair{"DISPLAY", &X11Problem}, {"WAYLAND_DISPLAY", &WaylandProblem}}) {
            if (!EnvSet(name)) continue;
            const std::string found = problem();
            if (found.empty()) return "";
            add(found);
        }
    } else {
        // A list of platforms Qt tries in turn, each maybe with options after a colon.
        for (const QString &entry : QString::fromStdString(platforms).split(u';', Qt::SkipEmptyParts)) {
            const QString platform = entry.section(u':', 0, 0);
            std::string found;
            if (platform == u"xcb")
                found = X11Problem();
            else if (platform.startsWith(u"wayland"))
                found = WaylandProblem();
            if (found.empty()) return "";  // offscreen, vnc, ... need no display server
            add(found);
        }
        if (problems.empty()) return "";
    }
    std::string text = kNeedsDesktop;
    for (size_t i = 0; i < problems.size(); ++i) text += (i ? ", and " : "") + problems[i];
    if (!PlatformChosenHere() && !platforms.empty()) text += " (QT_QPA_PLATFORM=" + platforms + ")";
    return text + ".";
#else
    return "";
#endif
}
