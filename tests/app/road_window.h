// The main window of the road tests: signed in to the simulated gift site as
// the seller ("seller", "pw123") on a platform, its pauses pumping messages
// as the program's own would, and nothing ending the test program.
#pragma once

#include "event_pump.h"
#include "giftsite_sim.h"
#include "login_window.h"
#include "main_window.h"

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
