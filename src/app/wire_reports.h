#pragma once
// Wiring of the "Reports" menu: the twelve standard reports, "Change draft of report." and
// "Printer setting" (the printer chosen there is kept for the run and used by the preview).
// The report windows (period dialog, departures filter, preview, designer) belong to one
// holder owned by the main window.
//
// Threading: main thread.

#include "app/app.h"

class DeparturesFilterDialog;
class StandardReports;

void WireReportCommands(TMainForm& form, Station& station, Composition& composition);
// The holder's report commands (null before WireReportCommands).
StandardReports* AppStandardReports(TMainForm& form);
// The station's one departures filter dialog (null before WireReportCommands).
DeparturesFilterDialog* AppDeparturesFilter(TMainForm& form);
