/*
 * Folds the sources' last answers into one reason by fixed precedence; the full-screen query runs
 * only when none of them holds.
 */
#include "Uquietsources.h"

TQuietSources::TQuietSources(std::function<bool()> fullScreen, QObject *parent)
    : QObject(parent), FFullScreen(std::move(fullScreen)) {}

TQuietReason TQuietSources::HeldReason() const {
    if (FHeld[size_t(TQuietSource::ScreenSaver)]) return TQuietReason::ScreenLocked;
    if (FHeld[size_t(TQuietSource::NotificationsInhibited)] || FHeld[size_t(TQuietSource::BannersOff)])
        return TQuietReason::NotificationsOff;
    if (FHeld[size_t(TQuietSource::IdleInhibited)]) return TQuietReason::ScreenKeptOn;
    return TQuietReason::None;
}

TQuietReason TQuietSources::Reason() {
    if (const TQuietReason held = HeldReason(); held != TQuietReason::None) return held;
    // An empty std::function throws when called, so it is tested first.
    return FFullScreen && FFullScreen() ? TQuietReason::FullScreen : TQuietReason::None;
}

void TQuietSources::SetHeld(TQuietSource source, bool holds) {
    bool &held = FHeld[size_t(source)];
    if (held == holds) return;
    const TQuietReason before = HeldReason();
    held = holds;
    // A change beneath a higher-ranked source stays silent: while ScreenSaver holds, IdleInhibited
    // turning true leaves the reason at ScreenLocked.
    if (HeldReason() != before) emit Changed();
}
