// The merchant back-office manager with its real headless token page against
// the simulated back office; one shop in the store, signed in by a session
// the back office issued (no web sign-in).
#pragma once

#include "engine_test_util.h"
#include "merchant_backoffice.h"
#include "merchant_backoffice_sim.h"
#include "stored_shop.h"
#include "test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class MerchantBackOffice : public ::testing::Test {
  protected:
    // The back office's clock: 2026-12-10 04:00:00 UTC, 12:00:00 in UTC+8.
    static QDateTime ServerNow() { return QDateTime(QDate(2026, 12, 10), QTime(4, 0), Qt::UTC); }
    // The order window the client must ask for at ServerNow().
    static qint64 WindowEndMs() {
        return QDateTime(QDate(2026, 12, 10), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch() + 60000;
    }
    static qint64 WindowStartMs() { return WindowEndMs() - 60000 - 7LL * 24 * 3600 * 1000; }

    void SetUp() override {
        UseExtractedEngine();
        sim.Start();
        sim.SetServerTime(ServerNow());
        hosts = std::make_unique<TServicesOverride>(sim.HostKeys());
        mgr = std::make_unique<TPDDShop_MAIN>();
        mgr->LoadFromFile(dir.filePath(QStringLiteral("Multishops.db")));
        cookie = sim.IssueSession();
        StoreSignedInShop(*mgr, 0, sim.MallName(), cookie);
    }
    void TearDown() override {
        mgr.reset();
        FlushClosedViews();
    }
    // Count orders confirmed one minute apart, the newest an hour before the
    // window's end.
    QList<TMmsOrder> Seed(int Count, int First = 1) {
        QList<TMmsOrder> list;
        for (int i = 0; i < Count; ++i)
            list << TSimMms::MakeOrder(First + i, WindowEndMs() - 3600000LL - 60000LL * i);
        sim.AddOrders(list);
        return list;
    }

    TSimMms sim;
    std::unique_ptr<TServicesOverride> hosts;
    QTemporaryDir dir;
    std::unique_ptr<TPDDShop_MAIN> mgr;
    QString cookie;
};
