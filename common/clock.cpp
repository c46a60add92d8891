#include "clock.h"

#include <QTimeZone>
#include <atomic>

namespace {
TClock GSystemClock;
std::atomic<TClock*> GClock{&GSystemClock};
} // namespace

TClock& TClock::Instance() {
    return *GClock.load();
}

void TClock::SetInstance(TClock* Clock) {
    GClock.store(Clock ? Clock : &GSystemClock);
}

qint64 LocalWallClockUnixSeconds() {
    // The wall clock of this machine's zone, whatever zone the clock's value
    // is given in.
    const QDateTime local = TClock::Instance().Now().toLocalTime();
    const QDateTime asUtc(local.date(), local.time(), Qt::UTC);
    return asUtc.toSecsSinceEpoch();
}
