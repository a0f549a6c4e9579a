#include "Ucoalescingsaver.h"

TCoalescingSaver::TCoalescingSaver(std::function<bool()> save, int delayMs, QObject *parent)
    : QObject(parent), FSave(std::move(save)) {
    FTimer.setSingleShot(true);
    FTimer.setInterval(delayMs);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        ++FWrites;
        FSave();
    });
}

TCoalescingSaver::~TCoalescingSaver() { Flush(); }

void TCoalescingSaver::Changed() {
    // Not restarted by later changes, so a steady stream still writes in time.
    if (!FTimer.isActive()) FTimer.start();
}

void TCoalescingSaver::Flush() {
    if (!FTimer.isActive()) return;
    FTimer.stop();
    ++FWrites;
    FSave();
}
