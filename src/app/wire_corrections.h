#pragma once
// Wiring of the order corrections (Delete order, Delete dish, Reasons of refusal, the invoice
// and table numbering, To the operator, To the cash) and of the call-centre commands, with their
// dialogs and the transport log window, on the main window's items.
//
// Threading: main thread.

#include "app/app.h"

class AppSeams;

void InstallCorrectionSeams(AppSeams& seams, Station& station, Composition& composition);
void WireCorrectionCommands(TMainForm& form, Station& station, Composition& composition);
