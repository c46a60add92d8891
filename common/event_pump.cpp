/*
 * Waits while keeping the UI responsive. On the application's main thread, PumpSleep processes
 * events in slices of up to 5 ms until the deadline; on any other thread, or without an
 * application, it just sleeps.
 */
#include "event_pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

void PumpSleep(int Milliseconds) {
    const bool ui = QCoreApplication::instance() &&
                    QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!ui) {
        QThread::msleep(static_cast<unsigned long>(qMax(0, Milliseconds)));
        return;
    }
    QDeadlineTimer deadline(qMax(0, Milliseconds));
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 left = deadline.remainingTime();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 5)));
    } while (!deadline.hasExpired());
    // One last pass after the deadline handles events that arrived during the final slice.
    QCoreApplication::processEvents();
}

void PumpMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}
