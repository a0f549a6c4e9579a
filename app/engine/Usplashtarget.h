// Where the scheduler's pictures go: the splash presenter. Each attempt is
// known by the scheduler's ticket from its choice to its splash or its end.
#pragma once

#include <QSize>
#include <cstdint>

class TGraphic;

class TSplashTarget {
public:
    using TAttempt = uint64_t;

    virtual ~TSplashTarget() = default;
    // An attempt's picture is about to be decoded: the area it will be splashed
    // in is read now. Returns the box to decode it to fit (empty: whole).
    virtual QSize Begin(TAttempt attempt) = 0;
    // Its picture waits for the moment, lent until Show or Drop: the splash is
    // made now, all but shown.
    virtual void Prepare(TAttempt attempt, const TGraphic &picture) = 0;
    // The moment has come: the picture, lent for the call, is splashed.
    virtual void Show(TAttempt attempt, const TGraphic &picture) = 0;
    // The attempt ends unshown: whatever was made for it goes.
    virtual void Drop(TAttempt attempt) = 0;
};
