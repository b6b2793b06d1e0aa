/*
 * Builds the person lists behind the choice dialogs and the presence panel from shared.Employees,
 * each entry tagged with a kind character. MarkForwarders reloads the employees from the cash
 * server when one is present; MarkForwarderRoles then tags the configured roles 'W' and gives
 * every untagged employee NoKind. FillPersonList filters the employees by the requested letters,
 * reads last departures and lists free forwarders before those out. MakePersonChoiceSetup adds the
 * caption, title, car list and a carForRow lookup; ChoosePerson runs a dialog and maps its row and
 * combo index back to an employee id and a car id. RefreshPresence feeds one list to the panel as
 * both a list and a board.
 */
#include "workflow/forwarders.h"

#include "cashserver/vx7client.h"
#include "core/messages.h"
#include "core/station.h"
#include "db/tdm.h"
#include "workflow/courierboard.h"

#include <QHash>
#include <QSet>

namespace {

// A non-null kind for employees without a role; once it is set, the kind.isNull() tests in
// FillPersonList no longer let them into every list.
const QChar NoKind = QChar(13);

QString Text(const char* s)
{
    return QString::fromUtf8(s);
}

// Puts a row at `index`, growing the list as needed.
void PutRow(PersonList& list, size_t index, PersonRow row)
{
    if (list.rows.size() <= index)
        list.rows.resize(index + 1);
    list.rows[index] = std::move(row);
}

void ResetRows(PersonList& list)
{
    // Two blank rows: row 0 for the title and row 1 shown empty when nobody is listed.
    list.rows.assign(2, PersonRow {});
}

// VX_PERSONAL_ID of the delivery personnel (not deleted, taking part in delivery).
QSet<qint64> PersonnelIds(TDM& dm)
{
    Dataset q(&dm.connMain, Dataset::Kind::Query);
    // Rows with a null VX_PERSONAL_ID are skipped below.
    q.open(QStringLiteral("SELECT * From DLV_PERSONALS WHERE (DELETED=0 or DELETED IS NULL) and (IN_DLV=1)"));
    QSet<qint64> ids;
    const int c = q.columnIndex(QStringLiteral("VX_PERSONAL_ID"));
    for (int r = 0; r < q.rowCount(); ++r)
        if (!q.value(r, c).isNull())
            ids.insert(q.value(r, c).toLongLong());
    return ids;
}

// Forwarders out with a delivery order now. An order whose type is empty counts as a delivery
// too (it is shown as "With delivery").
QSet<qint64> ForwardersOut(TDM& dm)
{
    Dataset q(&dm.connMain, Dataset::Kind::Query);
    q.open(QStringLiteral("SELECT DISTINCT EXPEDITOR_ID\nFROM DLV_ORDERS\n"
                          "WHERE STATUS = 3 AND DELETED = 0 and (DLV_TYPE<>1 or DLV_TYPE is null)"));
    QSet<qint64> ids;
    for (int r = 0; r < q.rowCount(); ++r)
        if (!q.value(r, 0).isNull())
            ids.insert(q.value(r, 0).toLongLong());
    return ids;
}

// The last departure and the last return of every forwarder, into the records' two date-times.
void FillLastDepartures(TDM& dm, const OwnedList<TPersonalItem>& employees)
{
    Dataset q(&dm.connMain, Dataset::Kind::Query);
    q.open(QStringLiteral("SELECT EXPEDITOR_ID, MAX(SEND_TIME), MAX(RETURN_TIME) FROM DLV_EXPEDITORS_WORK "
                          "GROUP BY EXPEDITOR_ID"));
    QHash<qint64, std::pair<QDateTime, QDateTime>> last;
    for (int r = 0; r < q.rowCount(); ++r)
        if (!q.value(r, 0).isNull())
            last.insert(
                q.value(r, 0).toLongLong(), { q.value(r, 1).toDateTime(), q.value(r, 2).toDateTime() });
    for (const auto& e : employees) {
        if (!e.item)
            continue;
        const auto it = last.constFind(e.item->ident);
        // A forwarder with no work rows gets two null times, which rowIsHighlighted treats as not
        // out.
        e.item->dateTime1 = it == last.cend() ? QDateTime() : it->first;
        e.item->dateTime2 = it == last.cend() ? QDateTime() : it->second;
    }
}

} // namespace

bool PersonList::rowIsHighlighted(int row) const
{
    if (row < 0 || row >= int(rows.size()))
        return false;
    const TPersonalItem* e = rows[size_t(row)].employee;
    if (!e || !e->dateTime1.isValid())
        return false;
    // Sent at 10:00 and last returned at 09:00 is highlighted; sent at 10:00 and returned at 11:00
    // is not; sent with no return is highlighted.
    return !e->dateTime2.isValid() || e->dateTime1 > e->dateTime2;
}

void FillPersonList(Station& station, PersonList& list, int firstRow, bool busyMark, PersonSource source,
    const QString& letters)
{
    Shared& shared = station.shared;
    TDM* dm = station.dm;
    // A negative firstRow starts at row 0.
    const size_t r0 = size_t(std::max(0, firstRow));

    QSet<qint64> personnel;
    const bool usePersonnel = shared.boUse_DLVPersonal && source == PersonSource::Employees;
    if (source == PersonSource::Departures) {
        // The departures list takes names and ids from the work table, with no employee pointer;
        // without a database it stays two blank rows.
        ResetRows(list);
        if (!dm)
            return;
        Dataset q(&dm->connMain, Dataset::Kind::Query);
        q.open(QStringLiteral("SELECT Distinct EXPEDITOR_NAME,EXPEDITOR_ID From DLV_EXPEDITORS_WORK order by "
                              "EXPEDITOR_NAME"));
        for (int r = 0; r < q.rowCount(); ++r)
            PutRow(list, r0 + size_t(r),
                PersonRow { q.value(r, 0).toString(), nullptr, q.value(r, 1).toLongLong() });
        return;
    }
    // The personnel filter applies only to employee lists with boUse_DLVPersonal set.
    if (usePersonnel && dm)
        personnel = PersonnelIds(*dm);

    ResetRows(list);
    // With no employees the list is two blank rows, and no departures are read.
    if (shared.Employees.isEmpty())
        return;
    if (dm)
        FillLastDepartures(*dm, shared.Employees);

    const auto skipped = [&](const TPersonalItem& e) { return usePersonnel && !personnel.contains(e.ident); };
    size_t next = r0;
    const auto add = [&](TPersonalItem& e, const QString& text) {
        PutRow(list, next++, PersonRow { text, &e, 0 });
    };

    const QChar first = letters.isEmpty() ? QChar() : letters.at(0);
    const QChar second = letters.size() > 1 ? letters.at(1) : QChar();
    // Two passes put free people before those out: first people whose kind matches either letter
    // (or is null) and who are not out, with busy cleared; then people out with a matching kind,
    // marked busyMark. With "WB", kinds W and B qualify.
    if (first == QLatin1Char('W')) {
        const QSet<qint64> out = dm ? ForwardersOut(*dm) : QSet<qint64>();
        const auto isFirstOrSecond = [&](QChar k) { return k == first || (!second.isNull() && k == second); };
        for (int i = 0; i < shared.Employees.size(); ++i) {
            TPersonalItem* e = shared.Employees.item(i);
            if (!e || skipped(*e))
                continue;
            if ((isFirstOrSecond(e->kind) || e->kind.isNull()) && !out.contains(e->ident)) {
                e->busy = false;
                add(*e, shared.Employees.text(i));
            }
        }
        for (int i = 0; i < shared.Employees.size(); ++i) {
            TPersonalItem* e = shared.Employees.item(i);
            if (!e || skipped(*e))
                continue;
            if (isFirstOrSecond(e->kind) && out.contains(e->ident)) {
                e->busy = busyMark;
                add(*e, shared.Employees.text(i));
            }
        }
        return;
    }
    // Only the exact string "K" lists cashiers, and the personnel filter is not applied to them.
    const bool cashiers = letters == QLatin1String("K");
    for (int i = 0; i < shared.Employees.size(); ++i) {
        TPersonalItem* e = shared.Employees.item(i);
        if (!e)
            continue;
        if (!cashiers && skipped(*e))
            continue;
        // A single kind character is compared with the whole letters string, so letters longer
        // than one character match only null kinds here.
        if (QString(e->kind) == letters || e->kind.isNull())
            add(*e, shared.Employees.text(i));
    }
}

void MarkForwarderRoles(Shared& shared)
{
    for (const QString& entry : shared.ForwarderRoles) {
        bool ok = false;
        const qint64 role = entry.trimmed().toLongLong(&ok);
        // Entries that do not parse as an integer role are ignored.
        if (!ok)
            continue;
        for (const EmployeeRef& ref : FilterEmployeesByRole(shared.Employees, role))
            if (ref.item)
                ref.item->kind = QLatin1Char('W');
    }
    for (const auto& e : shared.Employees)
        if (e.item && e.item->kind.isNull())
            e.item->kind = NoKind;
}

void MarkForwarders(Station& station)
{
    // Without a cash server the employees stay as already held, but their kinds are still marked
    // again.
    if (station.cash)
        station.cash->ReadEmployees(-1, station.shared.Employees);
    MarkForwarderRoles(station.shared);
}

PersonChoiceSetup MakePersonChoiceSetup(Station& station, const QString& letters, bool busyByReturn)
{
    Shared& shared = station.shared;
    PersonChoiceSetup setup;
    const QChar first = letters.isEmpty() ? QChar() : letters.at(0);
    // Other letters leave the caption and title empty, so the list has no title row.
    if (first == QLatin1Char('B')) {
        setup.caption = Text(msg::BarmenCaption);
        setup.list.title = Text(msg::BarmanTitle);
    } else if (first == QLatin1Char('K')) {
        setup.caption = Text(msg::CashierCaption);
        setup.list.title = Text(msg::CashierTitle);
    } else if (first == QLatin1Char('M')) {
        setup.caption = Text(msg::ManagersCaption);
        setup.list.title = Text(msg::ManagerTitle);
    } else if (first == QLatin1Char('W')) {
        setup.caption = Text(msg::ForwardersCaption);
        setup.list.title = Text(msg::ForwarderTitle);
    }
    FillPersonList(station, setup.list, 1, true, PersonSource::Employees, letters);
    if (busyByReturn)
        OrderBusyByReturn(station, setup.list);
    setup.touchScreen = shared.boUse_TouchScreen;

    const bool cars = (first == QLatin1Char('W') || first == QLatin1Char('B')) && shared.boUse_CarList;
    // Without cars, or without a database, the dialog is 365 high and the car datasets are closed.
    if (!cars || !station.dm) {
        setup.height = 365;
        if (station.dm) {
            station.dm->cdsCarList.close();
            station.dm->cdsPersonals.close();
        }
        return setup;
    }
    TDM& dm = *station.dm;
    // Taller, to make room for the car row.
    setup.height = 435;
    setup.carsInUse = true;
    dm.cdsCarList.close();
    dm.cdsCarList.open();
    dm.cdsPersonals.close();
    dm.cdsPersonals.open();
    for (int r = 0; r < dm.cdsCarList.rowCount(); ++r)
        setup.cars.push_back(CarEntry { dm.cdsCarList.value(r, QStringLiteral("CAR_NAME")).toString(),
            dm.cdsCarList.value(r, QStringLiteral("CAR_ID")).toInt() });
    // The forwarders' cars, read now: the window follows the selected row.
    QHash<qint64, QVariant> carOf;
    for (int r = 0; r < dm.cdsPersonals.rowCount(); ++r)
        carOf.insert(dm.cdsPersonals.value(r, QStringLiteral("VX_PERSONAL_ID")).toLongLong(),
            dm.cdsPersonals.value(r, QStringLiteral("CAR_ID")));
    // Copies that the callback owns; the rows still point into shared.Employees, which must stay
    // alive while the dialog runs.
    const std::vector<CarEntry> carList = setup.cars;
    const std::vector<PersonRow> rows = setup.list.rows;
    setup.carForRow = [carOf, carList, rows](int row) -> std::optional<int> {
        if (row < 0 || row >= int(rows.size()) || !rows[size_t(row)].employee)
            return std::nullopt;
        const TPersonalItem& e = *rows[size_t(row)].employee;
        if (e.kind == QLatin1Char('K') || e.kind == QLatin1Char('M'))
            return std::nullopt;
        const auto it = carOf.constFind(e.ident);
        // No personnel row or no car gives -1, which clears the combo; a car id missing from the
        // list gives -1 too.
        if (it == carOf.cend() || it->isNull())
            return -1;
        for (size_t i = 0; i < carList.size(); ++i)
            if (carList[i].id == it->toInt())
                return int(i);
        return -1;
    };
    return setup;
}

std::optional<PersonChoice> ChoosePerson(Station& station, PersonChoiceDialog& dialog, const QString& letters,
    const QString& subject, bool carRequired, bool busyByReturn)
{
    PersonChoiceSetup setup = MakePersonChoiceSetup(station, letters, busyByReturn);
    setup.subject = subject;
    // A car can be required only when the car list is in use.
    setup.carRequired = carRequired && setup.carsInUse;
    const std::optional<PersonChoiceAnswer> answer = dialog.choose(setup);
    if (!answer)
        return std::nullopt;
    PersonChoice choice;
    // Only an employee row gives an id; the title row or an empty row leaves employeeId at its
    // default, as a missing car leaves carId.
    if (!station.shared.Employees.isEmpty() && answer->row >= 0
        && answer->row < int(setup.list.rows.size())) {
        const PersonRow& row = setup.list.rows[size_t(answer->row)];
        if (row.employee)
            choice.employeeId = row.employee->ident;
    }
    if (setup.carsInUse && answer->carIndex >= 0 && answer->carIndex < int(setup.cars.size()))
        choice.carId = setup.cars[size_t(answer->carIndex)].id;
    return choice;
}

std::optional<PersonChoice> ChooseForwarder(
    Station& station, PersonChoiceDialog& dialog, const QString& subject, bool carRequired)
{
    // Employees and kinds are refreshed on every call, before the "WB" list is built.
    MarkForwarders(station);
    return ChoosePerson(station, dialog, QStringLiteral("WB"), subject, carRequired, true);
}

void RefreshPresence(Station& station, PresencePanel* panel)
{
    if (!panel)
        return;
    PersonList list;
    list.title = Text(msg::ForwarderTitle);
    FillPersonList(station, list, 1, true, PersonSource::Employees, QStringLiteral("WB"));
    panel->setList(list);
    // The board is set after the list, so the panel ends up in board mode.
    panel->setBoard(ReadCourierBoard(station, list));
}

void ShowPresence(Station& station, PresencePanel* panel)
{
    // A panel that is already shown is not refreshed here.
    if (!panel || panel->isShown())
        return;
    RefreshPresence(station, panel);
    panel->showPanel();
}
