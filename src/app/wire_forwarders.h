#pragma once
// Wiring of the forwarders: "Set the forwarder" (menu item SetExpItem; the toolbar button
// dxBarLargeButton_EXPFORORDER follows it), "Show the list of forwarders" (ShowPresenceItem),
// and the forwarder windows every command of the workflow shares:
//     ForwarderWindows w = AppForwarderWindows(form, station);   // same objects on every call
//     RefreshPresence(station, w.presence);
// The choice and departure dialogs are made per use; the presence panel TfrmExpsPresent on its
// first use (hidden), kept until the main window goes.
//
// Threading: main thread.

#include "app/app.h"
#include "workflow/forwarders.h"

class AppSeams;

void InstallForwarderSeams(AppSeams& seams, Station& station, Composition& composition);
void WireForwarderCommands(TMainForm& form, Station& station, Composition& composition);

ForwarderWindows AppForwarderWindows(TMainForm& form, Station& station);
