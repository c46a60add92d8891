// The sign-in events of a manager under test: how many came, and whether
// they came on another thread than the one that set the watch (the sign-in
// worker's, as the event's handlers must expect).
#pragma once

#include "shop_manager_base.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

struct TSignInEvents {
    std::atomic<int> logins{0};
    std::atomic<bool> otherThread{false};

    // Sets Mgr's OnShopLogin; every event must name Mgr as its sender.
    void Watch(TShopManagerBase& Mgr) {
        const auto ui = QThread::currentThread();
        Mgr.OnShopLogin = [this, &Mgr, ui](TObject* Sender) {
            EXPECT_EQ(Sender, &Mgr);
            otherThread = QThread::currentThread() != ui;
            ++logins;
        };
    }
};
