#include "updater.h"
#include "encode_decode.h"
#include "http_client.h"
#include "json.h"
#include "net_helpers.h"
#include "text_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <unzip.h>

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

QFileDevice::Permissions UnixPermissions(unsigned Mode) {
    QFileDevice::Permissions p;
    const struct {
        unsigned Bit;
        QFileDevice::Permissions Flags;
    } map[] = {{0400, QFileDevice::ReadOwner | QFileDevice::ReadUser},
               {0200, QFileDevice::WriteOwner | QFileDevice::WriteUser},
               {0100, QFileDevice::ExeOwner | QFileDevice::ExeUser},
               {040, QFileDevice::ReadGroup},
               {020, QFileDevice::WriteGroup},
               {010, QFileDevice::ExeGroup},
               {04, QFileDevice::ReadOther},
               {02, QFileDevice::WriteOther},
               {01, QFileDevice::ExeOther}};
    for (const auto& m : map)
        if (Mode & m.Bit)
            p |= m.Flags;
    return p;
}

struct TZipEntry {
    QString Name; // with "/" as separator
    bool Folder = false;
    unsigned Mode = 0; // Unix permission bits, 0 when the archive has none
};

// Reads the archive's table of entries; false when it is unreadable or an
// entry is unsafe to unpack.
bool ListEntries(unzFile Zip, QList<TZipEntry>& Entries) {
    int rc = unzGoToFirstFile(Zip);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(Zip)) {
        unz_file_info64 info{};
        char name[4096];
        if (unzGetCurrentFileInfo64(Zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return false;
        const QByteArray raw(name);
        // Bit 11: the name is UTF-8; otherwise Windows tools wrote the
        // local code page.
        QString n = (info.flag & (1u << 11)) ? QString::fromUtf8(raw)
                                             : DecodeText(raw, QStringLiteral("gbk"));
        n.replace(u'\\', u'/');
        const bool unixHost = (info.version >> 8) == 3;
        const unsigned mode = unixHost ? unsigned(info.external_fa >> 16) : 0;
        if ((mode & 0170000) == 0120000)
            return false; // a symbolic link
        if (n.isEmpty() || n.startsWith(u'/') || (n.size() >= 2 && n[1] == u':'))
            return false; // an absolute path
        const QStringList steps = n.split(u'/');
        if (steps.contains(QStringLiteral("..")))
            return false;
        TZipEntry e;
        e.Folder = n.endsWith(u'/');
        e.Name = steps.join(u'/');
        e.Mode = mode & 0777;
        Entries << e;
    }
    return rc == UNZ_END_OF_LIST_OF_FILE;
}

bool WriteEntry(unzFile Zip, const QString& Target, unsigned Mode) {
    if (unzOpenCurrentFile(Zip) != UNZ_OK)
        return false;
    // Written beside the target and put in place whole: a failed entry
    // leaves no half-written file.
    QSaveFile out(Target);
    bool ok = out.open(QIODevice::WriteOnly);
    char buf[65536];
    for (;;) {
        const int n = unzReadCurrentFile(Zip, buf, sizeof buf);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (ok && out.write(buf, n) != n)
            ok = false;
    }
    if (unzCloseCurrentFile(Zip) != UNZ_OK) // also checks the CRC
        ok = false;
    if (!ok) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit())
        return false;
    if (Mode != 0)
        QFile::setPermissions(Target, UnixPermissions(Mode));
    return true;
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
    if (!Download(DownloadUrl, FArchiveFile)) {
        r.msg = QStringLiteral("下载文件失败");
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
    const QString bak = BackupFile();
    if (QFile::exists(bak))
        QFile::remove(bak);
    if (!QFile::rename(FProgramFile, bak))
        return r;
    const bool unpacked = ExtractArchive(FArchiveFile, QFileInfo(FProgramFile).absolutePath());
    if (unpacked && QFile::exists(FProgramFile)) {
        // A program packed without permissions still starts.
        const QFileDevice::Permissions old = QFile::permissions(bak);
        QFile::setPermissions(FProgramFile, QFile::permissions(FProgramFile) | old);
        return {true, QStringLiteral("更新成功")};
    }
    r.msg = QStringLiteral("解压文件出错");
    QFile::remove(FProgramFile);
    QFile::rename(bak, FProgramFile);
    return r;
}

bool Tappupdater::Download(const QString& Url, const QString& Archive) {
    if (QFile::exists(Archive))
        QFile::remove(Archive);
    try {
        TNetHTTPClient http;
        http.UserAgent = KAgent;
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
        QSaveFile f(Archive);
        if (!f.open(QIODevice::WriteOnly) || f.write(res.Body) != res.Body.size() || !f.commit())
            return false;
        return QFile::exists(Archive);
    } catch (const std::exception&) {
        return false;
    }
}

bool Tappupdater::ExtractArchive(const QString& Archive, const QString& Folder) {
    unzFile zip = unzOpen64(QFile::encodeName(Archive).constData());
    if (!zip)
        return false;
    QList<TZipEntry> entries;
    bool ok = ListEntries(zip, entries);
    const QString root = QDir(Folder).canonicalPath();
    if (root.isEmpty())
        ok = false;
    int index = 0;
    for (int rc = ok ? unzGoToFirstFile(zip) : UNZ_END_OF_LIST_OF_FILE;
         ok && rc == UNZ_OK && index < entries.size(); rc = unzGoToNextFile(zip), ++index) {
        const TZipEntry& e = entries[index];
        const QString target = QDir::cleanPath(root + u'/' + e.Name);
        const QString parent = e.Folder ? target : QFileInfo(target).absolutePath();
        if (!QDir().mkpath(parent)) {
            ok = false;
            break;
        }
        // A folder that is a link out of the program folder is no way out.
        const QString real = QDir(parent).canonicalPath();
        if (real != root && !real.startsWith(root + u'/')) {
            ok = false;
            break;
        }
        if (e.Folder)
            continue;
        // A link in the way is replaced, never followed.
        if (QFileInfo(target).isSymLink())
            QFile::remove(target);
        if (!WriteEntry(zip, target, e.Mode))
            ok = false;
    }
    unzClose(zip);
    return ok;
}
