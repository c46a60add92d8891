#include "one_key_presses.h"

void TOneKeyPresses::Press(qint64 At, bool StopShown) {
    FPress = {At, StopShown};
    FPressPending = true;
}

TOneKeyAnswer TOneKeyPresses::Click(bool Running) {
    const TPress p = FPressPending ? FPress : TPress{-1, Running};
    FPressPending = false;
    if (p.StopShown || Running) {
        // The second press of a double-click on 一键发货 lands on 停止发货 once
        // the run it started goes: it belongs to the start.
        if (Within(FStartAt, p.At))
            return TOneKeyAnswer::Nothing;
        // A press on 停止发货 stops, also when its click comes after the run
        // has returned: nothing is left to stop then, but a press within its
        // double-click interval is measured against it.
        FStopAt = p.At;
        return TOneKeyAnswer::Stop;
    }
    // The second press of a double-click on 一键发货 or on 停止发货 starts
    // nothing, also when the run was over before the window got to it (a
    // run that had nothing left to buy): one double-click, one run.
    if (Within(FStopAt, p.At) || Within(FStartAt, p.At))
        return TOneKeyAnswer::Nothing;
    FStartAt = p.At;
    FStopAt = -1;
    return TOneKeyAnswer::Start;
}

bool TOneKeyPresses::Within(qint64 First, qint64 Then) const {
    return First >= 0 && Then >= First && Then - First < FDoubleClickMs;
}
