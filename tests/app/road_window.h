// The road tests' gift site, and their main window: signed in to the
// simulated gift site as the seller ("seller", "pw123") on a platform, its
// pauses pumping messages as the program's own would, and nothing ending
// the test program.
#pragma once

#include "dialogs.h"
#include "event_pump.h"
#include "giftsite_fixture.h"
#include "giftsite_sim.h"
#include "login_window.h"
#include "main_window.h"

#include <gtest/gtest.h>

// Prepares Form and shows it for the first time (the sign-in runs then).
inline void ShowSignedIn(TForm1& Form, const TSimGiftSite& Gift,
                         TShopPlatform Platform = spf_PDD_DDDD) {
    Form.OnTerminate = [] {};
    Form.Pause = [](int) { PumpMessages(); };
    Form.LoginDialog = [&Gift, Platform](TLoginParam& p) {
        p.domain = Gift.Domain();
        p.user = QStringLiteral("seller");
        p.pass = QStringLiteral("pw123");
        p.spplatform = Platform;
        return true;
    };
    Form.FormShow();
}

// The fixture the road tests build on: the simulated gift site stocked for
// the seller and started; boxes answer themselves while a test runs.
class RoadOnTheGiftSite : public ::testing::Test {
  protected:
    void SetUp() override {
        TDialogs::SetAnswering(true);
        TGiftSiteFixture::Stock(gift);
        gift.Start();
    }
    void TearDown() override { TDialogs::SetAnswering(false); }

    TSimGiftSite gift;
};
