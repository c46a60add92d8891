// The one-key-ship run as the tests without the window set it up.
#pragma once

#include "purchase_ledger.h"
#include "ship_run.h"

// Run on the first sender and product with Ledger (none when null), its
// pauses not waiting; no question, stop or decryption is hooked in.
inline void SetUpPlainRun(TShipRun& Run, TPurchaseLedger* Ledger) {
    Run.Ledger = Ledger;
    Run.AddrIndex = 0;
    Run.GoodsIndex = 0;
    Run.Pause = [](int) {};
}
