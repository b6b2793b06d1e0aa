#pragma once
// Saving the edits of a reference window ("Use" of the personnel and dictionary editors) and
// telling the dispatcher why a row could not be written.
//
//     if (SaveEdits(station, { &OperatorsCDS, &ManagersCDS }) == SaveResult::Saved)
//         done(QDialog::Accepted);   // Kept: the window stays open with the edits
//
// Threading: main (GUI) thread only.

#include <QString>

#include <initializer_list>

class Dataset;
class TDM;
struct Station;

enum class SaveResult {
    Saved,        // applied and committed
    Kept,         // a row was refused: told, nothing committed, the edits still pending
    RolledBack,   // the commit failed: told, the main transaction rolled back
};

// Applies the pending changes of the data sets in the main transaction, then commits it (a
// failed commit rolls back; a second commit is made as the station always did, and the
// dispatcher is told the changes were rolled back). A row the server refuses (held by another station, a
// constraint) keeps its edit: the dispatcher is told why and nothing is committed, so "Use"
// can be pressed again once the other station lets go, or "Cancel" drops everything.
SaveResult SaveEdits(Station& station, std::initializer_list<Dataset*> datasets);

// Why the last retried statement of the data module failed, in words for the dispatcher: a row
// held by another station for the whole lock wait, or the database's own text.
QString RefusalText(const TDM& dm, int lockTimeoutSec);
