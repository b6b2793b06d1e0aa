#pragma once
// Delivery-time statistics: the running average of travel times per delivery zone and time
// interval of the week (DLV_TIME_AVERAGE), fed by each archived delivery that counts in the
// statistics. The intervals (DLV_TIME_INTERVALS, DLV_TIME_SUBINTERVALS, DLV_TIME_INTERVAL_DAYS)
// are configured elsewhere and only read here.
//
// Use (the archive command, after it has committed the order's archive values):
//     UpdateWayTimeAverage(*station.dm, orderId);
//
// Threading: main thread only; uses the data module's shared `Query` and the main connection's
// one transaction, and ends every transaction it uses (commit, rollback after failed commits).

#include <QString>

class TDM;

// What the update did; the archive command may ignore it (no message is ever shown).
enum class WayTimeOutcome {
    Inserted, // first delivery of the zone and interval: a new row
    Updated, // the existing row got the new mean and weight
    NoDeparture, // no departure row, no address, or no delivery/departure time: nothing written
    NoInterval, // no sub-interval holds the delivery's day and time: nothing written
    WriteFailed, // the statement kept failing or a statement raised an error: nothing kept
};

// Updates the average of the order's zone and interval with the order's travel time.
WayTimeOutcome UpdateWayTimeAverage(TDM& dm, qint64 orderId);

// The running mean: (weight x mean + travelMs) / (weight + 1) in extended precision. A weight
// of 0 or below means the stored mean covers no delivery: the new mean is the travel time.
struct WayTimeMean {
    long double mean = 0;
    qint32 weight = 0;
};
WayTimeMean NextWayTimeMean(long double mean, qint32 weight, qint64 travelMs);

// The mean as SQL text: the shortest decimal text of at most 15 significant digits, with "."
// as the decimal separator.
QString WayTimeMeanText(long double mean);
