/*
 * Helpers for the test programs. TServicesOverride writes its hosts and values as an INI file in
 * its own temporary folder, points DRAVIK_SERVICES at it and reloads the service hosts; its
 * destructor puts the variable back and reloads again.
 */
#include "test_util.h"

#include "service_hosts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

QString ShotPath(const QString& Name) {
    const QString dir =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    return QDir(dir).filePath(Name);
}

void PrepareWebEngineProgram() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses its sandbox as root; there is no GPU here.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // Qt needs this attribute set before the QApplication exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

TServicesOverride::TServicesOverride(const QList<QPair<QString, QString>>& Hosts,
                                     const QList<QPair<QString, QString>>& Values) {
    // qgetenv answers an empty value both when the variable is unset and when it is empty, so this
    // flag lets the destructor unset it rather than leave it empty.
    FHadOld = qEnvironmentVariableIsSet("DRAVIK_SERVICES");
    FOld = qgetenv("DRAVIK_SERVICES");
    const QString path = FDir.filePath(QStringLiteral("services.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray text = "[hosts]\n";
    for (const auto& h : Hosts)
        text += (h.first + u'=' + h.second + u'\n').toUtf8();
    text += "[values]\n";
    for (const auto& v : Values)
        text += (v.first + u'=' + v.second + u'\n').toUtf8();
    f.write(text);
    f.close();
    qputenv("DRAVIK_SERVICES", path.toUtf8());
    // Runs after qputenv so that the reload reads the new file.
    ReloadServiceHosts();
}

TServicesOverride::~TServicesOverride() {
    if (FHadOld)
        qputenv("DRAVIK_SERVICES", FOld);
    else
        qunsetenv("DRAVIK_SERVICES");
    ReloadServiceHosts();
}
