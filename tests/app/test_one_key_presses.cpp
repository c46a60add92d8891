// What a press on the one-key button means, by when the window system says
// it was made and what the button read as it was handled, whatever moment
// its click is handled at.
#include "one_key_presses.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace {

// Drives TOneKeyPresses through scripted runs of presses and clicks and checks the answer each
// click gets. Each case builds a fresh TOneKeyPresses with a 400 ms double-click interval, then
// applies its steps in order: a press is handed to Press with its moment and what the button read,
// and a click is handed to Click with whether a run goes, its TOneKeyAnswer compared with the one
// the step wants. A press therefore counts only for the clicks after it. With 400 ms, a press at
// 5399 after a stop pressed at 5000 is within the interval, and one at 5400 is not.
constexpr int KDoubleClickMs = 400;
constexpr bool KStopShown = true;
constexpr bool KRunShown = false;
constexpr bool KRunning = true;
constexpr bool KIdle = false;
// Passed as a press's moment when a key made it; a key press has no moment to measure a
// double-click against.
constexpr qint64 KKey = -1;
constexpr auto Start = TOneKeyAnswer::Start;
constexpr auto Stop = TOneKeyAnswer::Stop;
constexpr auto Nothing = TOneKeyAnswer::Nothing;

// A press (when it was made, what the button read) or a click (whether a
// run goes as it is handled, and the answer it must get).
struct TStep {
    bool IsClick;
    qint64 At;
    // For a press, whether the button read 停止发货; for a click, whether a run goes as the click is
    // handled.
    bool Flag;
    // Checked only for clicks; presses carry Nothing, which is never compared.
    TOneKeyAnswer Want;
};
// A press; StopShown goes into Flag, and its Want is left at Nothing.
TStep P(qint64 At, bool StopShown) {
    return {false, At, StopShown, Nothing};
}
// A click; its At of -1 is never read, since the loop passes only Flag to Click.
TStep C(bool Running, TOneKeyAnswer Want) {
    return {true, -1, Running, Want};
}

// A click on 一键发货 whose press was made at 1000 ms; a run goes after it.
std::vector<TStep> Started(std::initializer_list<TStep> Then) {
    // Every case built here opens with a start at 1000 ms, so a later press at 1150 lies 150 ms
    // after it, within the 400 ms interval, and counts as the second press of a double-click on
    // 一键发货.
    std::vector<TStep> steps{P(1000, KRunShown), C(KIdle, Start)};
    steps.insert(steps.end(), Then);
    return steps;
}

// Spells an answer out for the failure message.
const char* Name(TOneKeyAnswer A) {
    return A == Start ? "start" : A == Stop ? "stop" : "nothing";
}

TEST(OneKeyPresses, TableOfTimings) {
    const struct {
        const char* Name;
        std::vector<TStep> Steps;
    } cases[] = {
        {"a click on 一键发货 starts, one on 停止发货 stops",
         Started({P(3000, KStopShown), C(KRunning, Stop)})},
        {"a double-click on 一键发货: the second press lands on 停止发货 (the press and "
         "the double-click event both tell it) and belongs to the start; a later one stops",
         Started({P(1150, KStopShown), P(1150, KStopShown), C(KRunning, Nothing),
                  P(1500, KStopShown), C(KRunning, Stop)})},
        {"a double-click on 一键发货 whose second click comes after the run has ended",
         Started({P(1150, KStopShown), C(KIdle, Nothing)})},
        {"a double-click on 一键发货 whose run was over before the second press was handled "
         "starts one run",
         Started({P(1150, KRunShown), P(1150, KRunShown), C(KIdle, Nothing), P(1600, KRunShown),
                  C(KIdle, Start)})},
        {"a double-click on 停止发货, both presses and clicks during the run",
         Started({P(5000, KStopShown), C(KRunning, Stop), P(5150, KStopShown), C(KRunning, Stop)})},
        {"a double-click on 停止发货, the first click in the run, the second press after it",
         Started({P(5000, KStopShown), C(KRunning, Stop), P(5150, KRunShown), C(KIdle, Nothing)})},
        {"a double-click on 停止发货, the first press in the run's last pause, its click and "
         "the second press after the run (the second told as press and double-click event)",
         Started({P(5000, KStopShown), C(KIdle, Stop), P(5150, KRunShown), P(5150, KRunShown),
                  C(KIdle, Nothing)})},
        {"a double-click on 停止发货, the second press in the run, its click after it",
         Started({P(5000, KStopShown), C(KRunning, Stop), P(5150, KStopShown), C(KIdle, Stop)})},
        {"a triple click on 停止发货 starts nothing",
         Started({P(5000, KStopShown), C(KIdle, Stop), P(5150, KRunShown), C(KIdle, Nothing),
                  P(5300, KRunShown), C(KIdle, Nothing)})},
        {"a press just within the double-click interval of a stop starts nothing",
         Started({P(5000, KStopShown), C(KRunning, Stop), P(5399, KRunShown), C(KIdle, Nothing)})},
        {"a press at the double-click interval of a stop starts a run",
         Started({P(5000, KStopShown), C(KRunning, Stop), P(5400, KRunShown), C(KIdle, Start)})},
        {"a stop long after, then a double-click on 一键发货",
         Started({P(5000, KStopShown), C(KRunning, Stop), P(9000, KRunShown), C(KIdle, Start),
                  P(9150, KStopShown), C(KRunning, Nothing)})},
        {"keys: space on 一键发货 starts, on 停止发货 stops, also when its click comes after "
         "the run",
         {P(KKey, KRunShown), C(KIdle, Start), P(KKey, KStopShown), C(KRunning, Stop),
          P(KKey, KRunShown), C(KIdle, Start), P(KKey, KStopShown), C(KIdle, Stop)}},
        {"a key on 一键发货 right after a mouse stop starts (a key has no moment to measure)",
         Started({P(5000, KStopShown), C(KRunning, Stop), P(KKey, KRunShown), C(KIdle, Start)})},
        {"a run started by a key: a mouse press on 停止发货 soon after stops",
         {P(KKey, KRunShown), C(KIdle, Start), P(100, KStopShown), C(KRunning, Stop)}},
        {"a press on 停止发货 whose click never comes is no stop: the next press after the "
         "run starts",
         Started({P(5000, KStopShown), P(5150, KRunShown), C(KIdle, Start)})},
        {"a press whose click never comes is replaced by the next press, which stops",
         Started({P(5000, KStopShown), P(5300, KStopShown), C(KRunning, Stop)})},
        {"clicks the program makes (no press told) start when idle and stop a run",
         {C(KIdle, Start), C(KRunning, Stop), C(KIdle, Start)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new object for each case, so no press recorded in one case is measured against in the
        // next.
        TOneKeyPresses presses(KDoubleClickMs);
        int n = 0;
        for (const TStep& s : c.Steps) {
            ++n;
            if (!s.IsClick) {
                // A press gets no answer; it is only recorded for the clicks that follow.
                presses.Press(s.At, s.Flag);
                continue;
            }
            // Click receives only whether a run goes, so its answer rests on that and on the
            // presses recorded before it.
            const TOneKeyAnswer got = presses.Click(s.Flag);
            // n counts presses and clicks alike from 1, so the step number points into the case's
            // list as written.
            EXPECT_EQ(got, s.Want)
                << "step " << n << ": " << Name(got) << " instead of " << Name(s.Want);
        }
    }
}

} // namespace
