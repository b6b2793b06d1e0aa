#pragma once
// Wiring of the output commands around the order list and the current order: the additional
// reports read from "ADV_REPORTS/ADV_REPORTS.xml" at start (menus "Additional documents" of
// "Order" and "Additional reports" of "Reports"), the layout commands of "Work with the list",
// "Print of the list", "Export of the list", "Print of labels", "Send order by E-mail" and
// "Fix panels". Needs the order list's and the reports' wiring done first.
//
// Threading: main thread.

#include "app/app.h"

#include <QString>

#include <functional>
#include <vector>

class TOrderGrid;
struct TAdvReport;

// Reads the additional reports (a missing or malformed file is logged and builds nothing),
// builds their menus and connects the commands.
void WireOutputCommands(TMainForm& form, Station& station, Composition& composition);

// The additional reports read at start (empty before InstallOutputSeams ran or when the file
// could not be read).
const std::vector<TAdvReport>* AdditionalReports(const TMainForm& form);

// The file dialogs of the layout and export commands: (save, filter in the station's
// "name|mask|..." form, initial folder, proposed name) -> the chosen path (empty when cancelled)
// and the filter type chosen (1 for the first).
struct OutputFileChoice {
    QString path;
    int type = 1;
};
using OutputFileChooser = std::function<OutputFileChoice(
    bool save, const QString& filter, const QString& folder, const QString& proposed)>;
void SetOutputFileChooser(TMainForm& form, OutputFileChooser chooser);
