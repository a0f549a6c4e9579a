/*
 * Builds the tray hint from a state passed in, keeping nothing between calls. TrayHintText tests
 * that state in a fixed order and the first match decides the text; TimeOfDay formats the stamps
 * it names.
 */
#include "Utrayhint.h"

#include <cmath>

namespace {
// The time of day of a time stamp, as the hint shows it.
QString TimeOfDay(TDateTime stamp, bool seconds) {
    const double fraction = stamp - std::floor(stamp);
    // A fraction can land just under a whole second, which floor alone would show as the second
    // before, so 1e-6 s is added. Near midnight that can reach 86400, which the remainder wraps to
    // 00:00:00.
    const long total = long(std::floor(fraction * 86400.0 + 1e-6)) % 86400;
    const QString hm = QStringLiteral("%1:%2").arg(total / 3600, 2, 10, QLatin1Char('0'))
                           .arg(total / 60 % 60, 2, 10, QLatin1Char('0'));
    return seconds ? hm + QStringLiteral(":%1").arg(total % 60, 2, 10, QLatin1Char('0')) : hm;
}
}  // namespace

QString TrayHintText(const TTrayState &state) {
    const QString name = QStringLiteral("Halvorix");
    if (state.windowShown) return name;
    // Tested before splashing, so a pause is named even when that flag is false.
    if (state.pausedUntil > 0.0) return name + QStringLiteral(": paused until ") + TimeOfDay(state.pausedUntil, false);
    if (!state.splashing) return name;
    if (state.listEmpty) return name + QStringLiteral(": no pictures in the list");
    switch (state.quiet) {
    case TQuietReason::FullScreen:
        return name + QStringLiteral(": not splashing while a full-screen window is active");
    case TQuietReason::ScreenLocked:
        return name + QStringLiteral(": not splashing while the screen is locked");
    case TQuietReason::NotificationsOff:
        return name + QStringLiteral(": not splashing while notifications are silenced");
    case TQuietReason::None:
        break;
    }
    return name + QStringLiteral(": next splash at ") + TimeOfDay(state.nextSplash, true);
}
