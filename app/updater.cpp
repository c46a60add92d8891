#include "updater.h"
#include "update_install.h"
#include "encode_decode.h"
#include "http_client.h"
#include "json.h"
#include "net_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace {

const QString KAgent =
    QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                   "Gecko) Chrome/75.0.3747.0 Safari/537.36");

// The text of the element at Path (root first), as the manifest's reader
// finds it by "update\LastVer"; Default when there is none.
QString XmlValue(const QString& Xml, const QStringList& Path, const QString& Default = {}) {
    QXmlStreamReader r(Xml);
    QStringList stack;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            stack << r.name().toString();
            if (stack == Path)
                return r.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!stack.isEmpty())
                stack.removeLast();
        }
    }
    return Default;
}

int VersionNumber(QString Text) {
    Text.remove(u'-');
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// "1024 MB" for whole megabytes, else the bytes.
QString SizeText(qint64 Bytes) {
    constexpr qint64 KMB = 1024 * 1024;
    return Bytes % KMB == 0 ? QStringLiteral("%1 MB").arg(Bytes / KMB)
                            : QStringLiteral("%1 字节").arg(Bytes);
}

} // namespace

Tappupdater::Tappupdater(const QString& UpdateUrl, const QString& ProgramFile,
                         const QString& ArchiveFile)
    : FUrl(UpdateUrl),
      FProgramFile(ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFile),
      FArchiveFile(ArchiveFile) {
    if (FArchiveFile.isEmpty()) {
        QString temp = qEnvironmentVariable("Temp");
        if (temp.isEmpty())
            temp = QDir::tempPath();
        FArchiveFile = QDir(temp).filePath(QStringLiteral("appupdate.zip"));
    }
    // Our HTTP client keeps no cache: the fetch always reaches the server.
    HttpGetText(FUrl, {}, 0, Fcode);
    if (QFile::exists(BackupFile()))
        QFile::remove(BackupFile());
}

QString Tappupdater::BackupFile() const {
    const QFileInfo fi(FProgramFile);
    const QString name = fi.fileName();
    const int dot = name.lastIndexOf(u'.');
    return fi.dir().filePath((dot > 0 ? name.left(dot) : name) + QStringLiteral(".bak"));
}

int Tappupdater::GetNewVersion() const {
    if (UpdateFormat == QLatin1String("json")) {
        const TJsonObject o = JsonParseObject(Fcode);
        if (!o.contains(QStringLiteral("version")))
            return 0;
        bool ok = false;
        const int v = JsonText(o, QStringLiteral("version")).trimmed().toInt(&ok);
        return ok ? v : 0;
    }
    if (!Fcode.contains(QStringLiteral("<LastVer>")))
        return 0;
    return VersionNumber(XmlValue(Fcode, {QStringLiteral("update"), QStringLiteral("LastVer")},
                                  QStringLiteral("0")));
}

void Tappupdater::doUpdate() {
    QString url, hash;
    if (Fcode.contains(QStringLiteral("<DownloadUrl>"))) {
        url = XmlValue(Fcode, {QStringLiteral("update"), QStringLiteral("DownloadUrl")}).trimmed();
        hash = XmlValue(Fcode, {QStringLiteral("update"), QStringLiteral("hash")}).trimmed();
    }
    const TUpdateResult r = Install(url, hash);
    if (OnUpdateDone)
        OnUpdateDone(this, r);
}

TUpdateResult Tappupdater::Install(const QString& DownloadUrl, const QString& Hash) {
    TUpdateResult r{false, QStringLiteral("更新失败,请手动更新")};
    if (DownloadUrl.isEmpty())
        return r;
    if (QFile::exists(FArchiveFile))
        QFile::remove(FArchiveFile);
    QString reason;
    if (!Download(DownloadUrl, FArchiveFile, reason)) {
        r.msg = QStringLiteral("下载文件失败") + reason;
        return r;
    }
    if (!Hash.isEmpty()) {
        QString digest;
        try {
            digest = FileToMD5(FArchiveFile);
        } catch (const std::exception&) {
        }
        // A digest is the same in capitals or small letters.
        if (digest.compare(Hash, Qt::CaseInsensitive) != 0) {
            r.msg = QStringLiteral("下载文件出错, 请手动更新");
            return r;
        }
    }
    // Every entry is unpacked and checked before anything in the program
    // folder changes; the running program then goes aside as ".bak" and
    // the entries are moved in. Any failure leaves the folder as it was.
    const QFileInfo program(FProgramFile);
    TStagedUpdate staged(program.absolutePath());
    const TStagedUpdate::TStage stage = staged.Stage(FArchiveFile);
    if (stage == TStagedUpdate::sg_NoFolder)
        return r; // the program folder takes no new files
    if (stage != TStagedUpdate::sg_Staged || !staged.HasFile(program.fileName())) {
        r.msg = QStringLiteral("解压文件出错");
        return r;
    }
    // The check removed the ".bak" of a former update, but the update may
    // run long after it, or a second time: one may stand in the way again.
    // The move aside keeps it until the update is through, so a failed
    // update leaves it where it was.
    const QFileDevice::Permissions old = QFile::permissions(FProgramFile);
    if (!staged.MoveAside(FProgramFile, BackupFile()))
        return r;
    if (!staged.MoveIn()) {
        r.msg = QStringLiteral("解压文件出错");
        return r;
    }
    staged.Finish();
    // A program packed without permissions still starts.
    QFile::setPermissions(FProgramFile, QFile::permissions(FProgramFile) | old);
    return {true, QStringLiteral("更新成功")};
}

bool Tappupdater::Download(const QString& Url, const QString& Archive, QString& Reason) {
    // Written beside its name and put in place whole: a broken download
    // leaves no file.
    QSaveFile file(Archive);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    try {
        TNetHTTPClient http;
        http.UserAgent = KAgent;
        // An archive takes as long as the line needs; only a pause ends it.
        http.TotalTimeout = 0;
        http.ConnectionTimeout = DownloadStallTimeout;
        http.ResponseTimeout = DownloadStallTimeout;
        http.MaxContentLength = MaxDownloadSize;
        http.OnReceiveBody = [&file](TObject*, const char* Data, qint64 Size) {
            return file.write(Data, Size) == Size;
        };
        qint64 last = -1;
        http.OnReceiveData = [this, &last](TObject*, qint64 Length, qint64 Read, bool&) {
            // Called for every piece received (and while waiting): one event
            // per piece.
            if (Length <= 0 || Read == last)
                return;
            last = Read;
            if (OnUpdateProgress)
                OnUpdateProgress(this, Read * 100 / Length);
        };
        const THttpResponse res = http.Get(Url);
        if (res.StatusCode != 200)
            return false;
        return file.commit();
    } catch (const ENetHTTPClientException& e) {
        if (e.Failure() == nf_Stalled)
            Reason = QStringLiteral("：连续 %1 秒没有收到数据")
                         .arg(qMax(1, DownloadStallTimeout / 1000));
        else if (e.Failure() == nf_TooLarge)
            Reason = QStringLiteral("：文件大于 %1").arg(SizeText(MaxDownloadSize));
        return false;
    } catch (const std::exception&) {
        return false;
    }
}
