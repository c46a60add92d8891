// The self-updater: reads the update manifest, tells whether it offers a
// newer version, downloads the update archive with progress, checks its MD5
// digest, moves the program file aside (".bak"), unpacks the archive into
// the program folder and reports the outcome. No windows: it runs on worker
// threads and reports through its events, on the thread that runs it.
#pragma once

#include "shared_types.h"

#include <QString>
#include <functional>

struct TUpdateResult {
    bool success = false;
    QString msg; // the text for the user
};

using TUpdateEvent = std::function<void(TObject* Sender, const TUpdateResult& bresult)>;
// Apec: a whole percentage of the archive received.
using TUpdateProgressEvent = std::function<void(TObject* Sender, qint64 Apec)>;

class Tappupdater : public TObject {
  public:
    // Fetches the manifest at UpdateUrl (an unreachable one leaves it empty)
    // and deletes a ".bak" file that a former update left. ProgramFile is
    // the program to replace (empty: the running program); ArchiveFile where
    // the archive is downloaded to (empty: "appupdate.zip" in the folder of
    // the environment variable "Temp", else the system's temporary folder).
    // Raises only for an address that is no URL.
    explicit Tappupdater(const QString& UpdateUrl, const QString& ProgramFile = {},
                         const QString& ArchiveFile = {});

    // The version the manifest offers (year, month and day as eight digits),
    // 0 when it names none.
    int GetNewVersion() const;
    // Downloads and installs, then fires OnUpdateDone with the outcome.
    void doUpdate();

    QString UpdateFormat = QStringLiteral("xml"); // "xml" or "json"
    // Bounds of the archive download, not those of service answers: it may
    // take as long as the line needs while data keep coming; a pause of
    // DownloadStallTimeout (milliseconds, whole seconds) ends it, and so
    // does an archive larger than MaxDownloadSize.
    int DownloadStallTimeout = 60000;
    qint64 MaxDownloadSize = 1024LL * 1024 * 1024;
    TUpdateEvent OnUpdateDone;
    TUpdateProgressEvent OnUpdateProgress;

    QString Code() const { return Fcode; }
    QString Url() const { return FUrl; }
    QString ProgramFile() const { return FProgramFile; }
    QString ArchiveFile() const { return FArchiveFile; }
    // The program file's path with its extension replaced by ".bak".
    QString BackupFile() const;

  private:
    // Reason: empty, or what ended the download (after "下载文件失败").
    bool Download(const QString& Url, const QString& Archive, QString& Reason);
    TUpdateResult Install(const QString& DownloadUrl, const QString& Hash);

    QString Fcode;
    QString FUrl;
    QString FProgramFile;
    QString FArchiveFile;
};
