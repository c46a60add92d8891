// The engine loader. A process loads the engine once and for good, so each
// case runs in a child process of its own (this program, filtered).
#include "engine_test_util.h"

#include "popup_page.h"
#include "sim_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <link.h>

namespace {

// The exact text that creating a page must throw when the engine file cannot be loaded.
const char* const LoadErrorText =
    "Load node.dll Error,Please check the file(copy the dll file to application path)!";

// Counts loaded shared objects whose base file name equals FileName. dl_iterate_phdr walks each
// object, and the callback compares the text after the last '/'. So "/tmp/a/node.dll" matches
// "node.dll", while an object whose name holds no slash is never counted. Returning 0 keeps the
// walk going to the end.
int LoadedObjectsNamed(const char* FileName) {
    struct TCount {
        const char* Name;
        int N;
    } c{FileName, 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* count = static_cast<TCount*>(data);
            const char* slash = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            if (slash && std::strcmp(slash + 1, count->Name) == 0)
                ++count->N;
            return 0;
        },
        &c);
    return c.N;
}

// Skips the case unless ChildScenario() names this scenario. In the parent's own run, every child
// case therefore reports as skipped.
#define CHILD_ONLY(scenario)                                                                       \
    if (ChildScenario() != QLatin1String(scenario))                                                \
        GTEST_SKIP() << "runs in a child process";

} // namespace

// ---- the cases, run by the parent

TEST(WkeLoader, MissingFileRaisesExactTextThenLaterCreationLoadsOnce) {
    // Inside a child process ChildScenario() is non-empty, so the parent cases skip there and a
    // child never starts further children.
    if (!ChildScenario().isEmpty())
        GTEST_SKIP();
    QString out;
    // Both checks are needed. A child whose filter matched nothing, or whose case skipped, also
    // exits with 0, but it prints no "[       OK ]" line for the case.
    EXPECT_EQ(RunChild(QStringLiteral("WkeLoaderChild.Missing"), QStringLiteral("missing"), &out),
              0)
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[       OK ] WkeLoaderChild.Missing")))
        << out.toStdString();
}

TEST(WkeLoader, EngineWithoutCookieFolderExportStillGivesWorkingViews) {
    if (!ChildScenario().isEmpty())
        GTEST_SKIP();
    QString out;
    EXPECT_EQ(RunChild(QStringLiteral("WkeLoaderChild.NoJar"), QStringLiteral("nojar"), &out), 0)
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[       OK ] WkeLoaderChild.NoJar")))
        << out.toStdString();
}

TEST(WkeLoader, AlreadyLoadedModuleOfThatNameIsUsed) {
    if (!ChildScenario().isEmpty())
        GTEST_SKIP();
    QString out;
    EXPECT_EQ(RunChild(QStringLiteral("WkeLoaderChild.Loaded"), QStringLiteral("loaded"), &out), 0)
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[       OK ] WkeLoaderChild.Loaded")))
        << out.toStdString();
}

// ---- the children

TEST(WkeLoaderChild, Missing) {
    CHILD_ONLY("missing");
    // The temporary directory starts empty, so nothing exists at path yet.
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("node.dll"));
    SetWkeLibFileName(path);
    try {
        TWkePopupPage page;
        FAIL() << "created without an engine";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), LoadErrorText);
    }
    // A failed load keeps no module handle and leaves the engine unstarted, so the next creation
    // tries to load again.
    EXPECT_EQ(WkeModuleHandle(), nullptr);
    EXPECT_FALSE(WkeEngineStarted());

    // A file that is there but no library: the same error.
    {
        QFile junk(path);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a library");
    }
    try {
        TWkePopupPage page;
        FAIL() << "created from a file that is no library";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), LoadErrorText);
    }
    EXPECT_EQ(WkeModuleHandle(), nullptr);
    // QFile::copy does not overwrite an existing file, so the junk has to be removed before the
    // real engine is copied to the same path.
    ASSERT_TRUE(QFile::remove(path));

    ASSERT_TRUE(QFile::copy(QStringLiteral(DRAVIK_ENGINE_FILE), path));
    TWkePopupPage first;
    void* module = WkeModuleHandle();
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(WkeEngineStarted());
    EXPECT_EQ(LoadedObjectsNamed("node.dll"), 1);

    // A second page reuses the first page's module. StartWkeEngine is expected to return false for
    // an engine already started, and no second copy of node.dll gets mapped.
    TWkePopupPage second;
    EXPECT_EQ(WkeModuleHandle(), module);
    EXPECT_FALSE(StartWkeEngine());
    EXPECT_EQ(LoadedObjectsNamed("node.dll"), 1);

    // The reused engine must still serve a working view: the HTML load ends and script returns a
    // value.
    second.SetHeadless(true);
    second.ShowWebPage();
    bool loaded = false;
    second.OnLoadEnd = [&](TObject*, const QString&, wkeLoadingResult) { loaded = true; };
    second.LoadHtml(QStringLiteral("<html><body>x</body></html>"));
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    EXPECT_EQ(second.GetJsTextResult(QStringLiteral("return 'ok';")), QStringLiteral("ok"));
    // Closed views are flushed here, as the fixtures in the other files do in TearDown.
    second.ClosePage();
    FlushClosedViews();
}

TEST(WkeLoaderChild, NoJar) {
    CHILD_ONLY("nojar");
    // /set answers with a Set-Cookie of k=v, so the cookie can be read back through the view.
    TSimServer site;
    site.Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "k=v; Path=/");
        res.set_content("<html><body>set</body></html>", "text/html");
    });
    site.Http().set_keep_alive_max_count(1);
    site.Start();
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("node.dll"));
    // This engine build lacks the cookie-folder export.
    ASSERT_TRUE(QFile::copy(QStringLiteral(DRAVIK_ENGINE_NOJAR_FILE), path));
    SetWkeLibFileName(path);
    {
        TWkePopupPage page;
        // The missing export leaves both its table slot and its bound entry null, while the
        // local-storage export is still bound.
        EXPECT_EQ(Wke().wkeSetCookieJarPath, nullptr);
        EXPECT_EQ(WkeBoundEntry("wkeSetCookieJarPath"), nullptr);
        EXPECT_NE(Wke().wkeSetLocalStorageFullPath, nullptr);
        QTemporaryDir cookies;
        // The cookie folder is accepted even though the engine cannot apply it.
        page.SetCookiePath(cookies.path());
        page.SetHeadless(true);
        bool loaded = false;
        page.OnLoadEnd = [&](TObject*, const QString&, wkeLoadingResult) { loaded = true; };
        page.ShowWebPage();
        page.LoadUrl(site.Origin() + QStringLiteral("/set"));
        ASSERT_TRUE(WaitFor([&] { return loaded; }));
        // Cookies still work without the folder: the server's cookie reads back through the view.
        EXPECT_EQ(page.Cookie(), QStringLiteral("k=v"));
        EXPECT_TRUE(page.ExecuteJavascript(QStringLiteral("document.body.textContent;")));
        // The folder was not applied.
        EXPECT_FALSE(QFile::exists(QDir(cookies.path()).filePath(QStringLiteral("cookies.dat"))));
        // The page is closed inside the block, and it and the cookie folder go out of scope before
        // the flush below.
        page.ClosePage();
    }
    FlushClosedViews();
}

TEST(WkeLoaderChild, Loaded) {
    CHILD_ONLY("loaded");
    QTemporaryDir elsewhere;
    const QString loadedPath = QDir(elsewhere.path()).filePath(QStringLiteral("node.dll"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DRAVIK_ENGINE_FILE), loadedPath));
    // The copy is loaded from another directory before any path is configured. RTLD_NOW resolves
    // its symbols at once, and RTLD_LOCAL keeps them out of the global symbol namespace.
    void* module = dlopen(QFile::encodeName(loadedPath).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);

    QTemporaryDir configured;
    const QString configuredPath = QDir(configured.path()).filePath(QStringLiteral("node.dll"));
    SetWkeLibFileName(configuredPath); // not there: the loaded module serves
    // Loading with an empty file name succeeds by taking the module already in the process. The
    // handle is the one dlopen returned, and the configured name stays as set.
    EXPECT_TRUE(LoadWkeLibrary(QString()));
    EXPECT_EQ(WkeModuleHandle(), module);
    EXPECT_EQ(WkeLibFileName(), configuredPath);
    // The export table holds 193 names, indexed 0 to 192, from wkeInitialize to jsGC.
    EXPECT_EQ(WkeExportCount(), 193);
    EXPECT_STREQ(WkeExportName(0), "wkeInitialize");
    EXPECT_STREQ(WkeExportName(192), "jsGC");
    EXPECT_NE(WkeBoundEntry("wkeRunJS"), nullptr);
    EXPECT_EQ(WkeBoundEntry("wkeFinalize"), nullptr); // bound name the engine leaves out
    // Reusing the module maps no second copy.
    EXPECT_EQ(LoadedObjectsNamed("node.dll"), 1);
}

// ---- the proxy record the component hands to the engine

TEST(WkeProxyText, HostPortAndBoundedHost) {
    // p starts zeroed. Later calls reuse it, so each check reads only fields that call sets or
    // that must stay untouched.
    wkeProxy p{};
    ASSERT_TRUE(WkeProxyFromText(QStringLiteral("10.0.0.8:3128"), p));
    EXPECT_EQ(p.AType, quint32(WKE_PROXY_HTTP));
    EXPECT_STREQ(p.hostname, "10.0.0.8");
    EXPECT_EQ(p.port, 3128);

    // The text "http" after the colon yields port 8080.
    ASSERT_TRUE(WkeProxyFromText(QStringLiteral("proxy.local:http"), p));
    EXPECT_EQ(p.port, 8080);

    // Text with no colon is rejected.
    EXPECT_FALSE(WkeProxyFromText(QStringLiteral("no-port-here"), p));

    // A host longer than its field is cut to 99 bytes and stays terminated;
    // the fields after it are intact.
    const QString longHost(300, u'h');
    // 300 'h' characters exceed the field. 99 bytes are kept plus the terminator, the port still
    // parses as 81, and username keeps its zero first byte.
    ASSERT_TRUE(WkeProxyFromText(longHost + QStringLiteral(":81"), p));
    EXPECT_EQ(std::strlen(p.hostname), 99u);
    EXPECT_EQ(p.port, 81);
    EXPECT_EQ(p.username[0], 0);
}
