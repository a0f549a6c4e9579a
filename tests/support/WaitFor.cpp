/*
 * Polls the condition while running Qt's events, pausing briefly between rounds and checking once
 * more at the deadline.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "TestSupport.h"

bool WaitFor(const std::function<bool()> &cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired()) return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents alone leaves objects passed to deleteLater waiting, so their deletion is
        // sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}
