#pragma once
// The "Active work" view of the order list (View / "Active work", F2, and its toolbar button):
// the orders that still need the dispatcher, by the promised time, the first waiting one
// focused (TOrderGrid::setActiveWork). The grid's layout file keeps whether it is on.
//
// Threading: main thread.

#include "app/app.h"

class TMainForm;

void WireActiveWork(TMainForm& form, Station& station, Composition& composition);
