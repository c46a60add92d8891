// An X server of its own for the tests that run the program on a real
// display (Xvfb).
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// Xvfb on a free display with one screen of Screen ("WxHxDepth"); Display()
// is empty when it cannot be started. Killed with the object.
class TXvfb {
  public:
    explicit TXvfb(const QString& Screen) {
        FProc.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                             QStringLiteral("-screen"), QStringLiteral("0"), Screen,
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!FProc.waitForStarted(5000))
            return;
        QByteArray number;
        while (!number.contains('\n') && FProc.waitForReadyRead(10000))
            number += FProc.readAllStandardOutput();
        if (!number.trimmed().isEmpty())
            FDisplay = u':' + QString::fromLatin1(number.trimmed());
    }
    ~TXvfb() {
        FProc.kill();
        FProc.waitForFinished(5000);
    }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;
    QString Display() const { return FDisplay; }

  private:
    QProcess FProc;
    QString FDisplay;
};
