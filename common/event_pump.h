// "Sleep, then process pending window messages": long runs on the UI thread
// call this between steps so the window stays alive. The wait itself keeps
// processing events, so the window never freezes for the pause.
#pragma once

void PumpSleep(int Milliseconds);
// Processes pending events once.
void PumpMessages();
