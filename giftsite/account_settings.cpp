/*
 * Keeps the account manager's settings in one INI section. The constructor picks the file and
 * loads every key, and the destructor writes them back, so changes made through the setters reach
 * the disk only at destruction or at an explicit SaveSettings. getTrueUrl turns a URL template
 * into the site's address using the loaded domain and HTTPS flag. doAfterLogin marks the session
 * as signed in before it notifies OnWebLogined. The user name and password are kept on disk only
 * while Remember is set.
 */
#include "account_settings.h"
#include "ini_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <stdexcept>

namespace {
// Every key is read and written under this one section, so LoadSettings and SaveSettings must use
// the same key names, goodweigth included, for a value to survive a restart.
const QString KSection = QStringLiteral("setting");
}

TUserManagerBase::TUserManagerBase(const QString& SettingsFile) {
    // An empty argument falls back to Appset.ini beside the executable; this path is fixed here
    // and used by every load and save.
    FsetFn =
        SettingsFile.isEmpty()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Appset.ini"))
            : SettingsFile;
    LoadSettings();
    // The login window always opens on the first platform; the choice made
    // there is written back at the end.
    FDefPlatform = 0;
    FLogined = false;
}

TUserManagerBase::~TUserManagerBase() {
    // Writes back all settings, including the platform chosen after the constructor reset it to 0.
    SaveSettings();
}

TExpressInfo TUserManagerBase::getExpressList(int) const {
    // Reached only through a subclass that reports express entries without overriding this; the
    // base GetExpressCount answers 0, so loops driven by the count never call it.
    throw std::logic_error("Abstract error: getExpressList");
}

void TUserManagerBase::doAfterLogin() {
    // Set before the event fires, so a handler already sees Logined() as true.
    FLogined = true;
    if (OnWebLogined)
        OnWebLogined(this);
}

QString TUserManagerBase::getTrueUrl(const QString& Aurl) const {
    if (!Aurl.contains(QLatin1String("%s")))
        return Aurl;
    QString r = Aurl;
    r.replace(r.indexOf(QLatin1String("%s")), 2, FDomain);
    if (Fhttps)
        r.replace(QRegularExpression(QStringLiteral("http://"),
                                     QRegularExpression::CaseInsensitiveOption),
                  QStringLiteral("https://"));
    return r;
}

void TUserManagerBase::LoadSettings() {
    const TIniFile ini(FsetFn);
    FDomain = ini.ReadString(KSection, QStringLiteral("domain"), QString());
    Fhttps = ini.ReadBool(KSection, QStringLiteral("https"), false);
    FUserName = ini.ReadString(KSection, QStringLiteral("user"), QString());
    FPassword = ini.ReadString(KSection, QStringLiteral("pass"), QString());
    FRemember = ini.ReadBool(KSection, QStringLiteral("remember"), false);
    FDefaultGoods = ini.ReadInteger(KSection, QStringLiteral("defaultgoods"), 0);
    FDefaultExp = ini.ReadInteger(KSection, QStringLiteral("defaultexpress"), 0);
    FDefaultStore = ini.ReadInteger(KSection, QStringLiteral("defaultstore"), 0);
    FDefPlatform = ini.ReadInteger(KSection, QStringLiteral("defaultplatform"), 1);
    FGoodsName = ini.ReadString(KSection, QStringLiteral("goodsname"), QStringLiteral("衣物"));
    FGoodsWeight = ini.ReadString(KSection, QStringLiteral("goodweigth"), QStringLiteral("1"));
}

bool TUserManagerBase::SaveSettings() {
    TIniFile ini(FsetFn);
    bool ok = ini.WriteString(KSection, QStringLiteral("domain"), FDomain);
    // &= still runs every later write after one fails, so a bad key does not stop the rest; ok
    // ends false if any write failed.
    ok &= ini.WriteBool(KSection, QStringLiteral("https"), Fhttps);
    ok &= ini.WriteBool(KSection, QStringLiteral("remember"), FRemember);
    ok &= ini.WriteInteger(KSection, QStringLiteral("defaultgoods"), FDefaultGoods);
    ok &= ini.WriteInteger(KSection, QStringLiteral("defaultexpress"), FDefaultExp);
    ok &= ini.WriteInteger(KSection, QStringLiteral("defaultstore"), FDefaultStore);
    ok &= ini.WriteInteger(KSection, QStringLiteral("defaultplatform"), FDefPlatform);
    ok &= ini.WriteString(KSection, QStringLiteral("goodsname"), FGoodsName);
    ok &= ini.WriteString(KSection, QStringLiteral("goodweigth"), FGoodsWeight);
    // Without Remember, empty strings are written, which clears any stored user name and password
    // from the file.
    ok &= ini.WriteString(KSection, QStringLiteral("user"), FRemember ? FUserName : QString());
    ok &= ini.WriteString(KSection, QStringLiteral("pass"), FRemember ? FPassword : QString());
    return ok;
}
