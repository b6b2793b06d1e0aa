#pragma once
// The courier board: the forwarders the presence panel lists, each free, out (with the orders he
// carries, their zones, his departure and his expected return) or late back (past his expected
// return); free ones first in the list's order, then the others by expected return (the
// earliest first; one with nothing to expect last). The expected return comes from the
// travel-time model (db/foresight.h).
//
//     CourierBoard board = ReadCourierBoard(station, personList);   // after FillPersonList
//     for (const CourierBoardRow& row : board.rows) ...
//
// The forwarder choice of Send and "Set the forwarder" orders its busy forwarders the same way
// (OrderBusyByReturn) and shows each one's expected return.
//
// Threading: main thread (reads on the main connection).

#include "db/foresight.h"
#include "workflow/forwarders.h"

#include <vector>

struct CourierBoardRow {
    enum class State { Free, Out, LateBack };
    QString name;
    qint64 forwarderId = 0;
    const TPersonalItem* employee = nullptr;
    State state = State::Free;
    QDateTime departure;
    QDateTime expectedReturn;
    std::vector<CourierOrder> orders;
};

struct CourierBoard {
    std::vector<CourierBoardRow> rows;
};

// The board of a person list (rows from firstRow on) and the trips of the forwarders out.
CourierBoard MakeCourierBoard(
    const PersonList& list, int firstRow, const std::vector<CourierTrip>& trips, const QDateTime& now);
// Reads the trips (on the main connection, with the station's model) and makes the board.
CourierBoard ReadCourierBoard(Station& station, const PersonList& list, int firstRow = 1);

// Puts the busy rows of a forwarder list (after the free ones) in the order of their expected
// return and adds it to their text: "Ivan Sokolov (back 19:42)".
void OrderBusyByReturn(Station& station, PersonList& list, int firstRow = 1);

// The forwarders the presence list shows, for the order list's outlook.
ForesightFleetRequest PresenceFleetRequest(const Shared& shared);
