// Native functions bound by name (jsBindFunction): the table, the execution
// state of the call in progress, and the script that defines them in pages.
#pragma once

#include "engine_internal.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>

struct TBoundFunction {
    jsNativeFunction Fn = nullptr;
    unsigned ArgCount = 0;
};
extern std::map<QByteArray, TBoundFunction> BoundFunctions;

// One execution state for the process: it carries the arguments of the
// native call in progress and the text of the last jsToTempString.
struct jsExecStateImpl {
    QList<jsValue> Args;
    QByteArray TempString;
    wkeWebView View = nullptr;
};
extern jsExecStateImpl TheExecState;

// Defines the bound functions in a page: while wkeRunJS runs they queue their
// calls for it, otherwise they report them through a console message.
QString BindingScript();

// Console messages of our own scripts: a document got ready, a bound
// function was called outside wkeRunJS, a written document has loaded.
extern const QString ReadyPrefix;
extern const QString CallPrefix;
extern const QString HtmlLoadedPrefix;
