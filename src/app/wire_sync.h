#pragma once
// Wiring of the comparison thread: started at the end of the main window's creation on a
// branch's main station (call centre used, not the centre, main dispatcher station), replaced by
// the watchdog TimerCheckCompareTH when silent for 2 min 30 s, stopped (joined with a time
// limit) when the main window is destroyed, before the shared state and its locks go.
//
// Threading: main thread.

#include "app/app.h"
#include "sync/thcompare.h"

class AppSeams;

// The comparison thread's options from the station: the shared state (shared ownership when the
// composition holds it), the main window as heartbeat target, the station's CardSystem source,
// and the application's error report.
CompareThreadControl::Options CompareOptionsFor(Station& station, Composition& composition, QObject* window);

void InstallSyncSeams(AppSeams& seams, Station& station, Composition& composition);
