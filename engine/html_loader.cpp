// Documents handed over as text (wkeLoadHTMLW). Qt WebEngine takes a text
// document only as a percent-encoded data address capped at 2 MB, where
// punctuation and non-ASCII count three times. So a small stub document is
// loaded at the base address, and the text is written into it with
// document.open/write/close in pieces: any size, any characters, and the
// document keeps the base address's origin, cookies and storage.
#include "native_functions.h"
#include "view.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Characters per document.write: well under what one script message carries.
constexpr qsizetype HtmlChunk = 256 * 1024;

// The text as a script string literal: quotes, backslashes, line breaks and
// every other character made safe by the JSON writer.
QString ScriptLiteral(const QString& Text) {
    const QByteArray json = QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact);
    // "[" literal "]"
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

void wkeWebViewImpl::LoadHtml(const QString& Text) {
    if (!Page)
        return;
    // Without an http(s) base the document has an opaque origin and no
    // storage: keep the current site, or a loopback one. The fragment is the
    // previous page's route, not the new document's.
    QUrl base = Page->url();
    if (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https"))
        base = QUrl(QStringLiteral("http://localhost/"));
    base.setFragment(QString());
    WriteDocument(Text, base);
}

void wkeWebViewImpl::WriteDocument(const QString& Text, const QUrl& Base) {
    if (!Page)
        return;
    HtmlText = Text;
    HtmlBase = Base;
    ShowsText = true;
    ++HtmlSerial;
    HtmlPhase = THtmlPhase::Stub;
    Page->setHtml(QStringLiteral("<html><head></head><body></body></html>"), Base);
}

void wkeWebViewImpl::CancelHtml() {
    HtmlPhase = THtmlPhase::None;
}

void wkeWebViewImpl::LeaveHtml() {
    CancelHtml();
    ShowsText = false;
    HtmlText.clear();
    HtmlBase.clear();
}

void wkeWebViewImpl::WriteHtml() {
    if (!Page || HtmlPhase != THtmlPhase::Stub)
        return;
    HtmlPhase = THtmlPhase::Writing;
    const QString text = HtmlText;
    // Qt WebEngine may drop the first script it is given right after a load
    // has finished: a harmless probe goes first.
    Page->runJavaScript(QStringLiteral("0"));
    Page->runJavaScript(QStringLiteral("document.open();"));
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype n = qMin(HtmlChunk, text.size() - at);
        // Never split a surrogate pair between two writes.
        if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate())
            ++n;
        Page->runJavaScript(
            QStringLiteral("document.write(%1);").arg(ScriptLiteral(text.mid(at, n))));
        at += n;
    }
    // Ready once parsed, loaded once its load event has come (scripts and
    // pictures included), as a document loaded from an address.
    Page->runJavaScript(
        QStringLiteral("document.close();(function(){var log=window.__wkeLog||console.debug;"
                       "var ready=function(){log('\\u0001wkeready:1');};"
                       "var loaded=function(){log('\\u0001wkehtml:%1');};"
                       "if(document.readyState==='loading')"
                       "document.addEventListener('DOMContentLoaded',ready);else ready();"
                       "if(document.readyState==='complete')loaded();"
                       "else window.addEventListener('load',loaded);})();")
            .arg(HtmlSerial));
}

void wkeWebViewImpl::HtmlLoaded(qint64 Serial) {
    if (HtmlPhase != THtmlPhase::Writing || Serial != HtmlSerial)
        return;
    CancelHtml();
    ReportFinish(HtmlBase, WKE_LOADING_SUCCEEDED);
}
