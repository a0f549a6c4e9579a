// The application object. An exception that escapes an event handler is caught
// here, shown in a message box, and the program goes on.
#pragma once

#include <QApplication>
#include <functional>
#include <string>

class THalvorixApplication : public QApplication {
    Q_OBJECT
public:
    THalvorixApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows an exception's message the way the program does everywhere.
    static void ShowException(const QString &message);
    // Replaces the message box (tests answer it); an empty function restores it.
    static void SetExceptionDisplay(std::function<void(const QString &)> display);

signals:
    // The application is asked to end: by the desktop session's end (an X session
    // manager's Die, Windows' end of session), or by quit(). Emitted before Qt
    // closes the windows, so a window that hides instead of closing can let go.
    void endRequested();

protected:
    bool event(QEvent *event) override;
};

// Before the application object exists: on a Wayland session whose compositor
// offers layer-shell (where the program is built with it) the program asks for
// Qt's wayland platform, and the splash becomes an overlay surface; on any other
// it asks for the X11 platform (XWayland), since exact placement, stay-on-top,
// no-focus windows and the active window need X11 there. An explicit
// QT_QPA_PLATFORM is left alone.
void ChoosePlatform();

// What the program says at start when the display the platform will use does
// not answer, naming what it found: neither DISPLAY nor WAYLAND_DISPLAY set, an
// X server or a Wayland compositor that does not answer where they name it.
// Empty when one answers; a platform named in QT_QPA_PLATFORM that needs no
// display server (offscreen, ...) always has one.
std::string MissingDisplay();

// Qt's X11 platform ends the process with exit() when the connection to the X
// server breaks (the server died), from inside event processing: no destructor
// of the entry point's objects runs then. The save given here runs from that
// exit, at most once, and only on the thread that gave it (where the window
// lives). An empty function (the normal end, which writes for itself) takes it back.
void SaveAtExit(std::function<void()> save);
// What exit runs: the save given, if any, once.
void RunSaveAtExit();
