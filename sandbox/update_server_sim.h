// The simulated update server on 127.0.0.1: the manifest
// "/update/newupdate.xml" (and its JSON form "/update/newupdate.json") and
// the update archive "/update/appupdate.zip". The archive is sent only to a
// GET with the updater's browser user agent. Tests choose the offered
// version, the archive's content, whether the manifest names a download
// address and which digest it gives, and how the archive travels (with or
// without a content length, dropped half way, stopping half way without a
// word, or in pieces with pauses between them).
#pragma once

#include "sim_server.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>

// One entry of a zip archive the server builds.
struct TSimZipEntry {
    QString Name; // as stored: "dravik", "lib/x.so", "../evil", "/abs"
    QByteArray Content;
    unsigned Mode = 0100644; // Unix mode; 0120777 makes a symbolic link
};

class TSimUpdateServer : public TSimServer {
  public:
    enum THash { hash_Right, hash_Upper, hash_Wrong, hash_Empty };
    enum TDelivery {
        dl_Length,
        dl_NoLength,
        dl_Drop,   // half of the promised archive, then the connection is closed
        dl_Stall,  // half of it, then nothing, the connection kept open (for
                   // 10 s at most, or until the server ends)
        dl_Pieces, // the whole archive in 8 pieces, SetPieceGap apart
    };

    TSimUpdateServer();
    ~TSimUpdateServer() override;

    // The manifest's "LastVer" ("2020-12-14" or "20201214"); empty leaves
    // the element out.
    void SetVersion(const QString& Version);
    void SetDownloadUrl(bool Present);
    void SetHash(THash Hash);
    void SetDelivery(TDelivery Delivery);
    // The pause between two pieces of dl_Pieces (300 ms unless set).
    void SetPieceGap(int Ms);
    void SetArchive(const QByteArray& Zip);
    QByteArray Archive() const;
    // The user agent the archive route requires.
    static QString UserAgent();

    // A zip archive of stored (uncompressed) entries made by Unix.
    static QByteArray MakeZip(const QList<TSimZipEntry>& Entries);

    QString ManifestUrl() const { return Origin() + QStringLiteral("/update/newupdate.xml"); }
    QString JsonManifestUrl() const { return Origin() + QStringLiteral("/update/newupdate.json"); }
    int ArchiveDownloads() const;

  private:
    QByteArray Manifest() const;

    mutable std::mutex FStateMutex;
    QString FVersion = QStringLiteral("2020-12-14");
    bool FDownloadUrl = true;
    THash FHash = hash_Right;
    TDelivery FDelivery = dl_Length;
    int FPieceGapMs = 300;
    std::atomic<bool> FEnding{false};
    QByteArray FArchive;
    int FDownloads = 0;
};
