/*
 * Keeps the table of bound native functions and the one execution state their calls share, and
 * builds the page script that defines each bound name as a stub. The console prefixes here are
 * what the page's console handler matches to route ready, call and loaded reports away from
 * ordinary messages.
 */
#include "native_functions.h"

#include "strings_and_values.h"

std::map<QByteArray, TBoundFunction> BoundFunctions;
jsExecStateImpl TheExecState;

QString BindingScript() {
    // The console function is taken before the page's own scripts run: pages
    // that silence console.debug must not silence us.
    QString s = QStringLiteral("(function(){var enc=%1;if(!window.__wkeLog)"
                               "Object.defineProperty(window,'__wkeLog',"
                               "{value:console.debug.bind(console)});")
                    .arg(QLatin1String(JsEncodeFn));
    // A stub is skipped when the window already has a marked function under that name, so running
    // the script again in the same window keeps the first one. A call goes to __wkeQueue when that
    // exists, else out as a console message starting with CallPrefix.
    for (const auto& [name, fn] : BoundFunctions) {
        const QString n = QString::fromLatin1(name);
        s += QStringLiteral("if(!(window['%1']&&window['%1'].__wke)){var f=function(){"
                            "var a=[];for(var i=0;i<arguments.length;i++)a.push(enc(arguments[i]));"
                            "if(window.__wkeQueue)window.__wkeQueue.push(['%1',a]);"
                            "else window.__wkeLog('\\u0001wkecall:'+JSON.stringify(['%1',a]));"
                            "return undefined;};f.__wke=1;window['%1']=f;}")
                 .arg(n);
    }
    s += QStringLiteral("})();");
    return s;
}

const QString ReadyPrefix = QStringLiteral("\x01wkeready:");
const QString CallPrefix = QStringLiteral("\x01wkecall:");
const QString HtmlLoadedPrefix = QStringLiteral("\x01wkehtml:");
