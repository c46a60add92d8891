#include "service_hosts.h"
#include "ini_file.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Keys and placeholder defaults. Add a row when a service needs a new host.
const QHash<QString, QString>& DefaultOrigins() {
    static const QHash<QString, QString> d = {
        // Pinduoduo order-printing service: web host, API host, and the
        // platform's merchant sign-in page.
        {QStringLiteral("ddprint_web"), QStringLiteral("https://print.dravik-services.example")},
        {QStringLiteral("ddprint_api"),
         QStringLiteral("https://print-api.dravik-services.example")},
        {QStringLiteral("pdd_auth"), QStringLiteral("https://pdd-auth.dravik-services.example")},
        // Taobao shipping-assistant service and Taobao's authorisation page.
        {QStringLiteral("kdzs_web"), QStringLiteral("https://kdzs.dravik-services.example")},
        {QStringLiteral("kdzs_api"), QStringLiteral("https://kdzs-api.dravik-services.example")},
        {QStringLiteral("taobao_auth"), QStringLiteral("https://tb-auth.dravik-services.example")},
        // The shipping assistant's route host (the authorisation's redirect
        // target) and its domain, under which every landing page lies.
        {QStringLiteral("kdzs_route"), QStringLiteral("http://kdzs-route.dravik-services.example")},
        {QStringLiteral("kdzs_domain"), QStringLiteral("https://kdzs.dravik-services.example")},
        // Pinduoduo merchant back office.
        {QStringLiteral("pdd_mms"), QStringLiteral("https://mms.dravik-services.example")},
        // Update server and statistics service.
        {QStringLiteral("update"), QStringLiteral("https://update.dravik-services.example")},
        {QStringLiteral("tongji"), QStringLiteral("https://tongji.dravik-services.example")},
        // The older usage record's whole address, path included (nothing in
        // the program sends that record).
        {QStringLiteral("tongji_visit"),
         QStringLiteral("https://www.dravik-services.example/statistic/visit")},
    };
    return d;
}

const QHash<QString, QString>& DefaultValues() {
    static const QHash<QString, QString> d = {
        // The order-printing service's client id on the platform's service
        // market: 32 lower-case hexadecimal digits.
        {QStringLiteral("ddprint_appid"), QStringLiteral("5d1c0a4f7e2b9c83a6f0d4e1b7c2a958")},
    };
    return d;
}

QMutex GMutex;
bool GLoaded = false;
QHash<QString, QString> GOrigins;
QHash<QString, QString> GValues;

void Load() {
    if (GLoaded)
        return;
    GOrigins = DefaultOrigins();
    GValues = DefaultValues();
    const QString file = qEnvironmentVariable("DRAVIK_SERVICES");
    if (!file.isEmpty()) {
        const TIniFile ini(file);
        for (const QString& key : ini.ReadSection(QStringLiteral("hosts"))) {
            QString v = ini.ReadString(QStringLiteral("hosts"), key, QString());
            while (v.endsWith(u'/'))
                v.chop(1);
            GOrigins[key.toLower()] = v;
        }
        for (const QString& key : ini.ReadSection(QStringLiteral("values")))
            GValues[key.toLower()] = ini.ReadString(QStringLiteral("values"), key, QString());
    }
    GLoaded = true;
}

} // namespace

QString ServiceOrigin(const QString& Key) {
    QMutexLocker lock(&GMutex);
    Load();
    return GOrigins.value(Key.toLower());
}

QString ServiceValue(const QString& Key) {
    QMutexLocker lock(&GMutex);
    Load();
    return GValues.value(Key.toLower());
}

void ReloadServiceHosts() {
    QMutexLocker lock(&GMutex);
    GLoaded = false;
}
