// Shared set-up of the tests that use web views: the engine library extracted from the
// program's resource into a private data folder and named as the library to
// load, and a wait that keeps the event loop running.
#pragma once

#include "test_util.h"

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

// Points APPDATA at a temporary folder for the whole test program (removed
// at its end), extracts the engine there and names it as the library to load
// (once).
void UseExtractedEngine();

// A folder for a web view's cookies or storage. Chromium writes into a
// profile's folder until the engine has let go of it, which may be after the
// test: so the folder lies in the test program's own temporary folder (see
// UseExtractedEngine) and goes with it when the program ends, after the
// engine has shut down.
class TEngineFolder {
  public:
    TEngineFolder();
    QString path() const { return FPath; }
    QString filePath(const QString& Name) const;

  private:
    QString FPath;
};

// Processes events until Done answers True or TimeoutMs passes; answers Done().
bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 15000);

// Runs this test program again with only Filter and the environment value
// DRAVIK_ENGINE_CHILD=Scenario; answers its exit code (0: passed). Its
// output is appended to Output.
int RunChild(const QString& Filter, const QString& Scenario, QString* Output = nullptr);
// The scenario this process runs as a child; empty in the parent.
QString ChildScenario();

// Releases what closed views left for the event loop to delete.
void FlushClosedViews();

class TWkePopupPage;
// Loads Url in Page and waits for its load end; a load-end handler the page
// already has still runs. Answers whether the load ended in time.
bool LoadAndWait(TWkePopupPage& Page, const QString& Url);

// The shop sign-ins use one cookie folder beside the program ("Cookies"),
// shared by every test program of this folder, and delete its jar: tests
// that open a sign-in page hold this lock so that test processes running in
// parallel do not see each other's jar.
std::unique_ptr<QLockFile> LockSignInCookies();
