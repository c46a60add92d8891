// dravik-sandbox: serves the simulated outside services on fixed loopback
// ports with a ready demo account, writes the DRAVIK_SERVICES file that
// points dravik at them, and says how to use them. Runs until interrupted.
#include "ini_file.h"
#include "printing_service_sim.h"
#include "shipping_assistant_sim.h"
#include "giftsite_sim.h"
#include "statistics_sim.h"
#include "update_server_sim.h"
#include "merchant_backoffice_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// Starts each simulator on a port offset from the --port base: gift site at base, print service at
// base+1..+3, shipping assistant at base+4..+7, back office at base+8, update server at base+20
// and statistics at base+21. If any start throws, the program prints the message and exits with 1
// before the services file is written. After that it rewrites the services file from each
// simulator's keys, prints usage and runs the Qt event loop. GStop is the only state a signal
// touches; a 100 ms timer turns it into a quit, and a 200 ms timer reports new update checks,
// usage posts and refusals.
std::atomic<bool> GStop{false};

// Only stores to the atomic flag; the poll timer in main sees it and quits the event loop from the
// main thread.
void OnSignal(int) {
    GStop = true;
}

// One account, "demo" with password "demo123" and the value 50000 as its third argument, two
// senders under it with ids 1 and 2, and three products with ids 101 to 103, each with its own
// pair of flags.
void StockGiftSite(TSimGiftSite& Site) {
    const QString user = QStringLiteral("demo");
    Site.AddAccount(user, QStringLiteral("demo123"), 50000);
    Site.AddSender(user, {1, QStringLiteral("王小二"), QStringLiteral("13800000001"),
                          QStringLiteral("浙江省"), QStringLiteral("杭州市"),
                          QStringLiteral("西湖区"), QStringLiteral("文三路88号")});
    Site.AddSender(user, {2, QStringLiteral("李大姐"), QStringLiteral("13800000002"),
                          QStringLiteral("广东省"), QStringLiteral("广州市"),
                          QStringLiteral("天河区"), QStringLiteral("体育西路9号")});
    Site.AddProduct({101, QStringLiteral("圆通快递(拼多多专用)"), QStringLiteral("圆通快递"), 250,
                     QStringLiteral("当天出单号"), true, false});
    Site.AddProduct(
        {102, QStringLiteral("中通快递(通用)"), QStringLiteral("中通快递"), 230, {}, true, true});
    Site.AddProduct({103,
                     QStringLiteral("韵达快递(淘宝专用)"),
                     QStringLiteral("韵达快递"),
                     200,
                     {},
                     false,
                     true});
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("Simulated services for a Dravik demo on this machine."));
    cli.addHelpOption();
    QCommandLineOption portOpt(QStringLiteral("port"),
                               QStringLiteral("First port to use (default 18601)."),
                               QStringLiteral("port"), QStringLiteral("18601"));
    QCommandLineOption iniOpt(
        QStringLiteral("services"), QStringLiteral("Where to write the DRAVIK_SERVICES file."),
        QStringLiteral("file"), QDir::temp().filePath(QStringLiteral("dravik-services.ini")));
    cli.addOption(portOpt);
    cli.addOption(iniOpt);
    cli.process(app);
    // toInt gives 0 for text that is not a number, and every offset below is then counted from 0.
    const int base = cli.value(portOpt).toInt();
    // Made absolute so the DRAVIK_SERVICES line printed below works from any working directory.
    const QString iniPath = QFileInfo(cli.value(iniOpt)).absoluteFilePath();

    TSimGiftSite gift;
    StockGiftSite(gift);
    // The gift site starts first, so a taken base port ends the program before any other service
    // is started.
    try {
        gift.Start(base);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravik-sandbox: %s\n", e.what());
        return 1;
    }

    TSimDdPrint print;
    print.SetAccount(QStringLiteral("seller"), QStringLiteral("secret"));
    print.SeedDemo();
    try {
        // The print simulator needs three consecutive ports after the gift site's.
        print.Start(base + 1, base + 2, base + 3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravik-sandbox: %s\n", e.what());
        return 1;
    }

    // The update server offers the running version (nothing to install: the
    // demo never replaces the program it runs) and the statistics service
    // takes the usage posts.
    TSimUpdateServer updates;
    updates.SetVersion(QStringLiteral("2020-12-13"));
    TSimStatistics statistics;
    TSimMms mms;
    mms.SeedDemo();
    TSimKdzs kdzs;
    kdzs.SetAccount(QStringLiteral("tbseller"), QStringLiteral("secret"));
    kdzs.SeedDemo();
    try {
        // base+9 to base+19 are left unused, so the update and statistics ports stay apart from
        // the shop services.
        kdzs.Start(base + 4, base + 5, base + 6, base + 7);
        // The merchant back office on a port of its own, clear of the others.
        mms.Start(base + 8);
        updates.Start(base + 20);
        statistics.Start(base + 21);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravik-sandbox: %s\n", e.what());
        return 1;
    }

    // Removed first so the file holds only the keys written below, with none left from an earlier
    // run.
    QFile::remove(iniPath);
    {
        TIniFile ini(iniPath);
        // Host keys go to the "hosts" section and value keys to "values"; each simulator supplies
        // its own key names.
        for (const auto& kv : print.HostKeys())
            ini.WriteString(QStringLiteral("hosts"), kv.first, kv.second);
        for (const auto& kv : print.ValueKeys())
            ini.WriteString(QStringLiteral("values"), kv.first, kv.second);
        for (const auto& kv : mms.HostKeys())
            ini.WriteString(QStringLiteral("hosts"), kv.first, kv.second);
        for (const auto& kv : kdzs.HostKeys())
            ini.WriteString(QStringLiteral("hosts"), kv.first, kv.second);
        // The gift site is reached at the domain the seller types; a fresh
        // installation's login window starts on this one.
        ini.WriteString(QStringLiteral("values"), QStringLiteral("giftsite_domain"), gift.Domain());
        ini.WriteString(QStringLiteral("hosts"), QStringLiteral("update"), updates.Origin());
        ini.WriteString(QStringLiteral("hosts"), QStringLiteral("tongji"), statistics.Origin());
        ini.WriteString(QStringLiteral("hosts"), QStringLiteral("tongji_visit"),
                        statistics.VisitAddress());
    }

    // qPrintable's buffer lives only until the end of the full expression, which is all each
    // printf needs.
    std::printf("Dravik sandbox is running.\n"
                "  gift site:  http://%s  (account \"demo\", password \"demo123\")\n",
                qPrintable(gift.Domain()));
    std::printf("  order-printing service: shops \"拼多多演示店一\" and \"拼多多演示店二\" with "
                "waiting orders;\n"
                "  in Dravik press \"登录店铺\" and sign in with \"seller\" / \"secret\".\n");
    std::printf("  update server and statistics service: Dravik checks for an update after "
                "signing in and posts its usage at every showing; both are reported below.\n");
    // The start-up sign-in does not offer this platform; its tests use it.
    std::printf("  merchant back office (platform \"拼多多（官方）\", not offered at start-up): "
                "shop \"%s\" with waiting orders, account \"%s\" / \"%s\".\n",
                qPrintable(mms.MallName()), qPrintable(mms.User()), qPrintable(mms.Password()));
    std::printf(
        "  shipping assistant (choose \"淘宝（快递助手）\" at login): shops \"淘宝演示店一\" "
        "and \"淘宝演示店二\" with waiting trades;\n"
        "  in Dravik press \"登录店铺\" and sign in on the Taobao page with \"tbseller\" / "
        "\"secret\".\n");
    std::printf("  services:   %s\n\n"
                "Start Dravik against it:\n"
                "  DRAVIK_SERVICES=%s build/app/dravik\n"
                "Stop with Ctrl+C.\n",
                qPrintable(iniPath), qPrintable(iniPath));
    // Flushed so the text shows at once even when stdout is a pipe and therefore block-buffered.
    std::fflush(stdout);

    // Installed only after every service is up; a signal that arrives earlier still ends the
    // process the default way.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (GStop)
            QCoreApplication::quit();
    });
    // Polled every 100 ms, so Ctrl+C can take up to that long to stop the loop.
    poll.start(100);
    // Say what the update server and the statistics service receive.
    QTimer watch;
    // How many entries have already been printed; each tick prints only those past these counts.
    // Example: with 3 records and posts at 1, records 1 and 2 are printed and posts ends at 3.
    // Both are captured by reference and outlive app.exec().
    qsizetype checks = 0, posts = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Each fetch of the manifest counts as one update check; the message is fixed text and
        // does not read the version from the server.
        const auto manifests = updates.RequestsTo(QStringLiteral("/update/newupdate.xml"));
        for (; checks < manifests.size(); ++checks)
            std::printf("update server: update check (manifest fetched, version 20201213 "
                        "offered, nothing to install)\n");
        const QList<TSimUsageRecord> records = statistics.Records();
        for (; posts < records.size(); ++posts)
            std::printf("statistics service: usage post accepted: appname=%s appkey=%s code=%s "
                        "t=%lld\n",
                        qPrintable(records[posts].appname), qPrintable(records[posts].appkey),
                        qPrintable(records[posts].code), static_cast<long long>(records[posts].t));
        // Only the latest refusal is available, so several refusals between two ticks print once,
        // and the same text is never printed twice in a row.
        const QString refusal = statistics.LastRefusal();
        // static so the last printed refusal survives from one tick to the next.
        static QString said;
        if (!refusal.isEmpty() && refusal != said) {
            said = refusal;
            std::printf("statistics service: usage post refused: %s\n", qPrintable(refusal));
        }
        std::fflush(stdout);
    });
    watch.start(200);
    // Returns once the poll timer has seen the flag; locals are then destroyed in reverse order,
    // and for the back office that calls Stop.
    return app.exec();
}
