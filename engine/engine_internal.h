// Shared declarations of the web engine library's parts: the C interface
// built for export, and the state every part reads.
//
// One view is a page (QWebEnginePage) shown in a window (QWebEngineView). Its
// profile depends on its cookie and local-storage folders: one profile per
// pair, whose cookies we mirror in memory (for wkeGetCookieW, HttpOnly ones
// included) and in "cookies.dat" in the cookie folder. Chromium's own cookie
// database is not used, so deleting "cookies.dat" is what forgets a sign-in.
//
// Everything runs on the UI thread. Synchronous calls (wkeRunJS) wait for Qt
// WebEngine in a local event loop, so callbacks may run meanwhile; a view that
// is destroyed from inside one of its callbacks is released later.
#pragma once

#ifndef DRAVIK_ENGINE_BUILD
#define DRAVIK_ENGINE_BUILD
#endif
#include "wke.h"

#include <QString>
#include <set>

// The views not yet destroyed.
//
// A profile is released once no page and no view uses it any more: a view
// lets go of it when it is destroyed or its window closes, and a view the
// engine made for a page's new window (no component owns it) is destroyed
// when its window closes. Profiles still in use when the application ends
// are left to Qt WebEngine, which takes them down itself (deleting them
// then, with pages pending deletion, is what it warns about and crashes on).
extern std::set<wkeWebView> LiveViews;
// Set by wkeInitialize.
extern bool Initialized;

// A view not destroyed (nor being destroyed).
bool Alive(wkeWebView v);
// A live view with a page (made now if it was still pending).
bool HasPage(wkeWebView v);
