// Work folders and the placement of the engine library in the data folder.
#include "engine_test_util.h"

#include "encode_decode.h"
#include "work_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Sets an environment variable for the life of the object.
class TEnvVar {
  public:
    // Records whether Name was set, and its old value, before changing it. With Unset true, Value
    // is ignored and the variable is removed. This lets a test tell an absent variable from an
    // empty one.
    TEnvVar(const char* Name, const QByteArray& Value, bool Unset = false)
        : FName(Name), FHad(qEnvironmentVariableIsSet(Name)), FOld(qgetenv(Name)) {
        if (Unset)
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    // Puts back what the constructor found: the old value if the variable existed, otherwise no
    // variable at all. In WorkpathTest the members are destroyed in reverse order, so the later
    // TEnvVar members restore first and FHome is removed last.
    ~TEnvVar() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

  private:
    // Only the pointer is kept, so Name must outlive the object. Every caller here passes a string
    // literal.
    const char* FName;
    // Tells a variable that was set to an empty value from one that was not set, which FOld alone
    // cannot show.
    bool FHad;
    QByteArray FOld;
};

// A private home: the documents folder lies in it.
class WorkpathTest : public ::testing::Test {
  protected:
    // Declared first so that it exists before the TEnvVar members read its path, and is destroyed
    // only after they have restored the environment.
    QTemporaryDir FHome;
    TEnvVar FHomeVar{"HOME", FHome.path().toLocal8Bit()};
    // Points the config folder into the private home, so folder settings kept there by the real
    // account do not reach the lookup.
    TEnvVar FXdg{"XDG_CONFIG_HOME", (FHome.path() + QStringLiteral("/.config")).toLocal8Bit()};
    // Removes XDG_DOCUMENTS_DIR for the test's life, so the documents folder cannot come from the
    // caller's environment.
    TEnvVar FDocs{"XDG_DOCUMENTS_DIR", {}, true};
    // Runs after every member is initialised, so the Documents folder is made inside the private
    // home that HOME already names. GetDocumentsDir is expected to return this folder.
    void SetUp() override { QDir(FHome.path()).mkdir(QStringLiteral("Documents")); }
};

// Returns the inode of Path, which tells a file left in place from one rewritten through a new
// file. If stat fails, the zeroed struct makes the result 0.
ino_t Inode(const QString& Path) {
    struct stat st {};
    ::stat(QFile::encodeName(Path).constData(), &st);
    return st.st_ino;
}

} // namespace

// An unset APPDATA and an APPDATA naming a folder that does not exist must both send the data
// folder to Marnel under Documents. That folder must exist afterwards.
TEST_F(WorkpathTest, DataFolderFallsBackToDocumentsWhenAppDataIsMissing) {
    const QString docs = FHome.path() + QStringLiteral("/Documents");
    for (const QByteArray& appdata : {QByteArray(), QByteArray("/nonexistent-dravik-appdata")}) {
        // An empty array stands for "unset": the third argument removes APPDATA instead of setting
        // it empty. The object lives inside the loop, so each pass restores APPDATA.
        TEnvVar a("APPDATA", appdata, appdata.isEmpty());
        EXPECT_EQ(GetDocumentsDir(), docs);
        EXPECT_EQ(GetDataDir(), docs + QStringLiteral("/Marnel")) << appdata.constData();
        EXPECT_TRUE(QFileInfo(docs + QStringLiteral("/Marnel")).isDir());
    }
}

TEST_F(WorkpathTest, FoldersUnderAppDataWithoutDoubledDelimiters) {
    QTemporaryDir appdata;
    // The trailing slash checks that every returned path joins APPDATA and Marnel with a single
    // delimiter.
    TEnvVar a("APPDATA", (appdata.path() + u'/').toLocal8Bit()); // trailing delimiter
    const QString data = appdata.path() + QStringLiteral("/Marnel");
    EXPECT_EQ(GetDataDir(), data);
    EXPECT_EQ(GetTempDir(), data + QStringLiteral("/Temp"));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/Temp")).isDir());
    // Unlike the other folders, the cookies path ends in a delimiter.
    EXPECT_EQ(GetCookiesDir(), data + QStringLiteral("/Temp/Cookies/"));
    EXPECT_FALSE(QFileInfo::exists(GetCookiesDir())); // its users make their own folder
    EXPECT_EQ(GetNodeDllPath(), data + QStringLiteral("/node.dll"));
}

TEST_F(WorkpathTest, EngineIsExtractedOnceAndLeftAloneWhenIdentical) {
    QTemporaryDir appdata;
    TEnvVar a("APPDATA", appdata.path().toLocal8Bit());
    ASSERT_FALSE(NodeDllBytes().isEmpty()) << "the program carries the engine";
    const QString path = GetNodeDllPath();

    ExtractNodeDll(); // first start
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(FileToMD5(path).toLower(), NodeDllDigest());
    // Inode and modification time together show whether the second call replaced or rewrote the
    // file.
    const ino_t inode = Inode(path);
    const QDateTime stamp = QFileInfo(path).lastModified();

    ExtractNodeDll(); // second start: read, not rewritten
    EXPECT_EQ(Inode(path), inode);
    EXPECT_EQ(QFileInfo(path).lastModified(), stamp);
}

TEST_F(WorkpathTest, DifferentEngineFileIsReplacedWithoutBreakingItsReader) {
    QTemporaryDir appdata;
    TEnvVar a("APPDATA", appdata.path().toLocal8Bit());
    const QString path = GetNodeDllPath();
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older engine");
    }
    // Another running copy has the old file open (loaded).
    QFile running(path);
    // The handle is opened before the call. Afterwards the path holds the new engine while this
    // handle still reads the old bytes, so the file was replaced by a new one rather than
    // overwritten in place.
    ASSERT_TRUE(running.open(QIODevice::ReadOnly));

    ExtractNodeDll();
    EXPECT_EQ(FileToMD5(path).toLower(), NodeDllDigest());
    EXPECT_EQ(running.readAll(), QByteArray("an older engine"));
    // filter matches any name containing node.dll. A count of one therefore also rules out a
    // leftover temporary named after the engine.
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                    .entryList(QDir::Files)
                    .filter(QStringLiteral("node.dll"))
                    .size() == 1); // no temporary left behind
}

// Both parent folders a and b are missing at first. PlaceFileByDigest returns true when it writes,
// and false when the file already matches the digest.
TEST_F(WorkpathTest, PlacingCreatesMissingParentFolders) {
    QTemporaryDir root;
    const QString path = root.path() + QStringLiteral("/a/b/node.dll");
    const QByteArray bytes("engine bytes");
    // The lowercase MD5 of the same bytes, so the second call finds the file already in place.
    const QString digest = StrToMD5Lower(QString::fromLatin1(bytes));
    EXPECT_TRUE(PlaceFileByDigest(path, bytes, digest));
    EXPECT_FALSE(PlaceFileByDigest(path, bytes, digest));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}
