// The one clock of the program. Everything that depends on "now" (the gift
// site's "sid", the 95-day and 30-day order windows, cookie folder names)
// asks TClock::Now(), so tests can set the time.
#pragma once

#include <QDateTime>

class TClock {
  public:
    virtual ~TClock() = default;
    // Local wall-clock date and time.
    virtual QDateTime Now() const { return QDateTime::currentDateTime(); }
    // Current UTC time.
    virtual QDateTime NowUtc() const { return QDateTime::currentDateTimeUtc(); }

    static TClock& Instance();
    // Replaces the clock (tests); nullptr restores the system clock. The
    // caller keeps ownership.
    static void SetInstance(TClock* Clock);
};

// A clock standing still at a given local time (tests).
class TFixedClock : public TClock {
  public:
    explicit TFixedClock(const QDateTime& Local) : FLocal(Local) {}
    QDateTime Now() const override { return FLocal; }
    QDateTime NowUtc() const override { return FLocal.toUTC(); }
    void Set(const QDateTime& Local) { FLocal = Local; }

  private:
    QDateTime FLocal;
};

// Seconds from 1970-01-01 00:00:00 to the local wall-clock time read as if it
// were UTC (the gift site's "sid").
qint64 LocalWallClockUnixSeconds();
