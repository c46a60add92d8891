// What a press on the one-key button means. The same button reads 一键发货
// while idle and 停止发货 while a run goes, and the window cannot always
// handle a press or its click at the moment the seller made it: a purchase
// blocks the window, so a press may wait in the queue, and a click whose
// press came during the run's last pause may be handled after the run has
// returned. The rule therefore goes by what the button read when each press
// was handled and by when the window system says it was made:
// - a press made while the button read 停止发货 is a stop, whenever its
//   click is handled;
// - a press within the double-click interval of a stop press is part of
//   that stop and starts nothing;
// - a press within the double-click interval of the press that started the
//   run is part of that start, on 停止发货 or, once a quick run is over, on
//   一键发货 (a double-click on 一键发货 starts one run, and is no stop);
// - any other press on 一键发货 starts a run.
#pragma once

#include <QtGlobal>

enum class TOneKeyAnswer { Nothing, Start, Stop };

class TOneKeyPresses {
  public:
    // DoubleClickMs: the window system's double-click interval.
    explicit TOneKeyPresses(int DoubleClickMs) : FDoubleClickMs(DoubleClickMs) {}

    // A press on the button. At: when the window system says it was made
    // (milliseconds), -1 for a key or a click the program made. StopShown:
    // the button read 停止发货 when the press was handled. A press whose
    // click never comes (the mouse let go off the button) is replaced by the
    // next.
    void Press(qint64 At, bool StopShown);
    // The click of the last press. Running: a run goes as the click is
    // handled. A click without a press (none told) counts as a press made
    // just now, by the program.
    TOneKeyAnswer Click(bool Running);

  private:
    struct TPress {
        qint64 At = -1;
        bool StopShown = false;
    };
    // Then is the second press of a double-click whose first was First
    // (-1 on either side: no timestamp, never a double-click).
    bool Within(qint64 First, qint64 Then) const;

    int FDoubleClickMs;
    TPress FPress;
    bool FPressPending = false;
    // The press whose click started the last run, and the last stop press
    // (-1: none, or a key).
    qint64 FStartAt = -1;
    qint64 FStopAt = -1;
};
