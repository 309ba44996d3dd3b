// Signals turned into calls from the event loop.  The handler that the
// system runs only writes the signal's number into a pipe, the one thing
// that is safe inside it; the pipe's read end is watched by the toolkit's
// event loop, which calls the function with the number, in whatever loop
// runs then (the main loop or a nested one).  POSIX and wxWidgets.
#pragma once

#include <functional>
#include <initializer_list>

// Starts watching the signals, replacing an earlier watch; for the signals
// watched already, only sets their handlers again (a library may have
// replaced them), keeping what arrived.
void WatchSignals(std::initializer_list<int> signals, std::function<void(int)> onSignal);

// Gives the watched signals their default dispositions again and stops the
// watch; signals that arrived meanwhile and were not read are dropped.
void StopWatchingSignals();
