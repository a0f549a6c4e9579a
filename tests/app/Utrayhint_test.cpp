// The tray hint for each state of splashing, in the order the states take
// precedence.
#include "Utrayhint.h"

#include <gtest/gtest.h>

// Checks the tray hint text for a table of states, where a row sets the fields it is about and
// leaves the rest at their defaults. Rows that set several fields pin which one wins: an empty
// list beats a full-screen window, splashing turned off beats an empty list, a pause beats
// splashing turned off, and a shown window beats a pause.
TEST(TrayHint, SaysWhatSplashingDoes) {
    // The .9 shows that seconds are cut, not rounded: the next splash reads 14:30:05 and not
    // 14:30:06, while a pause drops the seconds altogether.
    const TDateTime at = 46000.0 + (14 * 3600 + 30 * 60 + 5.9) / 86400.0;  // 14:30:05.9
    struct TCase {
        TTrayState state;
        const char *hint;
    } cases[] = {
        {{.splash = {.nextSplash = at}}, "Halvorix: next splash at 14:30:05"},
        {{.splash = {.pausedUntil = at}}, "Halvorix: paused until 14:30"},
        {{.splash = {.quiet = TQuietReason::FullScreen}}, "Halvorix: not splashing while a full-screen window is active"},
        {{.splash = {.quiet = TQuietReason::ScreenLocked}}, "Halvorix: not splashing while the screen is locked"},
        {{.splash = {.quiet = TQuietReason::NotificationsOff}}, "Halvorix: not splashing while notifications are silenced"},
        {{.splash = {.quiet = TQuietReason::ScreenKeptOn}}, "Halvorix: not splashing while a video or a presentation plays"},
        {{.splash = {.listEmpty = true, .quiet = TQuietReason::FullScreen}}, "Halvorix: no pictures in the list"},
        {{.splash = {.splashing = false, .listEmpty = true}}, "Halvorix"},
        {{.splash = {.listEmpty = true, .listUnreachable = true}}, "Halvorix: the pictures in the list are not reachable"},
        {{.splash = {.splashing = false, .listEmpty = true, .listUnreachable = true}}, "Halvorix"},
        {{.splash = {.pausedUntil = at, .splashing = false}}, "Halvorix: paused until 14:30"},
        {{.windowShown = true, .splash = {.pausedUntil = at}}, "Halvorix"},
        {{.splash = {.nextSplash = 46000.0 + 86399.9999 / 86400.0}}, "Halvorix: next splash at 23:59:59"},
    };
    for (const TCase &c : cases) EXPECT_EQ(TrayHintText(c.state), QString(c.hint)) << c.hint;
}
