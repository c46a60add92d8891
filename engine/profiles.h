// Profiles and the cookie jar: one Qt WebEngine profile per cookie and
// local-storage folder pair, whose cookies are mirrored in memory and in
// "cookies.dat" in the cookie folder.
#pragma once

#include "engine_internal.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>
#include <map>

class QWebEngineCookieStore;
class QWebEngineProfile;

QString CookieKey(const QNetworkCookie& c);

class TWkeProfile : public QObject {
  public:
    TWkeProfile(const QString& CookieDir, const QString& StorageDir);

    QWebEngineProfile* Profile = nullptr;
    QWebEngineCookieStore* Store = nullptr;
    bool CookiesEnabled = true;
    bool DownloadHooked = false;

    QString JarFile() const;

    // A view names this folder again: when its jar file was deleted, the
    // cookies it held are forgotten too.
    void Revisit();

    void Remember(const QNetworkCookie& c);

    void SetCookie(const QNetworkCookie& c, const QUrl& Origin);

    // The cookies a request to Url would carry, in the order the browser
    // sends them: longer paths first, then the older first.
    QList<QNetworkCookie> CookiesFor(const QUrl& Url) const;

    // In the order they were first set.
    QList<QNetworkCookie> AllCookies() const;

    // A page of this profile was made: counted until it is destroyed.
    void PageMade(QObject* Page);
    int Pages() const { return FPages; }
    // Writes the jar file now.
    void SaveJar();

  private:
    void LoadJar();
    // The cookies in the order they were first set.
    QList<const QNetworkCookie*> Ordered() const;

    QString FCookieDir;
    std::map<QString, QNetworkCookie> FCookies;
    // When each cookie was first set (a cookie set again keeps its place, as
    // the browser keeps its creation time).
    std::map<QString, qint64> FSetOrder;
    qint64 FNextOrder = 0;
    bool FLoading = false;
    int FPages = 0;
};

extern std::map<QString, TWkeProfile*> Profiles;

// The absolute, clean form of a folder name; empty stays empty.
QString NormDir(const QString& Dir);

// The path a cookie set without one takes at Url: the address's folder
// ("/a/b" for "/a/b/c"), "/" at the top.
QString DefaultCookiePath(const QUrl& Url);

// The key of a folder pair's profile in Profiles.
QString ProfileKey(const QString& CookieDir, const QString& StorageDir);

// The profile of a cookie and storage folder pair, made on first use.
TWkeProfile* ProfileFor(const QString& CookieDir, const QString& StorageDir);
