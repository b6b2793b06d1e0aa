#pragma once
// Wiring of the order journal into the station: the reconciler after the login (with the
// logged-in operator), every minute on the branch's main station (boISMainSDisp), and when the
// database connection comes back; "History of the order" in the Order menu and the row menu;
// and the status bar's count of commands that need attention (`JournalAttentionButton`, shown
// only when there are any), whose click lists them with "Try again". A database without the
// journal is said once after the login ("...run dlvdb upgrade..."); the station works on
// without journal and reconciler.
//
// Threading: main thread. The reconciler runs between commands only (never while a command
// holds the pause or a transaction of the main connection is open).

#include "app/app.h"

class AppSeams;
class TMainForm;

void InstallJournalSeams(AppSeams& seams, Station& station, Composition& composition);
void WireJournal(TMainForm& form, Station& station, Composition& composition);
