#include "Ulistfilesaver.h"

TListFileSaver::TListFileSaver(std::function<bool()> save, int delayMs, QObject *parent)
    : QObject(parent), FSave(std::move(save)) {
    FTimer.setSingleShot(true);
    FTimer.setInterval(delayMs);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        ++FWrites;
        FSave();
    });
}

TListFileSaver::~TListFileSaver() { Flush(); }

void TListFileSaver::Changed() {
    // Not restarted by later changes, so a steady stream still writes in time.
    if (!FTimer.isActive()) FTimer.start();
}

void TListFileSaver::Flush() {
    if (!FTimer.isActive()) return;
    FTimer.stop();
    ++FWrites;
    FSave();
}
