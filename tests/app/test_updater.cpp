// The self-updater end to end on the simulated update server, with a
// program folder of its own in a temporary folder.
#include "update_server_sim.h"
#include "updater.h"
#include "http_client.h"
#include "test_util.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QByteArray OldProgram = "#!/bin/sh\necho old\n";

// A new program that leaves a mark beside itself when started.
QByteArray NewProgram() {
    return "#!/bin/sh\ncd \"$(dirname \"$0\")\" && echo started > started.txt\n";
}

QByteArray ReadFile(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& Path, const QByteArray& Content) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Content);
}

// Everything under Folder, hidden entries too, one line each: the path,
// permissions, and the content or what the entry is.
QStringList Snapshot(const QString& Folder) {
    QStringList lines;
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi = it.fileInfo();
        QString line = QDir(Folder).relativeFilePath(path) +
                       QStringLiteral(" %1 ").arg(int(fi.permissions()), 0, 16);
        if (fi.isSymLink())
            line += QStringLiteral("link to ") + fi.symLinkTarget();
        else if (fi.isDir())
            line += QStringLiteral("folder");
        else
            line += QString::fromUtf8(ReadFile(path));
        lines << line;
    }
    lines.sort();
    return lines;
}

// The archive with one byte of Content changed where it is stored: the
// entry no longer matches its CRC (the manifest's digest is made from the
// damaged archive, so only the unpacking can tell).
QByteArray Damaged(QByteArray Zip, const QByteArray& Content) {
    const qsizetype at = Zip.indexOf(Content);
    EXPECT_GE(at, 0);
    Zip[at + Content.size() / 2] = char(Zip[at + Content.size() / 2] ^ 0x20);
    return Zip;
}

class Updater : public ::testing::Test {
  protected:
    void SetUp() override {
        Folder = QDir(Root.path()).filePath(QStringLiteral("program"));
        QDir().mkpath(Folder);
        Program = QDir(Folder).filePath(QStringLiteral("dravik"));
        QFile f(Program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(OldProgram);
        f.close();
        QFile::setPermissions(Program, QFile::permissions(Program) | QFile::ExeOwner);
        Archive = QDir(Root.path()).filePath(QStringLiteral("temp/appupdate.zip"));
        QDir().mkpath(QFileInfo(Archive).absolutePath());
        Server.SetArchive(
            TSimUpdateServer::MakeZip({{QStringLiteral("dravik"), NewProgram(), 0100755},
                                       {QStringLiteral("lib/readme.txt"), "新版说明", 0100644}}));
        Server.Start();
    }

    // A fresh updater (it fetches the manifest) and its outcome; AfterCheck
    // runs between the manifest's fetch and the update.
    TUpdateResult Run(const std::function<void()>& AfterCheck = {}) {
        Tappupdater up(Server.ManifestUrl(), Program, Archive);
        if (AfterCheck)
            AfterCheck();
        if (StallMs > 0)
            up.DownloadStallTimeout = StallMs;
        if (MaxSize > 0)
            up.MaxDownloadSize = MaxSize;
        TUpdateResult result;
        int done = 0;
        up.OnUpdateProgress = [this](TObject*, qint64 p) { Progress << p; };
        up.OnUpdateDone = [&](TObject* Sender, const TUpdateResult& r) {
            EXPECT_EQ(Sender, &up);
            result = r;
            ++done;
        };
        up.doUpdate();
        EXPECT_EQ(done, 1);
        return result;
    }
    QString Bak() const { return QDir(Folder).filePath(QStringLiteral("dravik.bak")); }
    // The old program is in place and nothing was left beside it.
    void ExpectOldProgramBack() {
        EXPECT_EQ(ReadFile(Program), OldProgram);
        EXPECT_FALSE(QFile::exists(Bak()));
    }

    QTemporaryDir Root;
    QString Folder, Program, Archive;
    TSimUpdateServer Server;
    QList<qint64> Progress;
    int StallMs = 0;    // the updater's own unless set
    qint64 MaxSize = 0; // the updater's own unless set
};

TEST_F(Updater, NewerVersionInstalledStartedAndBakRemovedAtTheNextCheck) {
    Tappupdater check(Server.ManifestUrl(), Program, Archive);
    EXPECT_EQ(check.GetNewVersion(), 20201214);

    const TUpdateResult r = Run();
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.msg, QStringLiteral("更新成功"));
    EXPECT_EQ(ReadFile(Program), NewProgram());
    EXPECT_EQ(ReadFile(QDir(Folder).filePath(QStringLiteral("lib/readme.txt"))),
              QByteArray("新版说明"));
    EXPECT_EQ(ReadFile(Bak()), OldProgram);
    // Nothing of the unpacking is left behind.
    EXPECT_EQ(QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"dravik", "dravik.bak", "lib"}));
    ASSERT_FALSE(Progress.isEmpty());
    EXPECT_EQ(Progress.last(), 100);
    EXPECT_TRUE(std::is_sorted(Progress.begin(), Progress.end()));

    // The new program file starts.
    EXPECT_EQ(QProcess::execute(Program, {}), 0);
    EXPECT_EQ(ReadFile(QDir(Folder).filePath(QStringLiteral("started.txt"))), "started\n");

    // The next start's check deletes the old program.
    Tappupdater next(Server.ManifestUrl(), Program, Archive);
    EXPECT_FALSE(QFile::exists(Bak()));
    EXPECT_TRUE(QFile::exists(Program));
}

// A ".bak" in the way of the program's move aside, whether a former update
// left it before the check or it turned up after (another copy of the
// program updated meanwhile), gives way to the program it replaces.
TEST_F(Updater, StaleBakGivesWayToTheReplacedProgram) {
    const struct {
        const char* Name;
        bool AfterCheck;
    } cases[] = {
        {"left before the check", false},
        {"turned up after the check", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(Program, OldProgram);
        const auto stale = [this] { WriteFile(Bak(), "a former program"); };
        if (!c.AfterCheck)
            stale();
        const TUpdateResult r = c.AfterCheck ? Run(stale) : Run();
        EXPECT_EQ(r.msg, QStringLiteral("更新成功"));
        EXPECT_EQ(ReadFile(Program), NewProgram());
        EXPECT_EQ(ReadFile(Bak()), OldProgram);
        // The former ".bak" went with the update: nothing else is left.
        EXPECT_EQ(QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"dravik", "dravik.bak", "lib"}));
    }
}

// A ".bak" that stands in the program folder when the update starts (left
// by a former update after the check removed the one before) is the
// seller's until the update is through: an update that fails, before or
// after the program went aside, leaves the folder exactly as it was, that
// file included.
TEST_F(Updater, AFailedUpdateKeepsTheBakThatStoodThere) {
    const QList<TSimZipEntry> libAndProgram = {
        {QStringLiteral("lib/libdravik.so"), "new library", 0100755},
        {QStringLiteral("dravik"), NewProgram(), 0100755},
    };
    const QByteArray good = TSimUpdateServer::MakeZip(libAndProgram);
    const QString unpackError = QStringLiteral("解压文件出错");
    const QString updateError = QStringLiteral("更新失败,请手动更新");
    const struct {
        const char* Name;
        QByteArray Zip;
        QString Message;
        // Turns the ".bak" into a folder instead of a file.
        bool BakFolder = false;
        // Removes the program after the check.
        bool ProgramGone = false;
    } cases[] = {
        {"a damaged entry", Damaged(good, NewProgram()), unpackError},
        {"a folder where a file should go, after the program moved aside",
         TSimUpdateServer::MakeZip(libAndProgram +
                                   QList<TSimZipEntry>{{QStringLiteral("conf"), "x", 0100644}}),
         unpackError},
        {"a file where a folder should go, after the program moved aside",
         TSimUpdateServer::MakeZip(
             libAndProgram + QList<TSimZipEntry>{{QStringLiteral("data/x.txt"), "x", 0100644}}),
         unpackError},
        // The ".bak" went aside first; the program's move then fails and
        // puts it back.
        {"a program that cannot be moved aside", good, updateError, false, true},
        // A folder is never taken for a ".bak" to replace.
        {"a folder of the .bak's name", good, updateError, true},
    };
    WriteFile(QDir(Folder).filePath(QStringLiteral("lib/libdravik.so")), "old library");
    WriteFile(QDir(Folder).filePath(QStringLiteral("conf/settings.ini")), "[setting]");
    WriteFile(QDir(Folder).filePath(QStringLiteral("data")), "a file");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Bak()).removeRecursively();
        QFile::remove(Bak());
        WriteFile(Program, OldProgram);
        Server.SetArchive(c.Zip);
        QStringList before;
        const TUpdateResult r = Run([&] {
            if (c.BakFolder)
                WriteFile(QDir(Bak()).filePath(QStringLiteral("kept.txt")), "kept");
            else
                WriteFile(Bak(), "a former program");
            if (c.ProgramGone)
                QFile::remove(Program);
            before = Snapshot(Folder);
        });
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.msg, c.Message);
        EXPECT_EQ(Snapshot(Folder), before);
        if (!c.BakFolder) {
            EXPECT_EQ(ReadFile(Bak()), QByteArray("a former program"));
        }
    }
}

TEST_F(Updater, OfferedVersion) {
    const std::pair<const char*, int> cases[] = {
        {"2020-12-13", 20201213}, // the running version: not newer
        {"2020-12-14", 20201214},
        {"20210101", 20210101},
        {"", 0}, // no LastVer
        {"new", 0},
    };
    for (const auto& [written, version] : cases) {
        Server.SetVersion(QString::fromUtf8(written));
        Tappupdater xml(Server.ManifestUrl(), Program, Archive);
        EXPECT_EQ(xml.GetNewVersion(), version) << written;
        Tappupdater json(Server.JsonManifestUrl(), Program, Archive);
        json.UpdateFormat = QStringLiteral("json");
        EXPECT_EQ(json.GetNewVersion(), version) << written;
    }
    // An unreachable server offers nothing.
    const QString url = Server.ManifestUrl();
    Server.Stop();
    Tappupdater gone(url, Program, Archive);
    EXPECT_TRUE(gone.Code().isEmpty());
    EXPECT_EQ(gone.GetNewVersion(), 0);
}

TEST_F(Updater, NoDownloadAddress) {
    Server.SetDownloadUrl(false);
    const TUpdateResult r = Run();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.msg, QStringLiteral("更新失败,请手动更新"));
    EXPECT_EQ(Server.ArchiveDownloads(), 0);
    ExpectOldProgramBack();
}

TEST_F(Updater, Digest) {
    const struct {
        const char* Name;
        TSimUpdateServer::THash Hash;
        bool Installed;
    } cases[] = {
        {"right", TSimUpdateServer::hash_Right, true},
        {"in capitals: the same digest", TSimUpdateServer::hash_Upper, true},
        {"empty: no check", TSimUpdateServer::hash_Empty, true},
        {"wrong", TSimUpdateServer::hash_Wrong, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Bak());
        QFile f(Program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(OldProgram);
        f.close();
        Server.SetHash(c.Hash);
        const TUpdateResult r = Run();
        EXPECT_EQ(r.success, c.Installed);
        if (c.Installed) {
            EXPECT_EQ(ReadFile(Program), NewProgram());
        } else {
            EXPECT_EQ(r.msg, QStringLiteral("下载文件出错, 请手动更新"));
            ExpectOldProgramBack();
        }
    }
}

TEST_F(Updater, ArchiveWithoutTheProgramRestoresIt) {
    Server.SetArchive(
        TSimUpdateServer::MakeZip({{QStringLiteral("docs/readme.txt"), "only docs", 0100644}}));
    const QStringList before = Snapshot(Folder);
    const TUpdateResult r = Run();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.msg, QStringLiteral("解压文件出错"));
    ExpectOldProgramBack();
    // All or nothing: no file of an archive that cannot be installed stays.
    EXPECT_EQ(Snapshot(Folder), before);
}

// A failure anywhere, while unpacking or while moving the new files into
// place, leaves the program folder exactly as it was: never an old program
// beside a new library.
TEST_F(Updater, UpdateIsAllOrNothing) {
    const QByteArray newLib = "new library";
    const QList<TSimZipEntry> libAndProgram = {
        {QStringLiteral("lib/libdravik.so"), newLib, 0100755},
        {QStringLiteral("dravik"), NewProgram(), 0100755},
    };
    const struct {
        const char* Name;
        QByteArray Zip;
    } cases[] = {
        {"a good library, then a damaged program",
         Damaged(TSimUpdateServer::MakeZip(libAndProgram), NewProgram())},
        {"a folder where a file should go, after the others moved in",
         TSimUpdateServer::MakeZip(
             QList<TSimZipEntry>{{QStringLiteral("plugins/new.so"), "new plugin", 0100644}} +
             libAndProgram + QList<TSimZipEntry>{{QStringLiteral("conf"), "x", 0100644}})},
        {"a file where a folder should go, after the others moved in",
         TSimUpdateServer::MakeZip(
             libAndProgram + QList<TSimZipEntry>{{QStringLiteral("data/x.txt"), "x", 0100644}})},
        {"a folder that links out of the program folder",
         TSimUpdateServer::MakeZip(
             libAndProgram + QList<TSimZipEntry>{{QStringLiteral("out/evil.so"), "x", 0100644}})},
    };
    // The installed program's companions, and what stands in the way.
    WriteFile(QDir(Folder).filePath(QStringLiteral("lib/libdravik.so")), "old library");
    WriteFile(QDir(Folder).filePath(QStringLiteral("conf/settings.ini")), "[setting]");
    WriteFile(QDir(Folder).filePath(QStringLiteral("data")), "a file");
    const QString outside = QDir(Root.path()).filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, QDir(Folder).filePath(QStringLiteral("out"))));
    const QStringList before = Snapshot(Folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server.SetArchive(c.Zip);
        const TUpdateResult r = Run();
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.msg, QStringLiteral("解压文件出错"));
        EXPECT_EQ(Snapshot(Folder), before);
        EXPECT_TRUE(QDir(outside).isEmpty());
    }
}

TEST_F(Updater, UnsafeArchivesAreRefusedWhole) {
    const struct {
        const char* Name;
        TSimZipEntry Bad;
    } cases[] = {
        {"parent step", {QStringLiteral("../evil.txt"), "x", 0100644}},
        {"parent step inside", {QStringLiteral("lib/../../evil.txt"), "x", 0100644}},
        {"absolute path", {QDir(Root.path()).filePath(QStringLiteral("evil.txt")), "x", 0100644}},
        {"backslash parent step", {QStringLiteral("..\\evil.txt"), "x", 0100644}},
        {"symbolic link", {QStringLiteral("link"), Root.path().toUtf8(), 0120777}},
        // Names longer than the file system takes are refused, the folder
        // untouched.
        {"name of 4,096 bytes", {QString(4096, u'a'), "x", 0100644}},
        {"name of 5,000 bytes in short steps",
         {QStringLiteral("d/").repeated(2499) + u'f', "x", 0100644}},
        {"step longer than a file name may be", {QString(256, u'a'), "x", 0100644}},
        {"zero byte inside", {QStringLiteral("x") + QChar(0) + QStringLiteral("y"), "x", 0100644}},
    };
    const QStringList before = Snapshot(Folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server.SetArchive(
            TSimUpdateServer::MakeZip({{QStringLiteral("dravik"), NewProgram(), 0100755}, c.Bad}));
        const TUpdateResult r = Run();
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.msg, QStringLiteral("解压文件出错"));
        ExpectOldProgramBack();
        EXPECT_EQ(Snapshot(Folder), before);
        EXPECT_FALSE(QFile::exists(QDir(Root.path()).filePath(QStringLiteral("evil.txt"))));
        EXPECT_FALSE(QFileInfo(QDir(Folder).filePath(QStringLiteral("link"))).isSymLink());
    }
}

TEST_F(Updater, UnreadableArchiveRestoresTheProgram) {
    Server.SetArchive("this is no zip archive");
    const TUpdateResult r = Run();
    EXPECT_EQ(r.msg, QStringLiteral("解压文件出错"));
    ExpectOldProgramBack();
}

TEST_F(Updater, NoContentLengthNoProgress) {
    Server.SetDelivery(TSimUpdateServer::dl_NoLength);
    const TUpdateResult r = Run();
    EXPECT_TRUE(r.success);
    EXPECT_EQ(ReadFile(Program), NewProgram());
    EXPECT_TRUE(Progress.isEmpty());
}

TEST_F(Updater, DownloadDroppedHalfWay) {
    // A large archive, so the first half arrives in several pieces.
    QByteArray big(600000, 'a');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char('a' + (qint64(i) * 7919) % 26);
    Server.SetArchive(TSimUpdateServer::MakeZip(
        {{QStringLiteral("dravik"), NewProgram(), 0100755}, {QStringLiteral("big.bin"), big}}));
    Server.SetDelivery(TSimUpdateServer::dl_Drop);
    const TUpdateResult r = Run();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.msg, QStringLiteral("下载文件失败"));
    ExpectOldProgramBack();
    EXPECT_FALSE(QFile::exists(Archive));
    EXPECT_EQ(QDir(QFileInfo(Archive).absolutePath()).entryList(QDir::Files), QStringList());
    EXPECT_FALSE(QFile::exists(QDir(Folder).filePath(QStringLiteral("big.bin"))));
}

// The download has bounds of its own, not those of service answers: an
// archive larger than any answer installs; a pause ends it, a slow line
// with data coming does not; the reason is told after "下载文件失败".
TEST_F(Updater, ArchiveLargerThanAnyServiceAnswerInstalls) {
    QByteArray big(65 * 1024 * 1024 + 1, 'a');
    for (qsizetype i = 0; i < big.size(); i += 4096)
        big[i] = char('a' + (i / 4096) % 26);
    Server.SetArchive(TSimUpdateServer::MakeZip(
        {{QStringLiteral("dravik"), NewProgram(), 0100755}, {QStringLiteral("big.bin"), big}}));
    const TUpdateResult r = Run();
    EXPECT_EQ(r.msg, QStringLiteral("更新成功"));
    EXPECT_EQ(QFileInfo(QDir(Folder).filePath(QStringLiteral("big.bin"))).size(), big.size());
}

TEST_F(Updater, DownloadBounds) {
    const struct {
        const char* Name;
        TSimUpdateServer::TDelivery Delivery;
        qint64 MaxSize;
        QString Message;
    } cases[] = {
        {"silent half way", TSimUpdateServer::dl_Stall, 0, "下载文件失败：连续 1 秒没有收到数据"},
        {"larger than the bound", TSimUpdateServer::dl_Length, 100,
         "下载文件失败：文件大于 100 字节"},
        {"pieces with pauses shorter than the stall time", TSimUpdateServer::dl_Pieces, 0,
         "更新成功"},
    };
    StallMs = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Bak());
        WriteFile(Program, OldProgram);
        const QStringList before = Snapshot(Folder);
        Server.SetDelivery(c.Delivery);
        MaxSize = c.MaxSize;
        QElapsedTimer t;
        t.start();
        const TUpdateResult r = Run();
        EXPECT_EQ(r.msg, c.Message);
        EXPECT_LT(t.elapsed(), 5000);
        if (r.success) {
            EXPECT_GT(t.elapsed(), 1500); // longer in all than the stall time
            EXPECT_EQ(ReadFile(Program), NewProgram());
            continue;
        }
        EXPECT_EQ(Snapshot(Folder), before);
        EXPECT_EQ(QDir(QFileInfo(Archive).absolutePath()).entryList(QDir::Files), QStringList());
    }
}

TEST_F(Updater, OnlyTheUpdatersUserAgentGetsTheArchive) {
    TNetHTTPClient http;
    EXPECT_EQ(http.Get(Server.Origin() + QStringLiteral("/update/appupdate.zip")).StatusCode, 403);
}

} // namespace
