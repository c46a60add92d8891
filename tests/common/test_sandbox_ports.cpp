// The simulated services own their ports: a port another listener holds is
// not shared (SO_REUSEPORT would split the connections between the two), and
// dravik-sandbox ends with a message naming the port.
#include "sim_server.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

// Start is expected to throw std::runtime_error for a port already held, with the port number in
// its message.
TEST(SandboxPorts, ATakenPortIsNotShared) {
    TSimServer first;
    first.Get("/who", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("first", "text/plain");
    });
    first.Start();
    TSimServer second;
    try {
        second.Start(first.Port());
        // Reaching this line means the second Start bound the port the first server holds.
        FAIL() << "the second server shares port " << first.Port();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(std::to_string(first.Port())), std::string::npos)
            << e.what();
    }
}

// The sandbox is started on the port the holder keeps. It must exit by itself within ten seconds
// with code 1, and its standard error must hold "port N" and "taken".
TEST(SandboxPorts, SandboxEndsWithAMessageNamingTheTakenPort) {
    TSimServer holder;
    holder.Start();
    QTemporaryDir dir;
    QProcess sandbox;
    sandbox.start(QStringLiteral(DRAVIK_SANDBOX_FILE),
                  {QStringLiteral("--port"), QString::number(holder.Port()),
                   QStringLiteral("--services"), dir.filePath(QStringLiteral("services.ini"))});
    ASSERT_TRUE(sandbox.waitForStarted(5000));
    const bool ended = sandbox.waitForFinished(10000);
    // A sandbox that is still running is killed before the assertion fails, so it does not outlive
    // the test.
    if (!ended) {
        sandbox.kill();
        sandbox.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the sandbox runs beside a server on its port";
    EXPECT_EQ(sandbox.exitCode(), 1);
    const QString err = QString::fromUtf8(sandbox.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("port %1").arg(holder.Port()))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("taken"))) << err.toStdString();
}
