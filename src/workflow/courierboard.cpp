/*
 * Builds the courier board and orders the busy forwarders of a forwarder list by expected return.
 * ReadTrips reads the trips of forwarders who are out on the main connection, using the foresight
 * travel model when the station has one. MakeCourierBoard joins those trips to the person-list
 * rows by forwarder id: rows without a trip become free rows in list order, and rows with a trip
 * follow, sorted by ReturnsEarlier. OrderBusyByReturn applies the same ordering in place to the
 * busy part of the list and appends each valid return time to the row text. PresenceFleetRequest
 * selects the employees the presence list would show.
 */
#include "workflow/courierboard.h"

#include "core/clock.h"
#include "core/station.h"
#include "db/tdm.h"

#include <QHash>

#include <algorithm>

namespace {

// Busy rows after the free ones, the earliest expected return first; one with nothing to
// expect last; equal returns keep the list's order.
bool ReturnsEarlier(const QDateTime& a, const QDateTime& b)
{
    // A valid return sorts before an invalid one.
    if (a.isValid() != b.isValid())
        return a.isValid();
    // Two invalid returns compare as equal, so the stable sorts keep their list order.
    return a.isValid() && a < b;
}

std::vector<CourierTrip> ReadTrips(Station& station)
{
    // Without a data module there are no trips, and every listed employee counts as free.
    if (!station.dm)
        return {};
    // The model may be null; ReadCourierTrips is then given a null pointer.
    const std::shared_ptr<const TravelModel> model = station.foresight ? station.foresight->model() : nullptr;
    return ReadCourierTrips(station.dm->connMain, model.get());
}

} // namespace

CourierBoard MakeCourierBoard(
    const PersonList& list, int firstRow, const std::vector<CourierTrip>& trips, const QDateTime& now)
{
    QHash<qint64, const CourierTrip*> tripOf;
    // QHash::insert replaces, so when one forwarder has two trips, the later one in `trips` is
    // used.
    for (const CourierTrip& t : trips)
        tripOf.insert(t.forwarderId, &t);
    CourierBoard board;
    std::vector<CourierBoardRow> busy;
    // A negative firstRow is treated as 0. Rows without an employee are left off the board.
    for (size_t r = size_t(std::max(0, firstRow)); r < list.rows.size(); ++r) {
        const PersonRow& p = list.rows[r];
        if (!p.employee)
            continue;
        CourierBoardRow row;
        row.name = p.text;
        row.forwarderId = p.employee->ident;
        row.employee = p.employee;
        const auto it = tripOf.constFind(row.forwarderId);
        if (it == tripOf.cend()) {
            board.rows.push_back(std::move(row));
            continue;
        }
        const CourierTrip& trip = **it;
        row.departure = trip.departure;
        row.expectedReturn = trip.expectedReturn;
        row.orders = trip.orders;
        // LateBack needs a valid return strictly before `now`. A trip with no expected return
        // stays Out.
        row.state = trip.expectedReturn.isValid() && trip.expectedReturn < now ? CourierBoardRow::State::LateBack
                                                                                : CourierBoardRow::State::Out;
        busy.push_back(std::move(row));
    }
    std::stable_sort(busy.begin(), busy.end(),
        [](const CourierBoardRow& a, const CourierBoardRow& b) { return ReturnsEarlier(a.expectedReturn, b.expectedReturn); });
    for (CourierBoardRow& row : busy)
        board.rows.push_back(std::move(row));
    return board;
}

CourierBoard ReadCourierBoard(Station& station, const PersonList& list, int firstRow)
{
    return MakeCourierBoard(list, firstRow, ReadTrips(station), station.clock.now());
}

void OrderBusyByReturn(Station& station, PersonList& list, int firstRow)
{
    const std::vector<CourierTrip> trips = ReadTrips(station);
    QHash<qint64, QDateTime> back;
    for (const CourierTrip& t : trips)
        back.insert(t.forwarderId, t.expectedReturn);
    const size_t first = size_t(std::max(0, firstRow));
    if (list.rows.size() <= first)
        return;
    // The busy rows follow the free ones (FillPersonList); only they move.
    const auto busyBegin = std::find_if(list.rows.begin() + std::ptrdiff_t(first), list.rows.end(),
        [](const PersonRow& p) { return p.employee && p.employee->busy; });
    std::stable_sort(busyBegin, list.rows.end(), [&back](const PersonRow& a, const PersonRow& b) {
        if (!a.employee || !b.employee)
            return a.employee != nullptr && b.employee == nullptr;
        // A forwarder with no trip gets an invalid QDateTime from value(), so he sorts last.
        return ReturnsEarlier(back.value(a.employee->ident), back.value(b.employee->ident));
    });
    for (auto it = busyBegin; it != list.rows.end(); ++it) {
        if (!it->employee)
            continue;
        const QDateTime t = back.value(it->employee->ident);
        // A return at 19:42 appends " (back 19:42)". Rows without a valid return keep their text.
        if (t.isValid())
            it->text += QStringLiteral(" (back %1)").arg(t.toString(QStringLiteral("hh:mm")));
    }
}

ForesightFleetRequest PresenceFleetRequest(const Shared& shared)
{
    // The forwarder list's rule: forwarders and barmen, and employees not yet marked.
    ForesightFleetRequest request;
    request.usePersonnel = shared.boUse_DLVPersonal;
    for (const auto& e : shared.Employees) {
        if (!e.item)
            continue;
        const QChar k = e.item->kind;
        // Kinds W and B are listed, and so is an employee whose kind is the null character.
        if (k == QLatin1Char('W') || k == QLatin1Char('B') || k.isNull())
            request.listed.insert(e.item->ident);
    }
    return request;
}
