#pragma once
// Forwarders: marking them among the employees, the person lists every staff list shares
// (FillPersonList), the person choice (ChoosePerson with the dialog TExpeditorsForm), the
// forwarder choice with the car, and the presence panel (RefreshPresence / ShowPresence).
//
// Usage (a status command, e.g. Send):
//     std::optional<PersonChoice> c = ChooseForwarder(station, windows.person);
//     if (!c) stop;                                     // cancelled
//     if (station.shared.boUse_CarList && c->carId < 0) { station.ui.error(...NoCarSpecified); stop; }
//     ... RunDepartureDialog(station, windows.departure, ...)   (departures.h)
//     ... SendExpSMS(station, orderNum, ForwarderPhone(station, id), wait, apply)   (sms.h)
//     RefreshPresence(station, windows.presence);       // presence may be null
// `ForwarderWindows` is given by the composition root (src/app/wire_forwarders.h:
// AppForwarderWindows()) with the real windows, and by tests with scripted ones.
//
// Threading: main thread only (the lists work on the main data module and Shared::Employees).

#include "core/shared.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct Station;

// ---- person lists ---------------------------------------------------------------------------

// One row of a one-column person list. Row 0 of a list filled from row 1 is its fixed title row.
struct PersonRow {
    QString text;
    const TPersonalItem* employee = nullptr; // employees source: the row's record (owned by Employees)
    qint64 forwarderId = 0; // departures source: the forwarder's id
};

struct PersonList {
    QString title; // drawn bold in the title row ("Forwarder name", ...)
    std::vector<PersonRow> rows; // the whole grid, fixed rows included (at least two rows)

    // Drawing rule of a person row: bold and red when its record's first date-time is later
    // than its second (a forwarder out since his last departure).
    bool rowIsHighlighted(int row) const;
};

enum class PersonSource { Employees, Departures };

// Fills `list` from row `firstRow` on (see the forwarder choice): free forwarders first, then
// those out with a delivery order (busy flag := busyMark). For the employees source the two
// date-times of each listed record are set to the forwarder's last departure and last return
// (null when none), so a forwarder who is out is drawn highlighted.
void FillPersonList(Station& station, PersonList& list, int firstRow, bool busyMark, PersonSource source,
    const QString& letters);

// Reads the employees with restaurant -1 and marks the forwarders (kind 'W') from
// ForwarderRoles (entries that are not numbers are skipped); the rest get '\r'.
void MarkForwarders(Station& station);
// The marking alone, on the employees already read.
void MarkForwarderRoles(Shared& shared);

// ---- the person choice ---------------------------------------------------------------------

struct CarEntry {
    QString name; // CAR_NAME
    qint32 id = -1; // CAR_ID
};

// What the choice window shows.
struct PersonChoiceSetup {
    QString caption; // "Forwarders", "barmen", ...
    PersonList list;
    bool carsInUse = false; // the "Car:" list is offered
    std::vector<CarEntry> cars;
    int height = 365; // 435 with cars
    bool touchScreen = false; // scaled by 3/2, rows and column 1.5 times
    // The car to select when the list's row `row` becomes current: an index into `cars`, or
    // -1 to clear the car selection; nullopt leaves the car selection as it is.
    std::function<std::optional<int>(int row)> carForRow;
    QString subject; // the order the choice is for (OrderSubjectLine); empty: none shown
    // With the car list in use: OK stays disabled, the dialog saying why, until a car is chosen
    // (the Send command: the order cannot leave without one).
    bool carRequired = false;
};

struct PersonChoiceAnswer {
    int row = -1; // selected list row
    int carIndex = -1; // selected car entry, -1 when none
};

// TExpeditorsForm implements this; tests answer from a script.
class PersonChoiceDialog {
public:
    virtual ~PersonChoiceDialog() = default;
    // Modal; nullopt when cancelled. A double click in the list confirms like OK.
    virtual std::optional<PersonChoiceAnswer> choose(const PersonChoiceSetup& setup) = 0;
};

struct PersonChoice {
    qint64 employeeId = 0; // 0 when the list was empty ("no employee")
    qint32 carId = -1; // -1 for none or when the car list is not in use
};

// The setup ChoosePerson shows (exposed for the window's own tests and screenshots).
// busyByReturn: the busy forwarders follow the free ones in the order of their expected return,
// which their rows show (the forwarder choice; courierboard.h).
PersonChoiceSetup MakePersonChoiceSetup(Station& station, const QString& letters, bool busyByReturn = false);

// ChoosePerson(letters): "WB" forwarders and barmen, "M", "K", "B". nullopt when cancelled.
// `subject` names the order the choice is for (shown above the list).
std::optional<PersonChoice> ChoosePerson(Station& station, PersonChoiceDialog& dialog, const QString& letters,
    const QString& subject = {}, bool carRequired = false, bool busyByReturn = false);

// The forwarder choice: MarkForwarders, then ChoosePerson("WB") with the busy forwarders in
// the order of their expected return. The caller decides what a missing car means
// (boUse_CarList and carId < 0).
std::optional<PersonChoice> ChooseForwarder(
    Station& station, PersonChoiceDialog& dialog, const QString& subject = {}, bool carRequired = false);

// ---- the presence panel ----------------------------------------------------------------------

// TfrmExpsPresent implements this (created hidden on first use, kept until exit).
struct CourierBoard;

class PresencePanel {
public:
    virtual ~PresencePanel() = default;
    virtual void setList(const PersonList& list) = 0;
    // The board of the listed forwarders (after setList; courierboard.h).
    virtual void setBoard(const CourierBoard& board) { (void)board; }
    virtual bool isShown() const = 0;
    virtual void showPanel() = 0;
};

// FillPersonList(first row 1, busy mark, employees, "WB") into the panel, then the courier board
// of those forwarders; nothing when null.
void RefreshPresence(Station& station, PresencePanel* panel);
// When the panel is not visible: RefreshPresence, then show it.
void ShowPresence(Station& station, PresencePanel* panel);

class DepartureDialog;

// The windows of the forwarder workflow.
struct ForwarderWindows {
    PersonChoiceDialog* person = nullptr;
    DepartureDialog* departure = nullptr;
    PresencePanel* presence = nullptr;
};
