#pragma once
// Wiring of the reference-data windows: "Settings" (the settings editor, then a refresh of the
// order list), "Edit" of "Dictionaries" (personnel), "Black book", the staff lists "Forwarders",
// "Managers", "Cashiers", "barmen", "Look departures", "Information about client" and "Content"
// (with their large buttons). The windows used often (settings editor, departures, client
// details, order contents, web map) are made on first use and kept by the main window.
//
// Threading: main thread.

#include "app/app.h"

void WireWindowCommands(TMainForm& form, Station& station, Composition& composition);
