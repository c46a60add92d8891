/*
 * Loads the web engine's shared library, binds its exported functions by name and keeps everything
 * in one process-wide state. LoadWkeLibrary first reuses an already loaded module with the same
 * file name, found by walking the loader's list, and otherwise dlopens the configured path. It
 * then fills Entries and Extensions from dlsym in list order and copies the subset the program
 * calls into TWkeApi through FillApi. StartWkeEngine runs that load once, calls the engine's
 * initializer and hands over the plugin folder. Until a load succeeds, Wke() holds only null
 * pointers.
 */
#include "engine_loader.h"

#include <QFileInfo>
#include <cfenv>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <stdexcept>

namespace {

// The engine's exports, bound by name in this order.
const char* const ExportNames[] = {
    "wkeInitialize",
    "wkeInitializeEx",
    "wkeConfigure",
    "wkeFinalize",
    "wkeUpdate",
    "wkeGetVersion",
    "wkeGetVersionString",
    "wkeSetFileSystem",
    "wkeCreateWebView",
    "wkeGetWebView",
    "wkeDestroyWebView",
    "wkeGetName",
    "wkeSetName",
    "wkeIsTransparent",
    "wkeSetTransparent",
    "wkeSetUserAgent",
    "wkeSetUserAgentW",
    "wkeLoadURL",
    "wkeLoadURLW",
    "wkePostURL",
    "wkePostURLW",
    "wkeLoadHTML",
    "wkeLoadHTMLW",
    "wkeLoadFile",
    "wkeLoadFileW",
    "wkeLoad",
    "wkeLoadW",
    "wkeIsLoading",
    "wkeIsDocumentReady",
    "wkeStopLoading",
    "wkeReload",
    "wkeGetTitle",
    "wkeGetTitleW",
    "wkeResize",
    "wkeGetWidth",
    "wkeGetHeight",
    "wkeGetContentWidth",
    "wkeGetContentHeight",
    "wkePaint",
    "wkePaint2",
    "wkeGetViewDC",
    "wkeCanGoBack",
    "wkeGoBack",
    "wkeCanGoForward",
    "wkeGoForward",
    "wkeEditorSelectAll",
    "wkeEditorCopy",
    "wkeEditorCut",
    "wkeEditorPaste",
    "wkeEditorDelete",
    "wkeGetCookieW",
    "wkeGetCookie",
    "wkeSetCookieEnabled",
    "wkeIsCookieEnabled",
    "wkeSetMediaVolume",
    "wkeGetMediaVolume",
    "wkeFireMouseEvent",
    "wkeFireContextMenuEvent",
    "wkeFireMouseWheelEvent",
    "wkeFireKeyUpEvent",
    "wkeFireKeyDownEvent",
    "wkeFireKeyPressEvent",
    "wkeSetFocus",
    "wkeKillFocus",
    "wkeGetCaretRect",
    "wkeRunJS",
    "wkeRunJSW",
    "wkeGlobalExec",
    "wkeSleep",
    "wkeWake",
    "wkeIsAwake",
    "wkeSetZoomFactor",
    "wkeGetZoomFactor",
    "wkeSetEditable",
    "wkeGetString",
    "wkeGetStringW",
    "wkeSetString",
    "wkeSetStringW",
    "wkeOnTitleChanged",
    "wkeOnURLChanged",
    "wkeOnPaintUpdated",
    "wkeOnAlertBox",
    "wkeOnConfirmBox",
    "wkeOnPromptBox",
    "wkeOnNavigation",
    "wkeOnCreateView",
    "wkeOnDocumentReady",
    "wkeOnLoadingFinish",
    "wkeOnConsole",
    "wkeNetOnResponse",
    "wkeCreateWebWindow",
    "wkeDestroyWebWindow",
    "wkeGetWindowHandle",
    "wkeOnWindowClosing",
    "wkeOnWindowDestroy",
    "wkeShowWindow",
    "wkeEnableWindow",
    "wkeMoveWindow",
    "wkeMoveToCenter",
    "wkeResizeWindow",
    "wkeSetWindowTitle",
    "wkeSetWindowTitleW",
    "wkeSetCookieJarPath",
    "wkeSetCookie",
    "wkeGetURL",
    "wkeWebFrameGetMainFrame",
    "wkeIsMainFrame",
    "wkeRunJsByFrame",
    "wkeVisitAllCookie",
    "wkeSetLocalStorageFullPath",
    "wkePerformCookieCommand",
    "wkeNetCancelRequest",
    "wkeSetHeadlessEnabled",
    "wkeSetTouchEnabled",
    "wkeSetMouseEnabled",
    "wkeSetUIThreadCallback",
    "wkeOnLoadUrlBegin",
    "wkeOnLoadUrlEnd",
    "wkeOnDownload",
    "wkeOnDocumentReady2",
    "wkeOnURLChanged2",
    "wkeSetProxy",
    "wkeSetViewProxy",
    "wkeGetFrameUrl",
    "wkeNetGetPostBody",
    "wkeNetGetRequestMethod",
    "wkeSetDebugConfig",
    "wkeSetDragEnable",
    "wkeOnMouseOverUrlChanged",
    "wkeSetDeviceParameter",
    "wkeAddPluginDirectory",
    "wkeGetSource",
    "wkeNetHookRequest",
    "wkeSetNavigationToNewWindowEnable",
    "wkeSetNpapiPluginsEnabled",
    "wkeSetCspCheckEnable",
    "wkeCreateWebCustomWindow",
    "wkeUtilSerializeToMHTML",
    "wkeFireWindowsMessage",
    "wkeNetSetHTTPHeaderField",
    "jsBindFunction",
    "jsBindGetter",
    "jsBindSetter",
    "jsArgCount",
    "jsArgType",
    "jsArg",
    "jsTypeOf",
    "jsIsNumber",
    "jsIsString",
    "jsIsBoolean",
    "jsIsObject",
    "jsIsFunction",
    "jsIsUndefined",
    "jsIsNull",
    "jsIsArray",
    "jsIsTrue",
    "jsIsFalse",
    "jsToInt",
    "jsToFloat",
    "jsToDouble",
    "jsToBoolean",
    "jsToTempString",
    "jsToTempStringW",
    "jsInt",
    "jsFloat",
    "jsDouble",
    "jsBoolean",
    "jsUndefined",
    "jsNull",
    "jsTrue",
    "jsFalse",
    "jsString",
    "jsStringW",
    "jsEmptyObject",
    "jsEmptyArray",
    "jsObject",
    "jsFunction",
    "jsGetData",
    "jsGet",
    "jsSet",
    "jsGetAt",
    "jsSetAt",
    "jsGetLength",
    "jsSetLength",
    "jsGlobalObject",
    "jsGetWebView",
    "jsEval",
    "jsEvalW",
    "jsCall",
    "jsCallGlobal",
    "jsGetGlobal",
    "jsSetGlobal",
    "jsGC",
};
// Derived from the array length; the static_assert pins it at 193, so adding or dropping a name
// fails to compile instead of silently changing WkeExportCount and the size of Entries.
constexpr int ExportCount = sizeof(ExportNames) / sizeof(ExportNames[0]);
static_assert(ExportCount == 193);

// Our own window-placement exports, bound after the list.
const char* const ExtensionNames[] = {"wkeGetWindowRect", "wkeSetWindowTopMost", "wkeGetWorkArea"};

// Thrown by LoadWkeLibrary when neither an already loaded module nor a file at LibFileName yields
// a handle.
const char* const LoadError =
    "Load node.dll Error,Please check the file(copy the dll file to application path)!";

// Entries[i] holds the dlsym result for ExportNames[i] and Extensions[i] the one for
// ExtensionNames[i]; each is null when the library lacks that name. Api is value-initialised, so
// every pointer stays null until FillApi runs.
struct TModuleState {
    // A bare file name until replaced; LoadWkeLibrary swaps in its Path argument only when that
    // names an existing file.
    QString LibFileName = QStringLiteral("node.dll");
    QString PluginDir;
    // Set by LoadWkeLibrary and never passed to dlclose here.
    void* Module = nullptr;
    bool Started = false;
    void* Entries[ExportCount] = {};
    void* Extensions[3] = {};
    TWkeApi Api{};
};

// A function-local static is built on first use, so no other file's static initialisation can
// reach it before it exists; the state itself has no locking.
TModuleState& State() {
    static TModuleState s;
    return s;
}

// An already loaded module whose file name (folder ignored) is FileName.
struct TFindLoaded {
    QString FileName;
    // The full name as the loader reports it, which is what dlopen needs; empty when nothing
    // matched.
    QByteArray Found;
};

// dl_iterate_phdr calls this once per loaded object; returning 1 stops the walk, so the first
// match wins. Entries with an empty name are skipped.
int FindLoadedCallback(dl_phdr_info* Info, size_t, void* Data) {
    auto* f = static_cast<TFindLoaded*>(Data);
    if (!Info->dlpi_name || !*Info->dlpi_name)
        return 0;
    const QString name = QString::fromLocal8Bit(Info->dlpi_name);
    // Only the file-name part is compared, case-sensitively, so "/opt/x/node.dll" matches
    // "node.dll".
    if (QFileInfo(name).fileName() == f->FileName) {
        f->Found = Info->dlpi_name;
        return 1;
    }
    return 0;
}

void* FindLoadedModule(const QString& FileName) {
    TFindLoaded f{FileName, {}};
    dl_iterate_phdr(FindLoadedCallback, &f);
    if (f.Found.isEmpty())
        return nullptr;
    // RTLD_NOLOAD yields a handle only for an object that is already loaded and never maps a new
    // copy; a null result sends LoadWkeLibrary on to the file path.
    return dlopen(f.Found.constData(), RTLD_NOW | RTLD_NOLOAD);
}

// Linear search through the 193 exports, then the 3 extensions; for example "wkeGetWorkArea"
// misses the first loop and returns Extensions[2]. Unknown names give null, and so does any name
// before loading, since the arrays start zeroed.
void* Entry(const char* Name) {
    const TModuleState& s = State();
    for (int i = 0; i < ExportCount; ++i)
        if (std::strcmp(ExportNames[i], Name) == 0)
            return s.Entries[i];
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(ExtensionNames[i], Name) == 0)
            return s.Extensions[i];
    return nullptr;
}

template <typename F> void Take(F& Field, const char* Name) {
    // F is deduced from the field, so the void* is cast to exactly that field's function-pointer
    // type.
    Field = reinterpret_cast<F>(Entry(Name));
}

void FillApi() {
    TWkeApi& a = State().Api;
// The export name is the stringified field name, so a field and the symbol it is bound to cannot
// drift apart; a missing export leaves the field null.
#define WKE_TAKE(name) Take(a.name, #name)
    WKE_TAKE(wkeInitialize);
    WKE_TAKE(wkeAddPluginDirectory);
    WKE_TAKE(wkeSetProxy);
    WKE_TAKE(wkeSetViewProxy);
    WKE_TAKE(wkeCreateWebWindow);
    WKE_TAKE(wkeShowWindow);
    WKE_TAKE(wkeGetWindowHandle);
    WKE_TAKE(wkeSetWindowTitleW);
    WKE_TAKE(wkeDestroyWebView);
    WKE_TAKE(wkeGetViewDC);
    WKE_TAKE(wkeSetFocus);
    WKE_TAKE(wkeSetUserAgentW);
    WKE_TAKE(wkeSetCookieEnabled);
    WKE_TAKE(wkeIsCookieEnabled);
    WKE_TAKE(wkeSetCookieJarPath);
    WKE_TAKE(wkeSetLocalStorageFullPath);
    WKE_TAKE(wkeSetNavigationToNewWindowEnable);
    WKE_TAKE(wkeSetCspCheckEnable);
    WKE_TAKE(wkeSetHeadlessEnabled);
    WKE_TAKE(wkeSetTouchEnabled);
    WKE_TAKE(wkeSetDragEnable);
    WKE_TAKE(wkeSetZoomFactor);
    WKE_TAKE(wkeGetZoomFactor);
    WKE_TAKE(wkeSetDebugConfig);
    WKE_TAKE(wkeSetDeviceParameter);
    WKE_TAKE(wkeLoadURLW);
    WKE_TAKE(wkeLoadHTMLW);
    WKE_TAKE(wkeLoadFileW);
    WKE_TAKE(wkeReload);
    WKE_TAKE(wkeStopLoading);
    WKE_TAKE(wkeGoBack);
    WKE_TAKE(wkeGoForward);
    WKE_TAKE(wkeCanGoBack);
    WKE_TAKE(wkeCanGoForward);
    WKE_TAKE(wkeGetURL);
    WKE_TAKE(wkeGetTitleW);
    WKE_TAKE(wkeGetContentWidth);
    WKE_TAKE(wkeGetContentHeight);
    WKE_TAKE(wkeGetCookieW);
    WKE_TAKE(wkeSetCookie);
    WKE_TAKE(wkeVisitAllCookie);
    WKE_TAKE(wkeFireMouseEvent);
    WKE_TAKE(wkeFireKeyDownEvent);
    WKE_TAKE(wkeFireKeyUpEvent);
    WKE_TAKE(wkeRunJS);
    WKE_TAKE(wkeGlobalExec);
    WKE_TAKE(jsIsNumber);
    WKE_TAKE(jsIsBoolean);
    WKE_TAKE(jsIsString);
    WKE_TAKE(jsIsNull);
    WKE_TAKE(jsToInt);
    WKE_TAKE(jsToBoolean);
    WKE_TAKE(jsToTempString);
    WKE_TAKE(jsBindFunction);
    WKE_TAKE(jsArg);
    WKE_TAKE(wkeGetStringW);
    WKE_TAKE(wkeSetString);
    WKE_TAKE(wkeIsMainFrame);
    WKE_TAKE(wkeNetHookRequest);
    WKE_TAKE(wkeNetCancelRequest);
    WKE_TAKE(wkeOnTitleChanged);
    WKE_TAKE(wkeOnURLChanged);
    WKE_TAKE(wkeOnNavigation);
    WKE_TAKE(wkeOnLoadingFinish);
    WKE_TAKE(wkeOnDocumentReady2);
    WKE_TAKE(wkeOnWindowClosing);
    WKE_TAKE(wkeOnWindowDestroy);
    WKE_TAKE(wkeOnPaintUpdated);
    WKE_TAKE(wkeOnCreateView);
    WKE_TAKE(wkeOnAlertBox);
    WKE_TAKE(wkeOnConfirmBox);
    WKE_TAKE(wkeOnPromptBox);
    WKE_TAKE(wkeOnConsole);
    WKE_TAKE(wkeOnLoadUrlBegin);
    WKE_TAKE(wkeOnLoadUrlEnd);
    WKE_TAKE(wkeOnDownload);
    WKE_TAKE(wkeOnMouseOverUrlChanged);
    WKE_TAKE(wkeMoveWindow);
    // These three come from ExtensionNames, so Entry finds them in its second loop.
    WKE_TAKE(wkeGetWindowRect);
    WKE_TAKE(wkeSetWindowTopMost);
    WKE_TAKE(wkeGetWorkArea);
#undef WKE_TAKE
}

} // namespace

QString WkeLibFileName() {
    return State().LibFileName;
}
void SetWkeLibFileName(const QString& FileName) {
    State().LibFileName = FileName;
}
QString WkePluginDir() {
    return State().PluginDir;
}
void SetWkePluginDir(const QString& Dir) {
    State().PluginDir = Dir;
}

QString WkeDefaultUserAgent() {
    return QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like "
                          "Gecko) Chrome/49.0.1650.63 Safari/537.36 Ostrel.WKE 1.2");
}

bool WkeEngineStarted() {
    return State().Started;
}
void* WkeModuleHandle() {
    return State().Module;
}
const TWkeApi& Wke() {
    return State().Api;
}
void* WkeBoundEntry(const char* Name) {
    // The null check keeps strcmp from receiving a null pointer.
    return Name ? Entry(Name) : nullptr;
}
int WkeExportCount() {
    return ExportCount;
}
const char* WkeExportName(int Index) {
    // Indexes outside 0..192 give null rather than reading past the array.
    return Index >= 0 && Index < ExportCount ? ExportNames[Index] : nullptr;
}

bool LoadWkeLibrary(const QString& Path) {
    TModuleState& s = State();
    // The engine's arithmetic must not trap.
    fedisableexcept(FE_ALL_EXCEPT);
    // Only the file name of LibFileName is searched for, so a module loaded from any folder is
    // reused and Path is then ignored.
    void* module = FindLoadedModule(QFileInfo(s.LibFileName).fileName());
    if (!module) {
        // With an empty Path, as StartWkeEngine passes, the current LibFileName ("node.dll" at
        // first) is tried relative to the working directory.
        if (!Path.isEmpty() && QFileInfo(Path).isFile())
            s.LibFileName = Path;
        if (QFileInfo(s.LibFileName).isFile())
            module = dlopen(QFileInfo(s.LibFileName).absoluteFilePath().toLocal8Bit().constData(),
                            RTLD_NOW | RTLD_LOCAL);
    }
    if (!module)
        throw std::runtime_error(LoadError);
    s.Module = module;
    // Each listed name is looked up; an absent export is not an error and just leaves a null
    // entry.
    for (int i = 0; i < ExportCount; ++i)
        s.Entries[i] = dlsym(module, ExportNames[i]);
    for (int i = 0; i < 3; ++i)
        s.Extensions[i] = dlsym(module, ExtensionNames[i]);
    // Must follow the dlsym loops, because FillApi reads the entries they fill.
    FillApi();
    // Never answers False; failure is reported only through the exception.
    return true;
}

bool StartWkeEngine() {
    TModuleState& s = State();
    // A module already loaded, including one loaded by a direct LoadWkeLibrary call, makes this
    // return False without initialising and without setting Started.
    if (s.Module)
        return false;
    // An exception from the load propagates out, leaving Started false.
    LoadWkeLibrary(QString());
    if (s.Api.wkeInitialize)
        s.Api.wkeInitialize();
    if (!s.PluginDir.isEmpty() && s.Api.wkeAddPluginDirectory)
        s.Api.wkeAddPluginDirectory(nullptr,
                                    reinterpret_cast<const char16_t*>(s.PluginDir.utf16()));
    s.Started = true;
    return true;
}

QString WkeStringToStr(wkeString S) {
    const TWkeApi& a = State().Api;
    // Null for a null engine string or when wkeGetStringW is unbound; a null text pointer also
    // gives an empty QString, and fromUtf16 reads up to the terminating zero.
    if (!S || !a.wkeGetStringW)
        return {};
    const char16_t* t = a.wkeGetStringW(S);
    return t ? QString::fromUtf16(t) : QString();
}
