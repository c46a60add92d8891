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

    // The cookies a request to Url would carry.
    QList<QNetworkCookie> CookiesFor(const QUrl& Url) const;

    QList<QNetworkCookie> AllCookies() const;

  private:
    void LoadJar();
    void SaveJar();

    QString FCookieDir;
    std::map<QString, QNetworkCookie> FCookies;
    bool FLoading = false;
};

extern std::map<QString, TWkeProfile*> Profiles;

// The absolute, clean form of a folder name; empty stays empty.
QString NormDir(const QString& Dir);

// The profile of a cookie and storage folder pair, made on first use.
TWkeProfile* ProfileFor(const QString& CookieDir, const QString& StorageDir);
