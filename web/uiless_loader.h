// TUILess: loads a web page without any window and hands out its source or
// lists taken from its elements. Only the page itself is downloaded (through
// the HTTP layer); scripts, plug-ins and everything else the page names are
// neither fetched nor run. The document is parsed with a real HTML parser
// (gumbo, the HTML5 parsing algorithm), so implied elements (html, head,
// body) exist as a browser would make them.
//
//   TUILess loader;
//   if (const THtmlElementCollection* all = loader.Go(url)) { ... }
//   QStringList links;
//   loader.GetLinkList(links);
//
// One loader belongs to one thread; loads on several threads at once each use
// a loader of their own.
#pragma once

#include "shared_types.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

// One element of a loaded document.
struct THtmlElement {
    QString tagName; // lower case, as the parser names it
    QHash<QString, QString> Attributes;
    // The visible text: text of the element and its descendants without
    // scripts and styles, runs of white space as one blank, a line break
    // for "br" and around block elements, lines trimmed.
    QString innerText;
    QString Attribute(const QString& Name) const { return Attributes.value(Name); }
};

// Every element of a document in document order.
class THtmlElementCollection {
  public:
    int length() const { return static_cast<int>(FItems.size()); }
    const THtmlElement& item(int Index) const { return FItems.at(Index); }
    // The elements with that tag name (without regard to case), in order.
    QList<const THtmlElement*> tags(const QString& TagName) const;

  private:
    friend class TUILess;
    QList<THtmlElement> FItems;
};

// A loaded document: its address, its source as the root element's outer
// HTML and its elements.
struct THtmlDocument {
    QUrl URL; // the address that gave the page (after redirects)
    QString RootOuterHtml;
    THtmlElementCollection all;
};

class TUILess : public TObject {
  public:
    // The download-control value the loader works with: download only, no
    // scripts, no Java, no ActiveX controls.
    static constexpr int DownloadControl = 0xF80;
    // The ambient property that asks for it.
    static constexpr int DispIdDownloadControl = -5512;

    explicit TUILess(TObject* AOwner = nullptr);
    ~TUILess() override;

    // Called once per Go, before the page is fetched, with the property id
    // asked for and the download-control value in force.
    std::function<void(TObject* Sender, int DispId, int Value)> OnInvoke;

    // True after creation; the loader does not consult it.
    bool Enabled = true;
    // The longest a Go may take, in milliseconds (connection, waiting and
    // reading together).
    int Timeout = 30000;

    // Loads URL and returns every element of the complete document; nullptr
    // (and no document kept) when the page could not be fetched in time. The
    // collection lives until the next Go or the loader's end.
    const THtmlElementCollection* Go(const QString& URL);
    // Parses a document that is already at hand, as Go does after its fetch.
    const THtmlElementCollection* GoHtml(const QString& Html, const QUrl& BaseUrl);

    // The document of the last Go; nullptr when none.
    const THtmlDocument* Doc() const { return FDoc.get(); }
    // The outer HTML of the document's root element; empty without one.
    QString SourceCode() const;

    // Appends the source address ("src", made absolute) of every image.
    void GetImageList(QStringList& list) const;
    // Appends the address ("href", made absolute) of every anchor that has one.
    void GetAnchorList(QStringList& list) const;
    // Appends the address of every anchor with both a visible text and an
    // address.
    void GetLinkList(QStringList& list) const;
    // The visible text of the Index-th element (from 0) of that tag name;
    // empty when Index is not below their count.
    QString GetfilePart(const QString& TagName, int Index) const;

  private:
    QString Absolute(const QString& Address) const;

    std::unique_ptr<THtmlDocument> FDoc;
};

// Makes HttpGetText's mode 3 load through a TUILess (once per program).
void InstallUILessForHttpGetText();
