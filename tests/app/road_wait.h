// The wait of the road tests: the program's own pump keeps the window, the
// web pages and the sign-in workers' posted messages going meanwhile.
#pragma once

#include "event_pump.h"

#include <QElapsedTimer>
#include <functional>

// Pumps messages until Done answers true or Ms milliseconds pass; answers
// Done().
inline bool WaitUntil(const std::function<bool()>& Done, int Ms) {
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms)
        PumpSleep(10);
    return Done();
}
