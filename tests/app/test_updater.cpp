// The self-updater end to end on the simulated update server, with a
// program folder of its own in a temporary folder.
#include "update_server_sim.h"
#include "updater.h"
#include "http_client.h"
#include "test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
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

    // A fresh updater (it fetches the manifest) and its outcome.
    TUpdateResult Run() {
        Tappupdater up(Server.ManifestUrl(), Program, Archive);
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
    const TUpdateResult r = Run();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.msg, QStringLiteral("解压文件出错"));
    ExpectOldProgramBack();
    // The archive's other files stay.
    EXPECT_EQ(ReadFile(QDir(Folder).filePath(QStringLiteral("docs/readme.txt"))), "only docs");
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server.SetArchive(
            TSimUpdateServer::MakeZip({{QStringLiteral("dravik"), NewProgram(), 0100755}, c.Bad}));
        const TUpdateResult r = Run();
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.msg, QStringLiteral("解压文件出错"));
        ExpectOldProgramBack();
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
        big[i] = char('a' + (i * 7919) % 26);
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

TEST_F(Updater, OnlyTheUpdatersUserAgentGetsTheArchive) {
    TNetHTTPClient http;
    EXPECT_EQ(http.Get(Server.Origin() + QStringLiteral("/update/appupdate.zip")).StatusCode, 403);
}

} // namespace
