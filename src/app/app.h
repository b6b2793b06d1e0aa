#pragma once
// The composition root: builds the shared state, the Ui, the clock, the main window and the
// data module, wires every command, and runs the message loop. Also the two administrator
// commands `Qorvel --check-settings FILE` and `Qorvel --scramble` (reads a line from stdin).
//
// Threading: main thread.

#include "app/seams.h"
#include "core/station.h"

#include <QString>

#include <memory>
#include <vector>

class QTextStream;
class TMainForm;

// Objects the composition root owns for the life of the station (data module, cash-server
// client, command objects ...). Keep them with `owned.push_back(std::make_shared<T>(...))`.
struct Composition {
    std::vector<std::shared_ptr<void>> owned;
    // The shared state, when the composition root holds it in shared ownership: a background
    // thread that outlives the main window keeps it (and its locks) alive.
    std::shared_ptr<Shared> sharedOwner;
};

// Entry step 2, after the main window: the data module. Its creation opens the database and
// reports a failure itself; set station.dm and keep the object in `composition`.
void CreateDataModule(Station& station, Composition& composition);

// The seams of the main window's lifecycle (login, comparison thread, timers, grid).
std::unique_ptr<StationSeams> CreateStationSeams(Station& station, Composition& composition);

// Connects the commands of the subsystems to the main window's actions and enables them.
void WireCommands(TMainForm& form, Station& station, Composition& composition);

// Prints the effective settings of `file` as JSON to `out`; 0 when the file could be read.
int CheckSettingsCommand(const QString& file, QTextStream& out, QTextStream& err);
// "Qorvel --check-settings FILE --summary": "settings: no errors" (exit 0), or the count and one
// line per error (exit 1).
int CheckSettingsSummary(const QString& file, QTextStream& out, QTextStream& err);

// Without XDG_RUNTIME_DIR, sets it to a private folder of the user's (made when missing), so the
// station does not warn about it at every start.
void EnsurePrivateRuntimeDir();

int RunStation(int argc, char** argv);
