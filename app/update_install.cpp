#include "update_install.h"
#include "text_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <unzip.h>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

fs::path FsPath(const QString& Path) {
#ifdef Q_OS_WIN
    return fs::path(Path.toStdWString());
#else
    const QByteArray b = QFile::encodeName(Path);
    return fs::path(std::string(b.constData(), static_cast<size_t>(b.size())));
#endif
}

// What stands at Path, links not followed.
fs::file_type KindAt(const QString& Path) {
    std::error_code ec;
    return fs::symlink_status(FsPath(Path), ec).type();
}

// Renames without following links; a link moves as itself.
bool Rename(const QString& From, const QString& To) {
    std::error_code ec;
    fs::rename(FsPath(From), FsPath(To), ec);
    return !ec;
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

// The longest name of one folder step and of a whole path (terminating
// zero included) that the file system under Folder takes, in bytes.
struct TNameLimits {
    qsizetype Step = 255;
    qsizetype Path = 260;
};

TNameLimits LimitsOf(const QString& Folder) {
    TNameLimits l;
#ifdef Q_OS_UNIX
    l.Path = 4096;
    const QByteArray f = QFile::encodeName(Folder);
    if (const long n = pathconf(f.constData(), _PC_NAME_MAX); n > 0)
        l.Step = n;
    if (const long p = pathconf(f.constData(), _PC_PATH_MAX); p > 0)
        l.Path = p;
#else
    Q_UNUSED(Folder);
#endif
    return l;
}

// A name that stays inside Root and that its file system takes: not
// absolute, no ".." step, no zero byte, no step or path beyond the limits.
bool SafeName(const QString& Name, const QStringList& Steps, const QString& Root,
              const TNameLimits& Limits) {
    if (Steps.isEmpty() || Name.startsWith(u'/') || (Name.size() >= 2 && Name[1] == u':'))
        return false;
    if (Steps.contains(QStringLiteral("..")) || Name.contains(QChar(0)))
        return false;
    for (const QString& step : Steps)
        if (QFile::encodeName(step).size() > Limits.Step)
            return false;
    return QFile::encodeName(Root + u'/' + Steps.join(u'/')).size() < Limits.Path;
}

// The entry's name, read by the length the archive gives: minizip leaves a
// name that fills the buffer without its terminating zero.
bool ReadEntryName(unzFile Zip, unz_file_info64& Info, QByteArray& Name) {
    if (unzGetCurrentFileInfo64(Zip, &Info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    Name = QByteArray(static_cast<qsizetype>(Info.size_filename), '\0');
    if (Name.isEmpty())
        return true;
    return unzGetCurrentFileInfo64(Zip, &Info, Name.data(), static_cast<uLong>(Name.size()),
                                   nullptr, 0, nullptr, 0) == UNZ_OK;
}

bool WriteEntry(unzFile Zip, const QString& Target, unsigned Mode) {
    if (unzOpenCurrentFile(Zip) != UNZ_OK)
        return false;
    QFile out(Target);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::NewOnly);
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
    out.close();
    if (ok && out.error() != QFileDevice::NoError)
        ok = false;
    if (ok && Mode != 0)
        ok = QFile::setPermissions(Target, UnixPermissions(Mode));
    return ok;
}

} // namespace

TStagedUpdate::TStagedUpdate(const QString& Folder) : FRoot(QDir(Folder).canonicalPath()) {}

TStagedUpdate::~TStagedUpdate() {
    // After Finish() the journal is empty and nothing is undone.
    Undo();
    // Something that could not be put back still waits in the staging
    // folder: it stays.
    if (FStaging && FUndoFailed)
        FStaging->setAutoRemove(false);
}

QString TStagedUpdate::StagedFile(int Index) const {
    return FStaging->filePath(QString::number(Index));
}

TStagedUpdate::TStage TStagedUpdate::Stage(const QString& Archive) {
    if (FRoot.isEmpty())
        return sg_NoFolder;
    // Beside the program, on its file system: the moves into place are
    // renames that cannot fail half way through a file.
    FStaging = std::make_unique<QTemporaryDir>(FRoot + QStringLiteral("/.dravik-update-XXXXXX"));
    if (!FStaging->isValid())
        return sg_NoFolder;

    unzFile zip = unzOpen64(QFile::encodeName(Archive).constData());
    if (!zip)
        return sg_BadArchive;
    const TNameLimits limits = LimitsOf(FRoot);
    bool ok = true;
    int rc = unzGoToFirstFile(zip);
    for (; ok && rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        QByteArray raw;
        if (!ReadEntryName(zip, info, raw)) {
            ok = false;
            break;
        }
        // Bit 11: the name is UTF-8; otherwise Windows tools wrote the
        // local code page.
        QString n = (info.flag & (1u << 11)) ? QString::fromUtf8(raw)
                                             : DecodeText(raw, QStringLiteral("gbk"));
        n.replace(u'\\', u'/');
        const bool unixHost = (info.version >> 8) == 3;
        const unsigned mode = unixHost ? unsigned(info.external_fa >> 16) : 0;
        QStringList steps = n.split(u'/', Qt::SkipEmptyParts);
        steps.removeAll(QStringLiteral("."));
        // A symbolic link is never unpacked.
        if ((mode & 0170000) == 0120000 || !SafeName(n, steps, FRoot, limits)) {
            ok = false;
            break;
        }
        TEntry e;
        e.Folder = n.endsWith(u'/');
        e.Name = steps.join(u'/');
        // The permission bits go with the staged file, 0 when the archive
        // has none.
        if (!e.Folder && !WriteEntry(zip, StagedFile(int(FEntries.size())), mode & 0777))
            ok = false;
        FEntries << e;
    }
    unzClose(zip);
    return ok && rc == UNZ_END_OF_LIST_OF_FILE ? sg_Staged : sg_BadArchive;
}

bool TStagedUpdate::HasFile(const QString& RelativePath) const {
    for (const TEntry& e : FEntries)
        if (!e.Folder && e.Name == RelativePath)
            return true;
    return false;
}

bool TStagedUpdate::MoveAside(const QString& Path, const QString& AsidePath) {
    // What stands at AsidePath (the ".bak" of a former update, say) is the
    // seller's until the update is through: it waits in the staging folder,
    // so that an update undone puts it back too.
    bool cleared = false;
    switch (KindAt(AsidePath)) {
    case fs::file_type::not_found:
        break;
    case fs::file_type::directory:
        return false;
    default: {
        if (!FStaging)
            return false;
        const QString kept =
            FStaging->filePath(QStringLiteral("in-the-way-%1").arg(FJournal.size()));
        if (!Rename(AsidePath, kept))
            return false;
        FJournal.append({TStep::st_Aside, AsidePath, kept});
        cleared = true;
    }
    }
    if (!Rename(Path, AsidePath)) {
        if (cleared) {
            // Nothing moved after all: the file in the way goes back.
            const TStep s = FJournal.takeLast();
            FUndoFailed = !Rename(s.Aside, s.Path) || FUndoFailed;
        }
        return false;
    }
    FJournal.append({TStep::st_Aside, Path, AsidePath});
    return true;
}

bool TStagedUpdate::MakeFolders(const QString& RelativeFolder) {
    QString path = FRoot;
    for (const QString& step : RelativeFolder.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + step;
        switch (KindAt(path)) {
        case fs::file_type::not_found: {
            std::error_code ec;
            if (!fs::create_directory(FsPath(path), ec) || ec)
                return false;
            FJournal.append({TStep::st_Made, path, {}});
            break;
        }
        case fs::file_type::directory:
            break;
        case fs::file_type::symlink: {
            // A folder that is a link out of the program folder is no way
            // out.
            const QFileInfo real(QDir(path).canonicalPath());
            const QString r = real.filePath();
            if (!real.isDir() || (r != FRoot && !r.startsWith(FRoot + u'/')))
                return false;
            break;
        }
        default:
            return false; // a file where a folder should be
        }
    }
    return true;
}

bool TStagedUpdate::PlaceFile(int Index) {
    const TEntry& e = FEntries[Index];
    const int slash = int(e.Name.lastIndexOf(u'/'));
    if (slash > 0 && !MakeFolders(e.Name.left(slash)))
        return false;
    const QString target = FRoot + u'/' + e.Name;
    switch (KindAt(target)) {
    case fs::file_type::not_found:
        break;
    case fs::file_type::directory:
        return false; // a folder is never replaced by a file
    default:
        // The old file (or a link, moved as itself, never followed) waits
        // aside until the update is through.
        if (!MoveAside(target, FStaging->filePath(QStringLiteral("old-%1").arg(Index))))
            return false;
    }
    if (!Rename(StagedFile(Index), target))
        return false;
    FJournal.append({TStep::st_In, target, {}});
    return true;
}

bool TStagedUpdate::MoveIn() {
    for (int i = 0; i < FEntries.size(); ++i) {
        const bool ok = FEntries[i].Folder ? MakeFolders(FEntries[i].Name) : PlaceFile(i);
        if (!ok) {
            Undo();
            return false;
        }
    }
    return true;
}

void TStagedUpdate::Undo() {
    bool ok = true;
    while (!FJournal.isEmpty()) {
        const TStep s = FJournal.takeLast();
        std::error_code ec;
        switch (s.Kind) {
        case TStep::st_In:
            ok = fs::remove(FsPath(s.Path), ec) && ok;
            break;
        case TStep::st_Aside:
            ok = KindAt(s.Path) == fs::file_type::not_found && Rename(s.Aside, s.Path) && ok;
            break;
        case TStep::st_Made:
            ok = fs::remove(FsPath(s.Path), ec) && ok; // empty again by now
            break;
        }
    }
    FUndoFailed = FUndoFailed || !ok;
}

void TStagedUpdate::Finish() {
    FJournal.clear();
}
