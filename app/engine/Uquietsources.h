// Whether now is a bad moment for a splash: the active window is full screen, the
// screen is locked or its saver runs, the desktop holds notifications back, or a
// video or a presentation keeps the screen from going idle.
// The desktop is asked about the active window at the moment a splash falls due;
// the session bus tells the rest by signals, kept here as their last answers. A
// source that never answered counts as "no".
#pragma once

#include <QObject>
#include <array>
#include <functional>

// Why the program keeps quiet; the first that holds, in this order.
enum class TQuietReason { None, ScreenLocked, NotificationsOff, ScreenKeptOn, FullScreen };

// The sources the session bus answers for. IdleInhibited: the session manager
// holds the idle back, as video players and presentations have it while they
// play (on GNOME also for a native full-screen window X11 cannot see).
enum class TQuietSource { ScreenSaver, NotificationsInhibited, BannersOff, IdleInhibited, Count };

class TQuietSources : public QObject {
    Q_OBJECT
public:
    // fullScreen answers "is the active window full screen?"; without it none is.
    explicit TQuietSources(std::function<bool()> fullScreen = {}, QObject *parent = nullptr);

    // The reason to keep quiet now: the sources' last answers, then the active
    // window, asked now.
    TQuietReason Reason();
    // The sources' last answers alone, without asking the desktop.
    TQuietReason HeldReason() const;
    // A source's latest answer; Changed follows when it changes the held reason.
    void SetHeld(TQuietSource source, bool holds);
    void SetFullScreenQuery(std::function<bool()> query) { FFullScreen = std::move(query); }

signals:
    void Changed();

private:
    std::function<bool()> FFullScreen;
    std::array<bool, size_t(TQuietSource::Count)> FHeld{};
};
