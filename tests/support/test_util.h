// Small helpers shared by the tests.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <ostream>

// Lets gtest print QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// Where a picture a test takes for a person to look at goes: Name in the
// folder "screenshots" beside the test program (made when missing), never in
// the folder the tests happen to run from.
QString ShotPath(const QString& Name);

// Sets up a test or benchmark program the way Qt WebEngine needs it, before
// its QApplication exists: the offscreen platform unless a display is asked
// for, no Chromium sandbox (Chromium refuses it as root), no GPU.
void PrepareWebEngineProgram();

// Sets DRAVIK_SERVICES to an INI file mapping service keys to origins for the
// life of the object (and restores the previous value).
class TServicesOverride {
  public:
    // Pairs of key and origin, e.g. {{"ddprint_api", server.Origin()}}.
    explicit TServicesOverride(const QList<QPair<QString, QString>>& Hosts,
                               const QList<QPair<QString, QString>>& Values = {});
    ~TServicesOverride();

  private:
    QTemporaryDir FDir;
    QByteArray FOld;
    bool FHadOld = false;
};
