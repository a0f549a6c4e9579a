/*
 * Picks the hint by testing the state in a fixed order, where the first condition that holds
 * decides the text. An open window comes first, then a pause, splashing being off, trouble with
 * the list and a reason to stay quiet. The time of the next splash is given only when none of
 * these applies.
 */
#include "Utrayhint.h"

#include "Usplashpause.h"

namespace {
// The time of day of a time stamp, as the hint shows it.
QString TimeOfDay(TDateTime stamp, bool seconds) {
    return LocalDateTime(stamp).time().toString(seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}
}  // namespace

QString TrayHintText(const TTrayState &state) {
    const QString name = QStringLiteral("Halvorix");
    if (state.windowShown) return name;
    const TSplashState &splash = state.splash;
    // Tested before splashing, so a pause is told even when that is false. Seconds are cut:
    // 14:05:40 reads 14:05.
    if (splash.pausedUntil > 0.0) return name + QStringLiteral(": paused until ") + TimeOfDay(splash.pausedUntil, false);
    if (!splash.splashing) return name;
    if (splash.listUnreachable) return name + QStringLiteral(": the pictures in the list are not reachable");
    if (splash.listEmpty) return name + QStringLiteral(": no pictures in the list");
    switch (splash.quiet) {
    case TQuietReason::FullScreen:
        return name + QStringLiteral(": not splashing while a full-screen window is active");
    case TQuietReason::ScreenLocked:
        return name + QStringLiteral(": not splashing while the screen is locked");
    case TQuietReason::NotificationsOff:
        return name + QStringLiteral(": not splashing while notifications are silenced");
    case TQuietReason::ScreenKeptOn:
        return name + QStringLiteral(": not splashing while a video or a presentation plays");
    case TQuietReason::None:
        break;
    }
    return name + QStringLiteral(": next splash at ") + TimeOfDay(splash.nextSplash, true);
}
