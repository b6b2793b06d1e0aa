#pragma once
// Wiring of the database connection's state into the main window: while the connection is lost
// the status bar carries one warning (`DBConnectionLabel`) and the refresh timer does nothing;
// when the data module's link is back the warning goes and the order list is refreshed. The
// link itself logs each step and opens the connection again every few seconds.
//
// Threading: main thread.

#include "app/app.h"

class TMainForm;

void WireDBConnection(TMainForm& form, Station& station, Composition& composition);
