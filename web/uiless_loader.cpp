/*
 * Fetches a page over HTTP, decodes it with the charset PageCharset picks, and parses it with
 * gumbo in GoHtml. The parsed tree is walked twice. WriteOuterHtml rebuilds the source text, and
 * CollectElements flattens every element, with its lower-cased attributes and visible text, into
 * the document's collection. FDoc holds that one document; the list getters read it and resolve
 * addresses against its URL. Every Go or GoHtml replaces it, so collections and pointers from an
 * earlier call end there.
 */
#include "uiless_loader.h"

#include "http_client.h"
#include "net_helpers.h"
#include "text_codec.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <gumbo.h>

namespace {

// Void elements: WriteOuterHtml writes only their start tag and skips their children.
bool IsVoid(const QString& Tag) {
    static const QStringList tags = {
        QStringLiteral("area"),     QStringLiteral("base"),  QStringLiteral("br"),
        QStringLiteral("col"),      QStringLiteral("embed"), QStringLiteral("hr"),
        QStringLiteral("img"),      QStringLiteral("input"), QStringLiteral("link"),
        QStringLiteral("meta"),     QStringLiteral("param"), QStringLiteral("source"),
        QStringLiteral("track"),    QStringLiteral("wbr"),   QStringLiteral("keygen"),
        QStringLiteral("basefont"), QStringLiteral("frame")};
    return tags.contains(Tag);
}

// Elements whose text is written as it is (not escaped).
bool IsRawText(const QString& Tag) {
    static const QStringList tags = {QStringLiteral("script"),   QStringLiteral("style"),
                                     QStringLiteral("xmp"),      QStringLiteral("iframe"),
                                     QStringLiteral("noembed"),  QStringLiteral("noframes"),
                                     QStringLiteral("plaintext")};
    return tags.contains(Tag);
}

// Elements whose text is not visible.
bool IsHiddenText(const QString& Tag) {
    return Tag == u"script" || Tag == u"style" || Tag == u"template" || Tag == u"noscript";
}

// Elements that stand on lines of their own in the visible text; for each one CollectText adds
// "\n" before and after its content.
bool IsBlock(const QString& Tag) {
    static const QStringList tags = {
        QStringLiteral("p"),       QStringLiteral("div"),     QStringLiteral("li"),
        QStringLiteral("ul"),      QStringLiteral("ol"),      QStringLiteral("tr"),
        QStringLiteral("table"),   QStringLiteral("h1"),      QStringLiteral("h2"),
        QStringLiteral("h3"),      QStringLiteral("h4"),      QStringLiteral("h5"),
        QStringLiteral("h6"),      QStringLiteral("pre"),     QStringLiteral("blockquote"),
        QStringLiteral("section"), QStringLiteral("article"), QStringLiteral("header"),
        QStringLiteral("footer"),  QStringLiteral("nav"),     QStringLiteral("form"),
        QStringLiteral("dl"),      QStringLiteral("dt"),      QStringLiteral("dd"),
        QStringLiteral("title"),   QStringLiteral("body"),    QStringLiteral("hr"),
        QStringLiteral("address"), QStringLiteral("fieldset")};
    return tags.contains(Tag);
}

// Known tags get gumbo's normalized lower-case name. For an unknown tag, gumbo narrows the
// original tag text to the bare name, which is then lower-cased, so "<My-Tag class=x>" gives
// "my-tag".
QString TagName(const GumboElement& e) {
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(e.tag));
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, static_cast<qsizetype>(piece.length)).toLower();
}

// Escapes text for the rebuilt source. "&" is always escaped and U+00A0 becomes "&nbsp;". In text,
// "<" and ">" become entities and quotes stay; in an attribute value, only quotes become entities.
// Example: a<b "c" gives a&lt;b "c" as text and a<b &quot;c&quot; as a value.
QString EscapeText(const QString& Text, bool Attribute) {
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += Attribute ? QStringLiteral("<") : QStringLiteral("&lt;");
            break;
        case u'>':
            out += Attribute ? QStringLiteral(">") : QStringLiteral("&gt;");
            break;
        case u'"':
            out += Attribute ? QStringLiteral("&quot;") : QStringLiteral("\"");
            break;
        case 0xA0:
            out += QStringLiteral("&nbsp;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Appends Node as HTML to Out, walking the children in order. ParentTag is the enclosing element's
// name, so text under script, style and the other raw-text elements is copied without escaping.
// Attribute values are always written inside double quotes.
void WriteOuterHtml(const GumboNode* Node, const QString& ParentTag, QString& Out) {
    switch (Node->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement& e = Node->v.element;
        const QString tag = TagName(e);
        Out += u'<' + tag;
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
            Out += u' ' + QString::fromUtf8(a->name) + QStringLiteral("=\"") +
                   EscapeText(QString::fromUtf8(a->value), true) + u'"';
        }
        Out += u'>';
        if (IsVoid(tag))
            return;
        for (unsigned i = 0; i < e.children.length; ++i)
            WriteOuterHtml(static_cast<const GumboNode*>(e.children.data[i]), tag, Out);
        Out += QStringLiteral("</") + tag + u'>';
        return;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE: {
        const QString text = QString::fromUtf8(Node->v.text.text);
        Out += IsRawText(ParentTag) ? text : EscapeText(text, false);
        return;
    }
    case GUMBO_NODE_CDATA:
        Out += QStringLiteral("<![CDATA[") + QString::fromUtf8(Node->v.text.text) +
               QStringLiteral("]]>");
        return;
    case GUMBO_NODE_COMMENT:
        Out +=
            QStringLiteral("<!--") + QString::fromUtf8(Node->v.text.text) + QStringLiteral("-->");
        return;
    // The document node itself adds nothing; GoHtml starts from the root element.
    case GUMBO_NODE_DOCUMENT:
        return;
    }
}

// The visible text of Node with "\n" where lines break; runs of blanks are
// made one blank here and lines are trimmed by VisibleText.
void CollectText(const GumboNode* Node, QString& Out) {
    // A run of blanks becomes one space, and only when Out is non-empty and doesn't already end in
    // a space or line break. So "  a \n b" adds "a b" to an empty Out, and leading blanks are
    // dropped.
    if (Node->type == GUMBO_NODE_TEXT || Node->type == GUMBO_NODE_WHITESPACE ||
        Node->type == GUMBO_NODE_CDATA) {
        const QString text = QString::fromUtf8(Node->v.text.text);
        for (const QChar c : text) {
            const bool blank = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
            if (!blank)
                Out += c;
            else if (!Out.isEmpty() && !Out.endsWith(u' ') && !Out.endsWith(u'\n'))
                Out += u' ';
        }
        return;
    }
    if (Node->type != GUMBO_NODE_ELEMENT && Node->type != GUMBO_NODE_TEMPLATE)
        return;
    const GumboElement& e = Node->v.element;
    const QString tag = TagName(e);
    if (IsHiddenText(tag))
        return;
    // br gives one line break and has no children to walk.
    if (tag == u"br") {
        Out += u'\n';
        return;
    }
    const bool block = IsBlock(tag);
    if (block)
        Out += u'\n';
    for (unsigned i = 0; i < e.children.length; ++i)
        CollectText(static_cast<const GumboNode*>(e.children.data[i]), Out);
    if (block)
        Out += u'\n';
}

// Splits the collected text at line breaks, trims each line and drops empty ones; "\nHello \n\n
// World\n" becomes "Hello\nWorld".
QString VisibleText(const GumboNode* Node) {
    QString raw;
    CollectText(Node, raw);
    QStringList lines;
    for (const QString& line : raw.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    return lines.join(u'\n');
}

// Pre-order walk: each element is appended before its descendants, which gives document order. The
// innerText of each element walks that element's subtree again.
void CollectElements(const GumboNode* Node, QList<THtmlElement>& Out) {
    if (Node->type != GUMBO_NODE_ELEMENT && Node->type != GUMBO_NODE_TEMPLATE)
        return;
    const GumboElement& e = Node->v.element;
    THtmlElement el;
    el.tagName = TagName(e);
    for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        // Names are lower-cased for lookups. With QHash::insert, a later attribute of the same
        // name replaces an earlier one.
        el.Attributes.insert(QString::fromUtf8(a->name).toLower(), QString::fromUtf8(a->value));
    }
    el.innerText = VisibleText(Node);
    Out.append(std::move(el));
    for (unsigned i = 0; i < e.children.length; ++i)
        CollectElements(static_cast<const GumboNode*>(e.children.data[i]), Out);
}

// The page's character set: the answer's, else a meta declaration near the
// top, else UTF-8.
QString PageCharset(const THttpResponse& R) {
    if (!R.Charset.isEmpty() && IsKnownCharset(R.Charset))
        return R.Charset;
    // Only the first 2048 bytes are searched, read as Latin-1, which is enough to match an ASCII
    // meta declaration whatever the page's real encoding.
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = meta.match(QString::fromLatin1(R.Body.left(2048)));
    if (m.hasMatch() && IsKnownCharset(m.captured(1)))
        return m.captured(1);
    // Gives an empty name when neither the answer nor a meta tag names a known charset; Go passes
    // that on to DecodeText as it is.
    return {};
}

// The loader HttpGetText uses. Each call makes a fresh TUILess, so calls share no state. A failed
// Go leaves no document, and the result is then an empty string.
QString LoadSource(const QString& URL) {
    TUILess loader;
    loader.Go(URL);
    return loader.SourceCode();
}

} // namespace

// Compares names without regard to case. The pointers point into FItems and stay valid until the
// owning loader's next Go or GoHtml.
QList<const THtmlElement*> THtmlElementCollection::tags(const QString& TagName) const {
    QList<const THtmlElement*> out;
    for (const THtmlElement& e : FItems)
        if (e.tagName.compare(TagName, Qt::CaseInsensitive) == 0)
            out.append(&e);
    return out;
}

TUILess::TUILess(TObject* AOwner) {
    // The owner is not kept.
    Q_UNUSED(AOwner);
    Enabled = true;
}

TUILess::~TUILess() = default;

const THtmlElementCollection* TUILess::Go(const QString& URL) {
    // Dropped first, so a failed fetch leaves no document from an earlier load behind.
    FDoc.reset();
    if (OnInvoke)
        OnInvoke(this, DispIdDownloadControl, DownloadControl);
    TNetHTTPClient client;
    client.UserAgent = DefaultNetUserAgent();
    client.HandleRedirects = true;
    client.ConnectionTimeout = Timeout;
    client.ResponseTimeout = Timeout;
    QElapsedTimer clock;
    clock.start();
    const int limit = Timeout;
    // Checked on each chunk received: once the total elapsed time passes Timeout milliseconds, the
    // transfer is asked to abort, so reading the body is bounded as well.
    client.OnReceiveData = [&clock, limit](TObject*, qint64, qint64, bool& Abort) {
        if (clock.elapsed() > limit)
            Abort = true;
    };
    THttpResponse r;
    try {
        r = client.Get(URL);
    } catch (const ENetHTTPClientException&) {
        // A fetch error yields nullptr, and FDoc is already empty.
        return nullptr;
    }
    // The final address after redirects becomes the base for Absolute when the answer gives a
    // valid one; otherwise the requested URL is used.
    return GoHtml(DecodeText(r.Body, PageCharset(r)), r.Url.isValid() ? r.Url : QUrl(URL));
}

const THtmlElementCollection* TUILess::GoHtml(const QString& Html, const QUrl& BaseUrl) {
    // gumbo takes UTF-8 bytes. utf8 must outlive the parse output, whose original-text pieces
    // point into it; it does, because it goes out of scope only after gumbo_destroy_output.
    const QByteArray utf8 = Html.toUtf8();
    GumboOutput* out =
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), utf8.size());
    auto doc = std::make_unique<THtmlDocument>();
    doc->URL = BaseUrl;
    if (out->root)
        WriteOuterHtml(out->root, QString(), doc->RootOuterHtml);
    CollectElements(out->root, doc->all.FItems);
    // Everything needed has been copied into QStrings by now, so the gumbo tree can go.
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    // Replacing the document frees the previous collection along with every pointer handed out for
    // it.
    FDoc = std::move(doc);
    return &FDoc->all;
}

QString TUILess::SourceCode() const {
    return FDoc ? FDoc->RootOuterHtml : QString();
}

// Resolves Address against the document's URL by QUrl's rules; "c.png" against ".../a/b.html"
// gives ".../a/c.png". Without a document or a valid URL, the text comes back unchanged.
QString TUILess::Absolute(const QString& Address) const {
    if (!FDoc || !FDoc->URL.isValid())
        return Address;
    return FDoc->URL.resolved(QUrl(Address)).toString();
}

void TUILess::GetImageList(QStringList& list) const {
    if (!FDoc)
        return;
    // An img without src still adds an empty entry, so the list holds one entry per image in
    // document order.
    for (const THtmlElement& e : FDoc->all.FItems)
        if (e.tagName == u"img")
            list << (e.Attributes.contains(QStringLiteral("src"))
                         ? Absolute(e.Attribute(QStringLiteral("src")))
                         : QString());
}

void TUILess::GetAnchorList(QStringList& list) const {
    if (!FDoc)
        return;
    for (const THtmlElement& e : FDoc->all.FItems) {
        if (e.tagName != u"a")
            continue;
        const QString href = e.Attribute(QStringLiteral("href"));
        if (!href.isEmpty())
            list << Absolute(href);
    }
}

void TUILess::GetLinkList(QStringList& list) const {
    if (!FDoc)
        return;
    for (const THtmlElement& e : FDoc->all.FItems) {
        if (e.tagName != u"a")
            continue;
        const QString href = e.Attribute(QStringLiteral("href"));
        // Unlike GetAnchorList, this leaves out an anchor whose visible text is empty, such as a
        // link made of an image alone.
        if (!href.isEmpty() && !e.innerText.isEmpty())
            list << Absolute(href);
    }
}

QString TUILess::GetfilePart(const QString& TagName, int Index) const {
    if (!FDoc)
        return {};
    const QList<const THtmlElement*> items = FDoc->all.tags(TagName);
    // Index counts only the elements of that tag; ("td", 2) is the third td in document order.
    if (Index < 0 || Index >= items.size())
        return {};
    return items.at(Index)->innerText;
}

void InstallUILessForHttpGetText() {
    // Registers LoadSource as the document loader that HttpGetText uses.
    SetHttpGetTextDocumentLoader(&LoadSource);
}
