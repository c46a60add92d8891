// The set-up the program entry runs first: every helper of the common library
// works afterwards, also the one no window calls.
#include "net_helpers.h"
#include "program_start.h"
#include "sim_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdexcept>

TEST(ProgramStart, HttpGetTextModeThreeLoadsThroughTheWindowlessLoader) {
    TSimServer server;
    server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>待发货</p>", "text/html; charset=utf-8");
    });
    server.Start();
    const QString url = server.Origin() + QStringLiteral("/page");
    // Without the set-up, as a program that skipped it would be.
    SetHttpGetTextDocumentLoader(nullptr);
    QString text;
    EXPECT_THROW(HttpGetText(url, QString(), 3, text), std::logic_error);

    InitializeModules();
    HttpGetText(url, QString(), 3, text);
    EXPECT_EQ(text, QStringLiteral("<html><head></head><body><p>待发货</p></body></html>"));
    EXPECT_EQ(server.RequestsTo(QStringLiteral("/page")).size(), 1);
}
