/*
 * Keeps one QWebEngineProfile per cookie and storage folder pair in Profiles, and mirrors that
 * profile's cookies in a map keyed by name, domain and path that is written to cookies.dat after
 * each change. The store's added and removed signals feed Remember and the erase handler, and both
 * of them rewrite the jar. LoadJar replays the file into the store with FLoading set, so no save
 * runs while the file is being read. FSetOrder gives each key a first-set number, so Ordered,
 * AllCookies, CookiesFor and the jar keep creation order. Views count their pages through
 * PageMade, and the last page's destruction schedules the profile's release.
 */
#include "profiles.h"

#include "view.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QWebEngineCookieStore>
#include <QTimer>
#include <QWebEngineProfile>
#include <algorithm>

// One key per name, domain and path: a cookie with the same three replaces the stored one and
// keeps its first-set number.
QString CookieKey(const QNetworkCookie& c) {
    return QString::fromUtf8(c.name()) + u'\x1f' + c.domain() + u'\x1f' + c.path();
}

TWkeProfile::TWkeProfile(const QString& CookieDir, const QString& StorageDir)
    : FCookieDir(CookieDir) {
    const QString storage = !StorageDir.isEmpty() ? StorageDir : CookieDir;
    // With both folders empty the profile has no name and JarFile is empty, so LoadJar and SaveJar
    // do nothing.
    if (storage.isEmpty()) {
        Profile = new QWebEngineProfile(this); // off the record
    } else {
        // The name is derived from a hash of both folders, so a given pair asks for the same named
        // profile each time.
        const QString name =
            QStringLiteral("dravik-") + QString::number(qHash(storage + u'|' + CookieDir), 16);
        Profile = new QWebEngineProfile(name, this);
        Profile->setPersistentStoragePath(storage);
        Profile->setCachePath(storage + QStringLiteral("/Cache"));
        // Our own jar is the cookie file: Chromium keeps its cookies in
        // memory only.
        Profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    }
    Store = Profile->cookieStore();
    // The filter reads CookiesEnabled on every access, so changing it later takes effect without
    // installing a new filter.
    Store->setCookieFilter(
        [this](const QWebEngineCookieStore::FilterRequest&) { return CookiesEnabled; });
    connect(Store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& c) { Remember(c); });
    connect(Store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& c) {
        // The place of a cookie is kept: one set again over it (the browser
        // removes the old one first) keeps the old one's place.
        if (FCookies.erase(CookieKey(c)))
            SaveJar();
    });
    LoadJar();
}

QString TWkeProfile::JarFile() const {
    return FCookieDir.isEmpty() ? QString() : FCookieDir + QStringLiteral("/cookies.dat");
}

void TWkeProfile::Revisit() {
    // This runs only when a jar path exists, its file is gone and cookies are still held; a first
    // visit with no file and nothing in memory changes nothing.
    if (!JarFile().isEmpty() && !QFileInfo::exists(JarFile()) && !FCookies.empty()) {
        FCookies.clear();
        FSetOrder.clear();
        Store->deleteAllCookies();
    }
}

// Overwrites the stored copy but keeps its first-set number, so a cookie set again with a new
// value keeps its place. Every call rewrites the jar unless a load is running.
void TWkeProfile::Remember(const QNetworkCookie& c) {
    const QString key = CookieKey(c);
    FCookies[key] = c;
    if (!FSetOrder.count(key))
        FSetOrder[key] = FNextOrder++;
    SaveJar();
}

void TWkeProfile::PageMade(QObject* Page) {
    ++FPages;
    // Each destroyed page lowers the count and only the last one schedules the release.
    // ReleaseUnusedProfile checks the count again, so a page made in between keeps the profile.
    connect(Page, &QObject::destroyed, this, [this] {
        if (--FPages > 0)
            return;
        // Released once the event that destroyed the page is over.
        QTimer::singleShot(0, this, [this] { ReleaseUnusedProfile(this); });
    });
}

QList<const QNetworkCookie*> TWkeProfile::Ordered() const {
    QList<const QNetworkCookie*> out;
    for (const auto& [key, c] : FCookies)
        out.append(&c);
    // Every key in FCookies has a number, because Remember and LoadJar add both together, so at()
    // finds one.
    std::stable_sort(out.begin(), out.end(),
                     [this](const QNetworkCookie* a, const QNetworkCookie* b) {
                         return FSetOrder.at(CookieKey(*a)) < FSetOrder.at(CookieKey(*b));
                     });
    return out;
}

void TWkeProfile::SetCookie(const QNetworkCookie& c, const QUrl& Origin) {
    // The copy kept in the map takes the origin's host and default path when the cookie names
    // none, so the jar records where it applies.
    QNetworkCookie k = c;
    if (k.domain().isEmpty())
        k.setDomain(Origin.host());
    if (k.path().isEmpty())
        k.setPath(DefaultCookiePath(Origin));
    Store->setCookie(c, Origin);
    Remember(k);
}

QList<QNetworkCookie> TWkeProfile::CookiesFor(const QUrl& Url) const {
    QList<QNetworkCookie> out;
    const QString host = Url.host().toLower();
    QString path = Url.path();
    if (path.isEmpty())
        path = QStringLiteral("/");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie* each : Ordered()) {
        const QNetworkCookie& c = *each;
        QString d = c.domain().toLower();
        bool match;
        // A leading dot covers the domain and its subdomains: ".example.com" matches "example.com"
        // and "a.example.com" but not "badexample.com". Without a dot only the exact host matches.
        if (d.startsWith(u'.')) {
            d = d.mid(1);
            match = host == d || host.endsWith(u'.' + d);
        } else {
            match = host == d;
        }
        if (!match)
            continue;
        const QString cp = c.path().isEmpty() ? QStringLiteral("/") : c.path();
        // "/a" matches "/a" and "/a/b" but not "/ab", while "/a/" matches "/a/b". at() stays in
        // range because a path that starts with cp and differs from it is longer.
        if (!(path == cp ||
              (path.startsWith(cp) && (cp.endsWith(u'/') || path.at(cp.size()) == u'/'))))
            continue;
        if (c.isSecure() && Url.scheme() != QLatin1String("https"))
            continue;
        // Expired persistent cookies are left out; session cookies are always kept.
        if (!c.isSessionCookie() && c.expirationDate().toUTC() <= now)
            continue;
        out.append(c);
    }
    // The sort is stable, so paths of equal length stay in first-set order. An empty path counts
    // as length 0 and sorts after "/".
    std::stable_sort(out.begin(), out.end(), [](const QNetworkCookie& a, const QNetworkCookie& b) {
        return a.path().size() > b.path().size();
    });
    return out;
}

QList<QNetworkCookie> TWkeProfile::AllCookies() const {
    QList<QNetworkCookie> out;
    for (const QNetworkCookie* c : Ordered())
        out.append(*c);
    return out;
}

void TWkeProfile::LoadJar() {
    const QString jar = JarFile();
    if (jar.isEmpty())
        return;
    QFile f(jar);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    FLoading = true;
    // The file holds one raw cookie per line as SaveJar writes it. Cookies that have already
    // expired are dropped while loading.
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.isEmpty())
            continue;
        for (QNetworkCookie c : QNetworkCookie::parseCookies(l)) {
            if (!c.isSessionCookie() && c.expirationDate().toUTC() <= now)
                continue;
            // A domain without a leading dot is host-only. The map keeps the domain as read, but
            // the store's copy has it cleared, so the cookie takes its host from the origin built
            // here.
            const bool hostOnly = !c.domain().startsWith(u'.');
            QUrl origin;
            // A secure cookie gets an https origin.
            origin.setScheme(c.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
            origin.setHost(hostOnly ? c.domain() : c.domain().mid(1));
            origin.setPath(c.path().isEmpty() ? QStringLiteral("/") : c.path());
            FCookies[CookieKey(c)] = c;
            if (!FSetOrder.count(CookieKey(c)))
                FSetOrder[CookieKey(c)] = FNextOrder++;
            if (hostOnly)
                c.setDomain(QString());
            Store->setCookie(c, origin);
        }
    }
    FLoading = false;
}

void TWkeProfile::SaveJar() {
    const QString jar = JarFile();
    // Nothing is written without a cookie folder or while LoadJar is replaying the file.
    if (jar.isEmpty() || FLoading)
        return;
    QByteArray text;
    for (const QNetworkCookie* c : Ordered())
        text += c->toRawForm(QNetworkCookie::Full) + '\n';
    QDir().mkpath(FCookieDir);
    // QSaveFile writes a temporary file and replaces the jar only on commit, so a failed write
    // leaves the old jar whole.
    QSaveFile f(jar);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text);
        f.commit();
    }
}

std::map<QString, TWkeProfile*> Profiles;

// "/a/b/c" has its last slash at 4 and gives "/a/b". "/a" has it at 0 and gives "/". An empty or
// relative path also gives "/".
QString DefaultCookiePath(const QUrl& Url) {
    const QString path = Url.path();
    if (!path.startsWith(u'/'))
        return QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString NormDir(const QString& Dir) {
    if (Dir.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(Dir).absoluteFilePath());
}

QString ProfileKey(const QString& CookieDir, const QString& StorageDir) {
    // Without a storage folder of its own a view keeps its storage in the
    // cookie folder: the same profile as a view naming that folder for both,
    // so that the two share one cookie store and never write the folder's
    // jar from two different copies.
    return CookieDir + u'|' + (StorageDir.isEmpty() ? CookieDir : StorageDir);
}

// The profile is found by the folder pair key. A new one is made with the resolved storage folder
// and stays in Profiles until ReleaseUnusedProfile removes it.
TWkeProfile* ProfileFor(const QString& CookieDir, const QString& StorageDir) {
    const QString storage = StorageDir.isEmpty() ? CookieDir : StorageDir;
    const QString key = ProfileKey(CookieDir, StorageDir);
    auto it = Profiles.find(key);
    if (it != Profiles.end())
        return it->second;
    auto* p = new TWkeProfile(CookieDir, storage);
    Profiles[key] = p;
    return p;
}
