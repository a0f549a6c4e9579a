// A pause of the scheduled splashes, until a moment on the wall clock: "for 15
// minutes" or "until tomorrow" ends at that moment also when the machine slept
// meanwhile. The end is kept under the program's registry key, so a pause
// outlives a restart. A pause ends by itself when the clock gets there; whoever
// asks IsPaused() after that moment learns so at once, whatever the timer did.
#pragma once

#include <QDateTime>
#include <QObject>
#include <string>

#include "Usysutils.h"
#include "Uprecisetimer.h"

// A time stamp is the local clock's reading: its date and time of day.
QDateTime LocalDateTime(TDateTime stamp);

class TSplashPause : public QObject {
    Q_OBJECT
public:
    // keyPath is the program's key below HKEY_CURRENT_USER; a pause kept there is
    // taken up again.
    explicit TSplashPause(std::string keyPath, QObject *parent = nullptr);

    // Pauses until the moment given on the local clock; one not in the future
    // ends the pause.
    void PauseUntil(TDateTime until);
    void PauseFor(double seconds);
    // Until the next 06:00 on the local clock.
    void PauseUntilMorning();
    void Resume();
    // Whether a pause holds now. A pause whose end has come ends here.
    bool IsPaused();
    // The end of the pause on the local clock; 0 when there is none.
    TDateTime Until() const { return FUntil; }

    // The registry value that holds the end: seconds since 1 January 1970 UTC.
    static const char *const ValueName;

signals:
    // A pause began, ended or moved.
    void Changed();

private:
    void Store();
    void Wait();

    std::string FKeyPath;
    TDateTime FUntil = 0.0;
    TPreciseTimer FTimer{nullptr, TTimerClock::Wall};
};
