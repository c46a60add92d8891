/*
 * Builds the per-user folder tree under APPDATA, or under the documents folder when APPDATA names
 * no folder, and writes the engine library carried in the ":/NODEDLL" resource into it. Each
 * folder getter calls the one above it, so asking for the temp folder creates the data folder
 * first. The library bytes pass through UnpackResourceStream and reach the disk only when the file
 * already there has a different MD5.
 */
#include "work_paths.h"

#include "encode_decode.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace {

// Adds '/' only when Base has no trailing separator: "C:/x" and "y" give "C:/x/y", "C:/x/" and "y"
// also give "C:/x/y", and an empty Base gives just "y".
QString Join(const QString& Base, const QString& Name) {
    if (Base.isEmpty() || Base.endsWith(u'/') || Base.endsWith(QDir::separator()))
        return Base + Name;
    return Base + u'/' + Name;
}

} // namespace

QString GetAppDataDir() {
    return qEnvironmentVariable("APPDATA");
}

QString GetDocumentsDir() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).left(260);
}

QString GetDataDir() {
    QString base = GetAppDataDir();
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = GetDocumentsDir();
    const QString dir = Join(base, QStringLiteral("Marnel"));
    if (!QFileInfo(dir).isDir())
        QDir().mkdir(dir);
    return dir;
}

QString GetTempDir() {
    const QString dir = Join(GetDataDir(), QStringLiteral("Temp"));
    if (!QFileInfo(dir).isDir())
        QDir().mkdir(dir);
    return dir;
}

QString GetCookiesDir() {
    return Join(GetTempDir(), QStringLiteral("Cookies/"));
}

QString GetNodeDllPath() {
    return Join(GetDataDir(), QStringLiteral("node.dll"));
}

QByteArray NodeDllBytes() {
    QFile f(QStringLiteral(":/NODEDLL"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return UnpackResourceStream(f.readAll());
}

QString NodeDllDigest() {
    const QByteArray bytes = NodeDllBytes();
    if (bytes.isEmpty())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool PlaceFileByDigest(const QString& Path, const QByteArray& Bytes, const QString& Digest) {
    // Digests are compared without regard to case. A match returns false and leaves the file
    // untouched.
    if (QFileInfo::exists(Path) && FileToMD5(Path).toLower() == Digest.toLower())
        return false;
    const QString folder = QFileInfo(Path).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Cannot create folder " + folder.toStdString());
    // A new file renamed over the old one: a running copy that has the old
    // library loaded keeps its own (now nameless) file intact.
    QSaveFile out(Path);
    // With the fallback off, a folder where no temporary file can be made causes open to fail, and
    // so throw, instead of writing over Path in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly) || out.write(Bytes) != Bytes.size() || !out.commit())
        throw std::runtime_error("Cannot create file " + Path.toStdString());
    return true;
}

void ExtractNodeDll() {
    const QByteArray bytes = NodeDllBytes();
    if (bytes.isEmpty())
        throw std::runtime_error("The program carries no engine library");
    // Computed here from the bytes already in hand; NodeDllDigest would read and unpack the
    // resource a second time.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    PlaceFileByDigest(GetNodeDllPath(), bytes, digest);
}
